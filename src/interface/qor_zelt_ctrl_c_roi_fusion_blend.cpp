// The plain C functions of the ROI, photometric-stereo fusion and blend trigger: each forwards to
// its method (the blend setters keep the method's unused time-out, so the two cannot drift).
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

// The exported name and the method name are the same word, but the compiler cannot check that they
// agree: pointing this at another method with the same parameter types would still build. C
// linkage also leaves the parameter types out of the symbol, so after a signature change, callers
// built against the old header still link and then pass the wrong arguments.
QOR_Result QorZELT_Set_ROI_Enable(Camera* c, QorZELT_FuncEnable value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_ROI_Enable, value, timeoutMs);
}
// Two results come back by separate routes: the return value is the status and `value` receives
// the setting. The pointer is handed on untouched and nothing is stored through it here, so a
// caller that reads the variable after a failure should have initialised it.
QOR_Result QorZELT_Get_ROI_Enable(Camera* c, QorZELT_FuncEnable* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_ROI_Enable, value, timeoutMs);
}
// Both bounds have the same type, so swapped arguments compile. They are passed on in the order
// given, without sorting or clamping here: 500, 100 reaches the method as 500, 100.
QOR_Result QorZELT_Set_ROI_Rangle(Camera* c, int32_t start, int32_t end, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_ROI_Rangle, start, end, timeoutMs);
}
// The two outputs need two distinct variables; the same address given twice has room for one of
// the two numbers.
QOR_Result QorZELT_Get_ROI_Rangle(Camera* c, int32_t* start, int32_t* end, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_ROI_Rangle, start, end, timeoutMs);
}
// The blend switches below take the same enum, so the argument type does not tell the features
// apart; the method pointer alone decides which one is switched.
QOR_Result QorZELT_Set_PMSFusion_Enable(Camera* c, QorZELT_FuncEnable value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_PMSFusion_Enable, value, timeoutMs);
}
QOR_Result QorZELT_Get_PMSFusion_Enable(Camera* c, QorZELT_FuncEnable* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_PMSFusion_Enable, value, timeoutMs);
}
// The whole record travels in one call, so changing one field means supplying the others as well,
// for instance by reading them first with the getter below. The pointer is not const even in this
// direction, so C++ code cannot pass the address of a const record.
QOR_Result QorZELT_Set_PMSFusion_Param(Camera* c, QorZELT_PMSFusionParam* record,
                                       uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_PMSFusion_Param, record, timeoutMs);
}
// The caller owns the record and passes its address. It is the same type the setter takes, so a
// record that was read can be edited and handed straight back.
QOR_Result QorZELT_Get_PMSFusion_Param(Camera* c, QorZELT_PMSFusionParam* record,
                                       uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_PMSFusion_Param, record, timeoutMs);
}
// Acq and Acq2 are told apart by function name, not by a channel argument. Every blend function
// here therefore has a twin, and a signature change on one side has to be made on the other too.
QOR_Result QorZELT_Set_Acq_Blend_Enable(Camera* c, QorZELT_FuncEnable value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_Blend_Enable, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_Blend_Enable(Camera* c, QorZELT_FuncEnable* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_Blend_Enable, value, timeoutMs);
}
// This is a separate request from the Acq switch, so a program that wants both makes two calls and
// has two results to check.
QOR_Result QorZELT_Set_Acq2_Blend_Enable(Camera* c, QorZELT_FuncEnable value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_Blend_Enable, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_Blend_Enable(Camera* c, QorZELT_FuncEnable* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_Blend_Enable, value, timeoutMs);
}
// Start and end sources are different enum types, so C++ refuses an end source here. C converts
// between enums freely and gives its callers no such protection. An Acq and Acq2 mix-up passes in
// both languages.
QOR_Result QorZELT_Set_Acq_BlendStart_TrigSource(Camera* c, QorZELT_BlendTriggerStartSource value,
                                                 uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendStart_TrigSource, value, timeoutMs);
}
// The variable behind `value` has to be declared with the start-source enum; C++ converts neither
// an int pointer nor an end-source pointer to it.
QOR_Result QorZELT_Get_Acq_BlendStart_TrigSource(Camera* c, QorZELT_BlendTriggerStartSource* value,
                                                 uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_BlendStart_TrigSource, value, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_BlendStart_TrigSource(Camera* c, QorZELT_BlendTriggerStartSource value,
                                                  uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendStart_TrigSource, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_BlendStart_TrigSource(Camera* c, QorZELT_BlendTriggerStartSource* value,
                                                  uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_BlendStart_TrigSource, value, timeoutMs);
}
// Choosing the end source is one call among several: the IO mode, encoder width, trigger number
// and timer of the end side have their own setters below, and this call passes none of them along.
QOR_Result QorZELT_Set_Acq_BlendEnd_TrigSource(Camera* c, QorZELT_BlendTriggerEndSource value,
                                               uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendEnd_TrigSource, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_BlendEnd_TrigSource(Camera* c, QorZELT_BlendTriggerEndSource* value,
                                               uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_BlendEnd_TrigSource, value, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_BlendEnd_TrigSource(Camera* c, QorZELT_BlendTriggerEndSource value,
                                                uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendEnd_TrigSource, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_BlendEnd_TrigSource(Camera* c, QorZELT_BlendTriggerEndSource* value,
                                                uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_BlendEnd_TrigSource, value, timeoutMs);
}
// Unlike the sources, the IO modes of start and end share one enum. The four IO-mode setters
// therefore have identical parameter lists, and a wrong method pointer in any of them would go
// unnoticed by the compiler.
QOR_Result QorZELT_Set_Acq_BlendStart_IOMode(Camera* c, QorZELT_BlendTriggerIOMode value,
                                             uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendStart_IOMode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_BlendStart_IOMode(Camera* c, QorZELT_BlendTriggerIOMode* value,
                                             uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_BlendStart_IOMode, value, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_BlendStart_IOMode(Camera* c, QorZELT_BlendTriggerIOMode value,
                                              uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendStart_IOMode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_BlendStart_IOMode(Camera* c, QorZELT_BlendTriggerIOMode* value,
                                              uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_BlendStart_IOMode, value, timeoutMs);
}
// The mode set for the start side is not carried over to the end side by this layer; each side is
// given its own.
QOR_Result QorZELT_Set_Acq_BlendEnd_IOMode(Camera* c, QorZELT_BlendTriggerIOMode value,
                                           uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendEnd_IOMode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_BlendEnd_IOMode(Camera* c, QorZELT_BlendTriggerIOMode* value,
                                           uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_BlendEnd_IOMode, value, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_BlendEnd_IOMode(Camera* c, QorZELT_BlendTriggerIOMode value,
                                            uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendEnd_IOMode, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_BlendEnd_IOMode(Camera* c, QorZELT_BlendTriggerIOMode* value,
                                            uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_BlendEnd_IOMode, value, timeoutMs);
}
// Setting and time-out are both uint32_t and sit side by side, with the setting first. Swapping
// 200 and 5000 compiles and asks for a width of 5000.
QOR_Result QorZELT_Set_Acq_BlendEnd_EncoderWidth(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendEnd_EncoderWidth, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_BlendEnd_EncoderWidth(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_BlendEnd_EncoderWidth, value, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_BlendEnd_EncoderWidth(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendEnd_EncoderWidth, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_BlendEnd_EncoderWidth(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_BlendEnd_EncoderWidth, value, timeoutMs);
}
// The number is unsigned, so a negative int from the caller is converted before it gets here: -1
// arrives as 4294967295.
QOR_Result QorZELT_Set_Acq_BlendEnd_TriggerNum(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendEnd_TriggerNum, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq_BlendEnd_TriggerNum(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_BlendEnd_TriggerNum, value, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_BlendEnd_TriggerNum(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendEnd_TriggerNum, value, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_BlendEnd_TriggerNum(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_BlendEnd_TriggerNum, value, timeoutMs);
}
// Two times in milliseconds meet here: the float is the timer setting, the integer the time-out of
// the call. They convert into each other silently, so 2.5 and 1000 in the wrong order become a
// timer of 1000 and a time-out of 2.
QOR_Result QorZELT_Set_Acq_BlendEnd_TimerMS(Camera* c, float milliseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendEnd_TimerMS, milliseconds, timeoutMs);
}
// The setting comes back as a float, so fractions of a millisecond can be represented; comparing
// it with a decimal constant needs a tolerance.
QOR_Result QorZELT_Get_Acq_BlendEnd_TimerMS(Camera* c, float* milliseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq_BlendEnd_TimerMS, milliseconds, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_BlendEnd_TimerMS(Camera* c, float milliseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendEnd_TimerMS, milliseconds, timeoutMs);
}
QOR_Result QorZELT_Get_Acq2_BlendEnd_TimerMS(Camera* c, float* milliseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Acq2_BlendEnd_TimerMS, milliseconds, timeoutMs);
}
// This is a command, not a switch: the single number is the time-out. Passing 1 to mean "on" would
// ask for a time-out of 1.
QOR_Result QorZELT_Set_Acq_BlendStart_ManualStart(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendStart_ManualStart, timeoutMs);
}
QOR_Result QorZELT_Set_Acq2_BlendStart_ManualStart(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendStart_ManualStart, timeoutMs);
}
// The manual end is its own call. Nothing in this layer pairs it with a manual start or remembers
// that one was issued.
QOR_Result QorZELT_Set_Acq_BlendEnd_ManualEnd(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq_BlendEnd_ManualEnd, timeoutMs);
}
// The manual start and end functions of both channels share one signature, so the name is the one
// thing that separates starting from ending.
QOR_Result QorZELT_Set_Acq2_BlendEnd_ManualEnd(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Acq2_BlendEnd_ManualEnd, timeoutMs);
}

}  // extern "C"
