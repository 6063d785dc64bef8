#pragma once
// The power-request family (kernel32): a request that keeps the system (and
// the display) on while it is set. A request is made with a reason, set and
// cleared per request type, and closed with CloseHandle (process.hpp).

#include <cstdint>

#include "platform/win_types.hpp"

namespace platform {

using ULONG = uint32_t;

/// Why a request is made: a simple string (Flags
/// kPowerRequestContextSimpleString) or a string resource of a module.
struct REASON_CONTEXT {
    ULONG Version;
    DWORD Flags;
    union {
        struct {
            HMODULE LocalizedReasonModule;
            ULONG LocalizedReasonId;
            ULONG ReasonStringCount;
            char16_t** ReasonStrings;
        } Detailed;
        /// NUL-terminated UTF-16.
        char16_t* SimpleReasonString;
    } Reason;
};

enum POWER_REQUEST_TYPE : int32_t {
    kPowerRequestDisplayRequired = 0,
    kPowerRequestSystemRequired = 1,
    kPowerRequestAwayModeRequired = 2,
    kPowerRequestExecutionRequired = 3,
};

inline constexpr ULONG kPowerRequestContextVersion = 0;
inline constexpr DWORD kPowerRequestContextSimpleString = 0x00000001;
inline constexpr DWORD kPowerRequestContextDetailedString = 0x00000002;

/// A new request, not set for any type yet; kInvalidHandleValue (with the
/// last error) on failure.
HANDLE PowerCreateRequest(REASON_CONTEXT* context);
/// Sets the request for one type; non-zero on success.
BOOL PowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type);
/// Clears the request for one type; non-zero on success.
BOOL PowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type);

}  // namespace platform
