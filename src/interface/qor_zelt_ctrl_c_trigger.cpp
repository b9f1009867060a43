// The plain C functions of the acquisition and trigger commands: each forwards to its method.
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

// The source is chosen here, while the Intern, IO and Encoder settings have their own setters
// below. This call forwards none of them, so selecting a source and configuring it are separate
// steps, each with its own status.
QOR_Result QorZELT_Set_Acq_TrigSource(Camera* c, QorZELT_LineTriggerSource source,
                                      uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_TrigSource, source, timeoutMs);
}
// Despite the word period in the name, the argument is labelled kHz, so it is a rate and not a
// duration: triggers 50 microseconds apart are 20 kHz, and passing 50 would ask for one every 20
// microseconds.
QOR_Result QorZELT_Set_Acq_Intern_TrigPeriod(Camera* c, float kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Intern_TrigPeriod, kHz, timeoutMs);
}
// The count comes before the time-out and both are uint32_t, so the compiler accepts them in
// either order.
QOR_Result QorZELT_Set_Acq_Intern_TrigNums(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Intern_TrigNums, value, timeoutMs);
}
// The IO rate is held apart from the internal one: same unit and same signature, but a different
// method. Setting one does not forward the other.
QOR_Result QorZELT_Set_Acq_IO_TrigPeriod(Camera* c, float kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_IO_TrigPeriod, kHz, timeoutMs);
}
// IO mode and encoder mode are distinct enums, so C++ catches a mode meant for the other input; a
// C compiler may let it through.
QOR_Result QorZELT_Set_Acq_IO_Mode(Camera* c, QorZELT_IO_TriggerMode mode, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_IO_Mode, mode, timeoutMs);
}
QOR_Result QorZELT_Set_Acq_IO_TrigNums(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_IO_TrigNums, value, timeoutMs);
}
// The delay is in microseconds while the time-out beside it is in milliseconds: a delay of 1.5 ms
// is passed as 1500, a time-out of 1.5 s also as 1500.
QOR_Result QorZELT_Set_Acq_IO_OutputDelay(Camera* c, float microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_IO_OutputDelay, microseconds, timeoutMs);
}
// This has the same shape and unit as the output delay above, so exchanging the two method
// pointers would build and write a plausible number to the wrong setting.
QOR_Result QorZELT_Set_Acq_IO_FilterWidth(Camera* c, float microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_IO_FilterWidth, microseconds, timeoutMs);
}
// A divider is a whole number: a fractional argument from the caller loses its fraction in the
// conversion, so 2.5 arrives as 2. No check for zero is made at this level.
QOR_Result QorZELT_Set_Acq_IO_InputDiv(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_IO_InputDiv, value, timeoutMs);
}
// Count mode and trigger mode are two settings with two enum types. Both belong to the encoder,
// and neither call implies the other.
QOR_Result QorZELT_Set_Acq_Encoder_CountMode(Camera* c, QorZELT_Enocder_CountMode mode,
                                             uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Encoder_CountMode, mode, timeoutMs);
}
QOR_Result QorZELT_Set_Acq_Encoder_TriggerMode(Camera* c, QorZELT_Encoder_TriggerMode mode,
                                               uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Encoder_TriggerMode, mode, timeoutMs);
}
// The value is unsigned and passed on as a bare number, so a negative int turns into a very large
// one before the method sees it.
QOR_Result QorZELT_Set_Acq_Encoder_Ignore(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Encoder_Ignore, value, timeoutMs);
}
// The encoder has its own filter width, separate from the IO filter but in the same unit; code
// that wants equal filtering on both has to make both calls.
QOR_Result QorZELT_Set_Acq_Encoder_FilterWidth(Camera* c, float microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Encoder_FilterWidth, microseconds, timeoutMs);
}
// Divider and multiplier are set through separate methods, and this layer does not combine them
// into one ratio. Code that changes the ratio makes more than one call and has to handle the first
// succeeding and the second failing.
QOR_Result QorZELT_Set_Acq_Encoder_InputDiv(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Encoder_InputDiv, value, timeoutMs);
}
// This switch and the factor set below are independent requests. Supplying a factor does not
// forward an enable, and enabling does not supply a factor.
QOR_Result QorZELT_Set_Acq_Encoder_Enable_InputMultiple(Camera* c, QorZELT_FuncEnable enable,
                                                        uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Encoder_Enable_InputMultiple, enable, timeoutMs);
}
QOR_Result QorZELT_Set_Acq_Encoder_InputMultiple(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Encoder_InputMultiple, value, timeoutMs);
}
// The Fake_FPGA setters exist for Acq alone in this group, so they break the otherwise parallel
// layout of the Acq and Acq2 functions.
QOR_Result QorZELT_Set_Acq_Fake_FPGA_Mode(Camera* c, QorZELT_FakePatternMode mode,
                                          uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Fake_FPGA_Mode, mode, timeoutMs);
}
// This rate is separate from the internal and IO rates above, although all three take kHz as a
// float.
QOR_Result QorZELT_Set_Acq_Fake_FPGA_Period(Camera* c, float kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Fake_FPGA_Period, kHz, timeoutMs);
}
// Both numbers are 16 bits wide, and larger integers are cut to that width at the call: 70000
// arrives as 4464. The getters below cover the mode and the period but not this pair, so a caller
// that needs the values later has to keep them.
QOR_Result QorZELT_Set_Acq_Fake_FPGA_Format(Camera* c, uint16_t first, uint16_t second,
                                            uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Fake_FPGA_Format, first, second, timeoutMs);
}
// The Acq2 group has a switch of its own. The Acq2 setters below do not forward it, so configuring
// the second channel and enabling it are separate calls.
QOR_Result QorZELT_Set_Acq2_Enable(Camera* c, QorZELT_FuncEnable enable, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Enable, enable, timeoutMs);
}
// The source enum is shared with Acq, so one variable can serve both channels, but each channel
// needs its own call.
QOR_Result QorZELT_Set_Acq2_TrigSource(Camera* c, QorZELT_LineTriggerSource source,
                                       uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_TrigSource, source, timeoutMs);
}
// As with Acq, the argument is a rate: a period of 0.1 ms is passed as 10.
QOR_Result QorZELT_Set_Acq2_Intern_TrigPeriod(Camera* c, float kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Intern_TrigPeriod, kHz, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_Intern_TrigNums(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Intern_TrigNums, value, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_IO_TrigPeriod(Camera* c, float kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_IO_TrigPeriod, kHz, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_IO_Mode(Camera* c, QorZELT_IO_TriggerMode mode, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_IO_Mode, mode, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_IO_TrigNums(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_IO_TrigNums, value, timeoutMs);
}
// A C caller needs the header's prototype in scope. Without one, older C rules pass a float
// argument as a double, which does not match what this function reads.
QOR_Result QorZELT_Set_Acq2_IO_OutputDelay(Camera* c, float microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_IO_OutputDelay, microseconds, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_IO_FilterWidth(Camera* c, float microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_IO_FilterWidth, microseconds, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_IO_InputDiv(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_IO_InputDiv, value, timeoutMs);
}
// The encoder settings of Acq2 repeat those of Acq with the same types. A setting copied from one
// channel to the other compiles even if the 2 is missing from the method name, and would then
// change the first channel.
QOR_Result QorZELT_Set_Acq2_Encoder_CountMode(Camera* c, QorZELT_Enocder_CountMode mode,
                                              uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Encoder_CountMode, mode, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_Encoder_TriggerMode(Camera* c, QorZELT_Encoder_TriggerMode mode,
                                                uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Encoder_TriggerMode, mode, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_Encoder_Ignore(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Encoder_Ignore, value, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_Encoder_FilterWidth(Camera* c, float microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Encoder_FilterWidth, microseconds, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_Encoder_InputDiv(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Encoder_InputDiv, value, timeoutMs);
}
// As on the first channel, the switch and the factor are separate, so turning multiplication on
// with a known factor takes two calls.
QOR_Result QorZELT_Set_Acq2_Encoder_Enable_InputMultiple(Camera* c, QorZELT_FuncEnable enable,
                                                         uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Encoder_Enable_InputMultiple, enable, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_Encoder_InputMultiple(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Encoder_InputMultiple, value, timeoutMs);
}
// From here on the functions read settings back. The parameter is the setter's type with a pointer
// added, so a value that was read can go to the matching setter unconverted, which is how a
// configuration can be saved and restored.
QOR_Result QorZELT_Get_Acq_TrigSource(Camera* c, QorZELT_LineTriggerSource* value,
                                      uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_TrigSource, value, timeoutMs);
}
// The number is in the setter's unit, so a caller that wants the interval has to invert it: 20 kHz
// is 1000 / 20 = 50 microseconds. Rule out zero before dividing.
QOR_Result QorZELT_Get_Acq_Intern_TrigPeriod(Camera* c, float* kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Intern_TrigPeriod, kHz, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Intern_TrigNums(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Intern_TrigNums, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_IO_TrigPeriod(Camera* c, float* kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_IO_TrigPeriod, kHz, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_IO_Mode(Camera* c, QorZELT_IO_TriggerMode* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_IO_Mode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_IO_TrigNums(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_IO_TrigNums, value, timeoutMs);
}
// The result is in microseconds, so divide by 1000 before comparing it with a time-out.
QOR_Result QorZELT_Get_Acq_IO_OutputDelay(Camera* c, float* microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_IO_OutputDelay, microseconds, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_IO_FilterWidth(Camera* c, float* microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_IO_FilterWidth, microseconds, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_IO_InputDiv(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_IO_InputDiv, value, timeoutMs);
}
// Mode getters need a variable of the exact enum type. Reading into an int and casting its address
// assumes that both have the same size, which C and C++ do not promise for every enum.
QOR_Result QorZELT_Get_Acq_Encoder_CountMode(Camera* c, QorZELT_Enocder_CountMode* value,
                                             uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Encoder_CountMode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Encoder_TriggerMode(Camera* c, QorZELT_Encoder_TriggerMode* value,
                                               uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Encoder_TriggerMode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Encoder_Ignore(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Encoder_Ignore, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Encoder_FilterWidth(Camera* c, float* microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Encoder_FilterWidth, microseconds, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Encoder_InputDiv(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Encoder_InputDiv, value, timeoutMs);
}
// The switch is read separately from the factor, so both getters are needed to know whether the
// factor returned below is meant to apply.
QOR_Result QorZELT_Get_Acq_Encoder_Enable_InputMultiple(Camera* c, QorZELT_FuncEnable* value,
                                                        uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Encoder_Enable_InputMultiple, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Encoder_InputMultiple(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Encoder_InputMultiple, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Fake_FPGA_Mode(Camera* c, QorZELT_FakePatternMode* value,
                                          uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Fake_FPGA_Mode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Fake_FPGA_Period(Camera* c, float* kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Fake_FPGA_Period, kHz, timeoutMs);
}
// A tool that lists the settings of the second channel has to ask for this switch explicitly; the
// other Acq2 getters do not report it.
QOR_Result QorZELT_Get_Acq2_Enable(Camera* c, QorZELT_FuncEnable* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Enable, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_TrigSource(Camera* c, QorZELT_LineTriggerSource* value,
                                       uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_TrigSource, value, timeoutMs);
}
// The rate is a float, so a decimal such as 0.1 cannot be held exactly; compare what was read with
// a tolerance.
QOR_Result QorZELT_Get_Acq2_Intern_TrigPeriod(Camera* c, float* kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Intern_TrigPeriod, kHz, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_Intern_TrigNums(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Intern_TrigNums, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_IO_TrigPeriod(Camera* c, float* kHz, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_IO_TrigPeriod, kHz, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_IO_Mode(Camera* c, QorZELT_IO_TriggerMode* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_IO_Mode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_IO_TrigNums(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_IO_TrigNums, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_IO_OutputDelay(Camera* c, float* microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_IO_OutputDelay, microseconds, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_IO_FilterWidth(Camera* c, float* microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_IO_FilterWidth, microseconds, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_IO_InputDiv(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_IO_InputDiv, value, timeoutMs);
}
// Each getter is a request of its own. Reading the encoder settings one after another gives no
// guarantee at this level that they belong to the same moment if another caller changes them in
// between.
QOR_Result QorZELT_Get_Acq2_Encoder_CountMode(Camera* c, QorZELT_Enocder_CountMode* value,
                                              uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Encoder_CountMode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_Encoder_TriggerMode(Camera* c, QorZELT_Encoder_TriggerMode* value,
                                                uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Encoder_TriggerMode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_Encoder_Ignore(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Encoder_Ignore, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_Encoder_FilterWidth(Camera* c, float* microseconds,
                                                uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Encoder_FilterWidth, microseconds, timeoutMs);
}
// The divider is handed back as the method delivers it; code that divides by it should test for
// zero and for a failed status first.
QOR_Result QorZELT_Get_Acq2_Encoder_InputDiv(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Encoder_InputDiv, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_Encoder_Enable_InputMultiple(Camera* c, QorZELT_FuncEnable* value,
                                                         uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Encoder_Enable_InputMultiple, value, timeoutMs);
}
// The two uint32_t here differ in role: the pointer receives the factor, while the last argument
// is an input. A time-out given in the pointer's place is rejected by C++, unlike the swapped
// numbers in the setters.
QOR_Result QorZELT_Get_Acq2_Encoder_InputMultiple(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Encoder_InputMultiple, value, timeoutMs);
}

}  // extern "C"
