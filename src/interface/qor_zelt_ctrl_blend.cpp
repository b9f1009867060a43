// The blend-trigger commands of the camera: 36 methods, each one call of the blend-trigger
// object with its channel (0 for acquisition 1, 1 for acquisition 2), written once from the
// table at the end of this file. The object checks the stations, the function and its
// arguments in that order (26, 56, 10) before any register access and always uses the last
// station; the methods add no check, lock or log of their own, so they work while acquiring.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/qor_zelt_api_guard.h"
#include "driver/qor_zelt_mix_trigger.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

using Mix = qor_zelt_mix_trigger;

// An item whose API value is the register word itself (or an enumeration of it).
template <typename Api, typename Raw, QOR_Result (Mix::*Access)(bool, std::int32_t, Raw*) noexcept>
struct WordItem {
    static QOR_Result set(Mix& mix, std::int32_t channel, Api value) {
        Raw raw = static_cast<Raw>(value);
        return (mix.*Access)(true, channel, &raw);
    }
    static QOR_Result get(Mix& mix, std::int32_t channel, Api* value) {
        Raw raw{};
        // A null output goes to the object as null, so its checks keep their order.
        const QOR_Result result = (mix.*Access)(false, channel, value == nullptr ? nullptr : &raw);
        if (result == QOR_SUCCESS) *value = static_cast<Api>(raw);
        return result;
    }
};

// An IO mode: the enumeration's index into the four codes the registers know.
template <QOR_Result (Mix::*Access)(bool, std::int32_t, std::uint32_t*) noexcept>
struct IoModeItem {
    static QOR_Result set(Mix& mix, std::int32_t channel, QorZELT_BlendTriggerIOMode value) {
        const auto index = static_cast<std::size_t>(value);
        if (index >= std::size(qorzelt::kBlendIoModeCodes)) {
            // Out of range is 10, but only after the object's 26 and 56: a null value asks for
            // exactly those checks and no register access.
            return (mix.*Access)(true, channel, nullptr);
        }
        std::uint32_t code = qorzelt::kBlendIoModeCodes[index];
        return (mix.*Access)(true, channel, &code);
    }
    static QOR_Result get(Mix& mix, std::int32_t channel, QorZELT_BlendTriggerIOMode* value) {
        std::uint32_t code = 0;
        const QOR_Result result =
            (mix.*Access)(false, channel, value == nullptr ? nullptr : &code);
        if (result != QOR_SUCCESS) return result;
        for (std::size_t i = 0; i < std::size(qorzelt::kBlendIoModeCodes); ++i) {
            if (qorzelt::kBlendIoModeCodes[i] == code) {
                *value = static_cast<QorZELT_BlendTriggerIOMode>(i);
                return QOR_SUCCESS;
            }
        }
        return QOR_BLEND_IO_MODE_UNKNOWN;
    }
};

// The end timer in milliseconds; the object converts and writes 0.0 on a failed read itself.
struct TimerItem {
    static QOR_Result set(Mix& mix, std::int32_t channel, float value) {
        return mix.blend_end_timer_ms(true, channel, &value);
    }
    static QOR_Result get(Mix& mix, std::int32_t channel, float* value) {
        return mix.blend_end_timer_ms(false, channel, value);
    }
};

using EnableItem = WordItem<QorZELT_FuncEnable, std::int32_t, &Mix::blend_enable>;
using StartSourceItem =
    WordItem<QorZELT_BlendTriggerStartSource, std::int32_t, &Mix::blend_start_trig_source>;
using EndSourceItem =
    WordItem<QorZELT_BlendTriggerEndSource, std::int32_t, &Mix::blend_end_trig_source>;
using StartIoModeItem = IoModeItem<&Mix::blend_start_io_mode>;
using EndIoModeItem = IoModeItem<&Mix::blend_end_io_mode>;
using EncoderWidthItem = WordItem<std::uint32_t, std::uint32_t, &Mix::blend_end_encoder_width>;
using TriggerNumItem = WordItem<std::uint32_t, std::uint32_t, &Mix::blend_end_trigger_num>;

// The blend-trigger object of an opened or closed camera; null only without a private object.
template <typename Call>
QOR_Result onMixTrigger(QorZELTCamera_p* impl, Call&& call) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || !impl->mixTrigger) return QOR_NOT_OPEN;
        return call(*impl->mixTrigger);
    });
}

}  // namespace

// (setting, item, channel): a setter QorZELT_Set_<setting> and a getter QorZELT_Get_<setting>.
#define QORZELT_BLEND_VALUE_METHODS(X)                                  \
    X(Acq_Blend_Enable, EnableItem, QorZELT_FuncEnable, 0)              \
    X(Acq2_Blend_Enable, EnableItem, QorZELT_FuncEnable, 1)             \
    X(Acq_BlendStart_TrigSource, StartSourceItem,                       \
      QorZELT_BlendTriggerStartSource, 0)                               \
    X(Acq2_BlendStart_TrigSource, StartSourceItem,                      \
      QorZELT_BlendTriggerStartSource, 1)                               \
    X(Acq_BlendEnd_TrigSource, EndSourceItem,                           \
      QorZELT_BlendTriggerEndSource, 0)                                 \
    X(Acq2_BlendEnd_TrigSource, EndSourceItem,                          \
      QorZELT_BlendTriggerEndSource, 1)                                 \
    X(Acq_BlendStart_IOMode, StartIoModeItem, QorZELT_BlendTriggerIOMode, 0)  \
    X(Acq2_BlendStart_IOMode, StartIoModeItem, QorZELT_BlendTriggerIOMode, 1) \
    X(Acq_BlendEnd_IOMode, EndIoModeItem, QorZELT_BlendTriggerIOMode, 0)      \
    X(Acq2_BlendEnd_IOMode, EndIoModeItem, QorZELT_BlendTriggerIOMode, 1)     \
    X(Acq_BlendEnd_EncoderWidth, EncoderWidthItem, std::uint32_t, 0)    \
    X(Acq2_BlendEnd_EncoderWidth, EncoderWidthItem, std::uint32_t, 1)   \
    X(Acq_BlendEnd_TriggerNum, TriggerNumItem, std::uint32_t, 0)        \
    X(Acq2_BlendEnd_TriggerNum, TriggerNumItem, std::uint32_t, 1)       \
    X(Acq_BlendEnd_TimerMS, TimerItem, float, 0)                        \
    X(Acq2_BlendEnd_TimerMS, TimerItem, float, 1)

#define QORZELT_BLEND_VALUE_METHOD(setting, item, type, channel)                          \
    QOR_Result QorZELTCamera::QorZELT_Set_##setting(type value, std::uint32_t) {           \
        return onMixTrigger(impl, [&](Mix& mix) { return item::set(mix, channel, value); }); \
    }                                                                                      \
    QOR_Result QorZELTCamera::QorZELT_Get_##setting(type* value, std::uint32_t) {          \
        return onMixTrigger(impl, [&](Mix& mix) { return item::get(mix, channel, value); }); \
    }

QORZELT_BLEND_VALUE_METHODS(QORZELT_BLEND_VALUE_METHOD)

// (method, operation, channel): the manual start and end take only the channel.
#define QORZELT_BLEND_MANUAL_METHODS(X)                            \
    X(Acq_BlendStart_ManualStart, blend_start_manual_start, 0)     \
    X(Acq2_BlendStart_ManualStart, blend_start_manual_start, 1)    \
    X(Acq_BlendEnd_ManualEnd, blend_end_manual_end, 0)             \
    X(Acq2_BlendEnd_ManualEnd, blend_end_manual_end, 1)

#define QORZELT_BLEND_MANUAL_METHOD(method, operation, channel)                     \
    QOR_Result QorZELTCamera::QorZELT_Set_##method(std::uint32_t) {                 \
        return onMixTrigger(impl, [](Mix& mix) { return mix.operation(channel); }); \
    }

QORZELT_BLEND_MANUAL_METHODS(QORZELT_BLEND_MANUAL_METHOD)

#undef QORZELT_BLEND_MANUAL_METHOD
#undef QORZELT_BLEND_MANUAL_METHODS
#undef QORZELT_BLEND_VALUE_METHOD
#undef QORZELT_BLEND_VALUE_METHODS
