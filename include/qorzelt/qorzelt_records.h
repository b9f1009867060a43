#ifndef QORZELT_RECORDS_H
#define QORZELT_RECORDS_H

/* The exported identity records: one station (port) reached over GigE or over a CameraLink COM
 * port, one device of up to four stations, and the list of devices discovery fills; then the
 * switches, enumerations and the fusion record of the ROI, fusion and blend-trigger commands. Plain C
 * layouts with fixed sizes and offsets, so C and C++ callers share them byte for byte. Every text
 * field is NUL-terminated; unused bytes are zero. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "qorzelt/qorzelt_enable.h"

#define QORZELT_TEXT_FIELD_BYTES 64
#define QORZELT_MAX_DEVICE_PORTS 4
#define QORZELT_MAX_LISTED_DEVICES 16

/* Identity of one GigE station: its frame-grabber board (as the camera library reports it) and
 * what the camera says about itself. */
typedef struct QorZELT_PortInfo {
    int32_t BoardIndex;     /* first word of the board record: the board index of the grabber */
    int32_t BoardInfoWord1; /* second word of the board record, as it is */
    char MAC[QORZELT_TEXT_FIELD_BYTES];
    char IP[QORZELT_TEXT_FIELD_BYTES];
    char Gateway[QORZELT_TEXT_FIELD_BYTES];
    char Subnet[QORZELT_TEXT_FIELD_BYTES];
    char DevTypeStr[QORZELT_TEXT_FIELD_BYTES];  /* model string; "Device Connected": no board */
    char DevSN[QORZELT_TEXT_FIELD_BYTES];       /* serial number */
    char SoftVersion[QORZELT_TEXT_FIELD_BYTES]; /* firmware version, "<hex>_<decimal>" */
    char VerDate[QORZELT_TEXT_FIELD_BYTES];     /* firmware date, "Y-M-D H:M" */
    char DeviceInfoText[QORZELT_TEXT_FIELD_BYTES]; /* the camera library's device text */
    uint8_t Reserved[16];
} QorZELT_PortInfo;

/* Identity of one CameraLink station: its frame grabber (board type and index), the COM port
 * name text the SDK opens ("PORT<number>", at offset 200) and what the camera says about
 * itself. */
typedef struct QorZELT_SerialPortInfo {
    int32_t BoardType;
    int32_t BoardIndex;
    char BoardName[QORZELT_TEXT_FIELD_BYTES];
    char DevTypeStr[QORZELT_TEXT_FIELD_BYTES];
    char DevSN[QORZELT_TEXT_FIELD_BYTES];
    char PortName[QORZELT_TEXT_FIELD_BYTES];
    char SoftVersion[QORZELT_TEXT_FIELD_BYTES];
    char VerDate[QORZELT_TEXT_FIELD_BYTES];
    char DeviceInfoText[QORZELT_TEXT_FIELD_BYTES];
    uint8_t Reserved[388];
} QorZELT_SerialPortInfo;

/* One device: its device type code, its link kind (1 GigE, 2 CameraLink), its port count and
 * one record per port, one after another from the start of Ports in station order:
 * QorZELT_PortInfo records for GigE (port i at Ports + 600 * i), QorZELT_SerialPortInfo records
 * for CameraLink. */
typedef struct QorZELT_DeviceInfo {
    int32_t DeviceType;
    int32_t mTransLayerType;
    int32_t PortCount;
    uint8_t Ports[QORZELT_MAX_DEVICE_PORTS * sizeof(QorZELT_SerialPortInfo)];
} QorZELT_DeviceInfo;

/* The devices discovery found, in the order they were completed; Count entries are filled. */
typedef struct QorZELT_DeviceInfoList {
    QorZELT_DeviceInfo Devices[QORZELT_MAX_LISTED_DEVICES];
    int32_t Count;
} QorZELT_DeviceInfoList;

/* ---- ROI, photometric-stereo fusion and blend trigger ------------------------------------- */

/* The enumerations below are given other values than their named ones too (the calls say what
 * they do with them): like every camera code, each holds any 32-bit value (qorzelt_enable.h). */

/* What starts a blend-trigger window (0 or 1) and what ends it (0 manual, 1 to 4). */
QORZELT_CODE_ENUM(QorZELT_BlendTriggerStartSource){
    QOR_BLEND_START_SOURCE_0 = 0,
    QOR_BLEND_START_SOURCE_1 = 1
};
typedef enum QorZELT_BlendTriggerStartSource QorZELT_BlendTriggerStartSource;
QORZELT_CODE_ENUM(QorZELT_BlendTriggerEndSource){
    QOR_BLEND_END_SOURCE_0 = 0,
    QOR_BLEND_END_SOURCE_1 = 1,
    QOR_BLEND_END_SOURCE_2 = 2,
    QOR_BLEND_END_SOURCE_3 = 3,
    QOR_BLEND_END_SOURCE_4 = 4
};
typedef enum QorZELT_BlendTriggerEndSource QorZELT_BlendTriggerEndSource;
/* The input lines a blend-trigger start or end listens to, as the camera codes them (0x11,
 * 0x101, 0x22, 0x202). */
QORZELT_CODE_ENUM(QorZELT_BlendTriggerIOMode){
    QOR_BLEND_IO_MODE_0 = 0,
    QOR_BLEND_IO_MODE_1 = 1,
    QOR_BLEND_IO_MODE_2 = 2,
    QOR_BLEND_IO_MODE_3 = 3
};
typedef enum QorZELT_BlendTriggerIOMode QorZELT_BlendTriggerIOMode;

/* The parameters of the photometric-stereo fusion (200 bytes, natural alignment). The tool
 * values are passed to the fusion library unchanged; their meaning is the library's. The image
 * geometry is not here: the SDK sets it from the ROI, the height and the LED trigger mode. The
 * values after opening are given beside each field. */
typedef struct QorZELT_PMSFusionParam {
    int32_t ToolInt1;  /* 1 */
    int32_t ToolInt2;  /* 1 */
    int32_t ToolInt3;  /* 1 */
    int32_t ToolInt4;  /* 1 */
    int32_t ToolInt5;  /* 1 */
    int32_t ToolInt6;  /* 1 */
    int32_t ToolInt7;  /* 0 */
    int32_t ToolInt8;  /* 0 */
    double ToolReal;   /* 1.0 */
    int32_t ToolInt9;  /* 1 */
    int32_t ToolInt10; /* 10 */
    int32_t ToolInt11; /* 0 */
    double PairReal1;  /* 1.0, 128 */
    int32_t PairInt1;
    double PairReal2;  /* 200.0, 0 */
    int32_t PairInt2;
    double PairReal3;  /* 100.0, 128 */
    int32_t PairInt3;
    double PairReal4;  /* 200.0, 128 */
    int32_t PairInt4;
    double PairReal5;  /* 200.0, 0 */
    int32_t PairInt5;
    double PairReal6;  /* 1.0, 0 */
    int32_t PairInt6;
    double PairReal7;  /* 1.0, 0 */
    int32_t PairInt7;
    double PairReal8;  /* 1.0 (its integer is PairInt8 below) */
    bool CalibratedRun; /* false: the calibrated run (wins over the two below) */
    bool PartRows;      /* false: the uncalibrated run on the first PartRowsCount rows */
    int32_t PartRowsCount; /* 1000 */
    bool PartCols;      /* false: the uncalibrated run on the first PartColsCount columns */
    int32_t PartColsCount; /* 1000 */
    int32_t PairInt8;   /* 0 */
    bool UseGpu;        /* false: run on the graphics card */
} QorZELT_PMSFusionParam;

#ifdef __cplusplus
#define QORZELT_RECORD_ASSERT(condition) static_assert(condition, #condition)
#else
#define QORZELT_RECORD_ASSERT(condition) _Static_assert(condition, #condition)
#endif

QORZELT_RECORD_ASSERT(sizeof(QorZELT_PortInfo) == 600);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, MAC) == 8);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, IP) == 72);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, Gateway) == 136);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, Subnet) == 200);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, DevTypeStr) == 264);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, DevSN) == 328);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, SoftVersion) == 392);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, VerDate) == 456);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, DeviceInfoText) == 520);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PortInfo, Reserved) == 584);

QORZELT_RECORD_ASSERT(sizeof(QorZELT_SerialPortInfo) == 844);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_SerialPortInfo, PortName) == 200);

QORZELT_RECORD_ASSERT(offsetof(QorZELT_DeviceInfo, mTransLayerType) == 4);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_DeviceInfo, PortCount) == 8);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_DeviceInfo, Ports) == 12);
QORZELT_RECORD_ASSERT(sizeof(QorZELT_DeviceInfo) == 12 + 4 * 844);

QORZELT_RECORD_ASSERT(offsetof(QorZELT_DeviceInfoList, Count) ==
                      QORZELT_MAX_LISTED_DEVICES * sizeof(QorZELT_DeviceInfo));

QORZELT_RECORD_ASSERT(sizeof(QorZELT_FuncEnable) == 4);
QORZELT_RECORD_ASSERT(sizeof(QorZELT_PMSFusionParam) == 200);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, ToolInt8) == 28);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, ToolReal) == 32);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, ToolInt9) == 40);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, ToolInt11) == 48);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PairReal1) == 56);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PairInt1) == 64);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PairReal7) == 152);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PairInt7) == 160);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PairReal8) == 168);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, CalibratedRun) == 176);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PartRows) == 177);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PartRowsCount) == 180);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PartCols) == 184);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PartColsCount) == 188);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, PairInt8) == 192);
QORZELT_RECORD_ASSERT(offsetof(QorZELT_PMSFusionParam, UseGpu) == 196);

#undef QORZELT_RECORD_ASSERT

#endif
