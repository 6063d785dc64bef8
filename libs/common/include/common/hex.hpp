#pragma once
// Hexadecimal text helpers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// Lower-case hexadecimal digits, two per byte, no separators.
std::string to_hex(std::span<const uint8_t> bytes);
/// Upper-case variant.
std::string to_hex_upper(std::span<const uint8_t> bytes);
/// Decodes pairs of hexadecimal digits (either case). None for an odd
/// length or a character that is not a digit.
std::optional<std::vector<uint8_t>> from_hex(std::string_view text);
/// "0x" + lower-case hexadecimal of `v`, zero-padded so the whole text is at
/// least `width` characters (the "0x" included), as `0x0000002a` for width 10.
std::string hex_prefixed(unsigned __int128 v, size_t width = 0);

}  // namespace common
