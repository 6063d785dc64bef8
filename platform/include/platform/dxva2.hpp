#pragma once
// The monitor-configuration family (dxva2): physical monitors of a display
// and their DDC/CI VCP features and capability strings. Each function has the
// inputs, outputs and result of the Windows call of the same name; a failed
// call returns 0 and sets the thread's last error.

#include "platform/win_types.hpp"

namespace platform {

inline constexpr DWORD kPhysicalMonitorDescriptionSize = 128;

// Byte-packed, as the system declares it.
#pragma pack(push, 1)
struct PHYSICAL_MONITOR {
    HANDLE hPhysicalMonitor;
    char16_t szPhysicalMonitorDescription[kPhysicalMonitorDescriptionSize];
};
#pragma pack(pop)

enum MC_VCP_CODE_TYPE : int32_t { kMcMomentary = 0, kMcSetParameter = 1 };

BOOL GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR monitor, DWORD* count);
BOOL GetPhysicalMonitorsFromHMONITOR(HMONITOR monitor, DWORD array_size,
                                     PHYSICAL_MONITOR* physical_monitors);
BOOL DestroyPhysicalMonitor(HANDLE physical_monitor);
BOOL GetVCPFeatureAndVCPFeatureReply(HANDLE physical_monitor, BYTE vcp_code,
                                     MC_VCP_CODE_TYPE* code_type, DWORD* current_value,
                                     DWORD* maximum_value);
BOOL SetVCPFeature(HANDLE physical_monitor, BYTE vcp_code, DWORD new_value);
BOOL GetCapabilitiesStringLength(HANDLE physical_monitor, DWORD* length);
/// `length` includes the terminating NUL, as GetCapabilitiesStringLength gives it.
BOOL CapabilitiesRequestAndCapabilitiesReply(HANDLE physical_monitor, char* capabilities,
                                             DWORD length);

}  // namespace platform
