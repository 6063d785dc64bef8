#pragma once
// UTF-8 and UTF-16 conversions. Every conversion is lossy in the same way:
// what cannot be decoded becomes U+FFFD, so the result is always valid.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common {

/// Valid UTF-8 from arbitrary bytes: each maximal ill-formed subsequence
/// becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::span<const uint8_t> bytes);
/// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

std::u16string utf8_to_utf16(std::string_view utf8);
/// Lone surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view utf16);
/// Stops at the first NUL, as a Windows wide string in a fixed-size field.
std::string utf16z_to_utf8(std::span<const char16_t> field);

}  // namespace common
