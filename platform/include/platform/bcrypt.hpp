#pragma once
// The random-number call of the cryptography family (bcrypt):
// BCryptGenRandom fills a buffer from the system's random source.

#include <cstdint>

#include "platform/win_types.hpp"

namespace platform {

using NTSTATUS = int32_t;
using ULONG = uint32_t;
using UCHAR = uint8_t;

struct BCRYPT_ALG_HANDLE__;
using BCRYPT_ALG_HANDLE = BCRYPT_ALG_HANDLE__*;

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);

/// Use the system's preferred generator; the algorithm handle must be null.
inline constexpr ULONG BCRYPT_USE_SYSTEM_PREFERRED_RNG = 0x00000002;

constexpr bool BCRYPT_SUCCESS(NTSTATUS status) {
    return status >= 0;
}

/// Fills `buffer` with `length` random bytes. With a null algorithm handle
/// the flag BCRYPT_USE_SYSTEM_PREFERRED_RNG is required (else
/// STATUS_INVALID_HANDLE); a handle together with the flag is
/// STATUS_INVALID_PARAMETER. On failure the buffer's content is unspecified.
NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, UCHAR* buffer, ULONG length, ULONG flags);

}  // namespace platform
