#ifndef QORZELT_RECORDS_H
#define QORZELT_RECORDS_H

/* The exported identity records: one station (port) reached over GigE or over a CameraLink COM
 * port, one device of up to four stations, and the list of devices discovery fills. Plain C
 * layouts with fixed sizes and offsets, so C and C++ callers share them byte for byte. Every text
 * field is NUL-terminated; unused bytes are zero. */

#include <stddef.h>
#include <stdint.h>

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

#undef QORZELT_RECORD_ASSERT

#endif
