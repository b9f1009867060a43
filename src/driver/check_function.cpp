/*
 * Tells a register that keeps a written 1 from one that does not, using the first station only.
 * The answer is cleared up front, so an early return leaves it false.
 */
#include "driver/check_function.h"

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"

void check_fpga_function_support::CHECK(std::string_view featureName, QorZELTCamera_p* camera) {
    supported = false;
    if (camera == nullptr || camera->stations.empty()) return;

    Operator& station = *camera->stations.front();
    constexpr std::uint32_t kTimeoutMs = qorzelt::kInternalSerialTimeoutMs;
    // A failed read gives 0 here, and that 0 is then what the last write puts back.
    const std::uint32_t previous = station.ReadRegisterOr(qorzelt::kFpgaProbeRegister, 0, kTimeoutMs);
    (void)station.WriteRegister(qorzelt::kFpgaProbeRegister, 1, kTimeoutMs);
    const std::uint32_t probe = station.ReadRegisterOr(qorzelt::kFpgaProbeRegister, 0, kTimeoutMs);
    // Restores what the register held, so firmware that has it ends as it was found.
    (void)station.WriteRegister(qorzelt::kFpgaProbeRegister, previous, kTimeoutMs);

    if (probe == 1) {
        supported = true;
        return;
    }
    QOR_OP_WARN("FPGA do not support {}.", featureName);
}
