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

inline constexpr NTSTATUS kStatusSuccess = 0;
inline constexpr NTSTATUS kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);

/// Use the system's preferred generator; the algorithm handle must be null.
inline constexpr ULONG kBcryptUseSystemPreferredRng = 0x00000002;

constexpr bool bcrypt_success(NTSTATUS status) {
    return status >= 0;
}

/// Fills `buffer` with `length` random bytes. With a null algorithm handle
/// the flag kBcryptUseSystemPreferredRng is required (else
/// kStatusInvalidHandle); a handle together with the flag is
/// kStatusInvalidParameter. On failure the buffer's content is unspecified.
NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, UCHAR* buffer, ULONG length, ULONG flags);

}  // namespace platform
