#pragma once
// The display-configuration family (user32, "connecting and configuring
// displays"): the paths from display sources to monitors with their modes,
// the GDI name of a source, and writing a configuration back. Results are
// Windows error codes (0 is success). The records keep the Windows layout.

#include <cstddef>

#include "platform/display_types.hpp"

namespace platform {

inline constexpr DWORD kErrorNotSupported = 50;
inline constexpr DWORD kErrorBadConfiguration = 1610;

inline constexpr UINT32 kQdcAllPaths = 0x1;
inline constexpr UINT32 kQdcOnlyActivePaths = 0x2;
inline constexpr UINT32 kQdcDatabaseCurrent = 0x4;

inline constexpr UINT32 kSdcTopologyInternal = 0x1;
inline constexpr UINT32 kSdcTopologyClone = 0x2;
inline constexpr UINT32 kSdcTopologyExtend = 0x4;
inline constexpr UINT32 kSdcTopologyExternal = 0x8;
inline constexpr UINT32 kSdcUseSuppliedDisplayConfig = 0x20;
inline constexpr UINT32 kSdcValidate = 0x40;
inline constexpr UINT32 kSdcApply = 0x80;
inline constexpr UINT32 kSdcNoOptimization = 0x100;
inline constexpr UINT32 kSdcAllowChanges = 0x400;

enum DISPLAYCONFIG_TOPOLOGY_ID : uint32_t {
    kDisplayconfigTopologyInternal = 0x1,
    kDisplayconfigTopologyClone = 0x2,
    kDisplayconfigTopologyExtend = 0x4,
    kDisplayconfigTopologyExternal = 0x8,
};

inline constexpr UINT32 kDisplayconfigModeInfoTypeSource = 1;
inline constexpr UINT32 kDisplayconfigModeInfoTypeTarget = 2;
inline constexpr UINT32 kDisplayconfigPathModeIdxInvalid = 0xFFFFFFFF;
inline constexpr UINT32 kDisplayconfigPathActive = 0x1;
inline constexpr UINT32 kDisplayconfigOutputTechnologyHdmi = 5;
inline constexpr UINT32 kDisplayconfigOutputTechnologyInternal = 0x80000000;
inline constexpr UINT32 kDisplayconfigPixelformat32bpp = 4;

struct DISPLAYCONFIG_RATIONAL {
    UINT32 Numerator;
    UINT32 Denominator;
};

struct DISPLAYCONFIG_2DREGION {
    UINT32 cx;
    UINT32 cy;
};

struct DISPLAYCONFIG_VIDEO_SIGNAL_INFO {
    UINT64 pixelRate;
    DISPLAYCONFIG_RATIONAL hSyncFreq;
    DISPLAYCONFIG_RATIONAL vSyncFreq;
    DISPLAYCONFIG_2DREGION activeSize;
    DISPLAYCONFIG_2DREGION totalSize;
    UINT32 videoStandard;
    UINT32 scanLineOrdering;
};

struct DISPLAYCONFIG_TARGET_MODE {
    DISPLAYCONFIG_VIDEO_SIGNAL_INFO targetVideoSignalInfo;
};

struct DISPLAYCONFIG_SOURCE_MODE {
    UINT32 width;
    UINT32 height;
    UINT32 pixelFormat;
    POINTL position;
};

struct DISPLAYCONFIG_MODE_INFO {
    UINT32 infoType;
    UINT32 id;
    LUID adapterId;
    union {
        DISPLAYCONFIG_TARGET_MODE targetMode;
        DISPLAYCONFIG_SOURCE_MODE sourceMode;
    };
};
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64);

struct DISPLAYCONFIG_PATH_SOURCE_INFO {
    LUID adapterId;
    UINT32 id;
    UINT32 modeInfoIdx;
    UINT32 statusFlags;
};

struct DISPLAYCONFIG_PATH_TARGET_INFO {
    LUID adapterId;
    UINT32 id;
    UINT32 modeInfoIdx;
    UINT32 outputTechnology;
    UINT32 rotation;
    UINT32 scaling;
    DISPLAYCONFIG_RATIONAL refreshRate;
    UINT32 scanLineOrdering;
    BOOL targetAvailable;
    UINT32 statusFlags;
};

struct DISPLAYCONFIG_PATH_INFO {
    DISPLAYCONFIG_PATH_SOURCE_INFO sourceInfo;
    DISPLAYCONFIG_PATH_TARGET_INFO targetInfo;
    UINT32 flags;
};
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72);

inline constexpr UINT32 kDisplayconfigDeviceInfoGetSourceName = 1;

struct DISPLAYCONFIG_DEVICE_INFO_HEADER {
    UINT32 type;
    UINT32 size;
    LUID adapterId;
    UINT32 id;
};

struct DISPLAYCONFIG_SOURCE_DEVICE_NAME {
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    char16_t viewGdiDeviceName[32];
};
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);

/// The numbers of path and mode entries a QueryDisplayConfig with `flags`
/// needs.
LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* num_path_entries, UINT32* num_mode_entries);
/// Fills up to `*num_path_entries` paths and `*num_mode_entries` modes and
/// sets both counts to the entries filled; kErrorInsufficientBuffer when
/// they do not fit. `topology` must be given with kQdcDatabaseCurrent and
/// only then.
LONG QueryDisplayConfig(UINT32 flags, UINT32* num_path_entries, DISPLAYCONFIG_PATH_INFO* paths,
                        UINT32* num_mode_entries, DISPLAYCONFIG_MODE_INFO* modes,
                        DISPLAYCONFIG_TOPOLOGY_ID* topology);
/// Answers the request in `request` (by its type and size), in place.
LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request);
/// Applies or validates a configuration: with kSdcUseSuppliedDisplayConfig
/// the given paths and modes, with a topology flag (and no arrays) that
/// topology.
LONG SetDisplayConfig(UINT32 num_path_entries, DISPLAYCONFIG_PATH_INFO* paths,
                      UINT32 num_mode_entries, DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags);

}  // namespace platform
