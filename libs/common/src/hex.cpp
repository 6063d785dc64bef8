/*
 * Converts byte spans to hex text and back, in either letter case, and formats a 128-bit value as
 * 0x-prefixed hex padded to a width.
 */
#include "common/hex.hpp"

namespace common {

namespace {
std::string encode(std::span<const uint8_t> bytes, const char* digits) {
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // The high nibble comes first, so 0xAB gives "ab".
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s;
}
int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string to_hex(std::span<const uint8_t> bytes) {
    return encode(bytes, "0123456789abcdef");
}

std::string to_hex_upper(std::span<const uint8_t> bytes) {
    return encode(bytes, "0123456789ABCDEF");
}

std::optional<std::vector<uint8_t>> from_hex(std::string_view text) {
    // Odd lengths fail, and any non-hex character rejects the whole input. Either case is
    // accepted, and empty input yields an empty vector.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = digit_value(text[i]);
        int lo = digit_value(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

std::string hex_prefixed(unsigned __int128 v, size_t width) {
    std::string digits;
    // A do-while is used so that zero still yields "0".
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[static_cast<int>(v & 0xF)]);
        v >>= 4;
    } while (v != 0);
    // The width includes "0x": 0x1f at width 6 gives "0x001f". Longer values are never cut.
    if (digits.size() + 2 < width) {
        digits.insert(0, width - 2 - digits.size(), '0');
    }
    return "0x" + digits;
}

}  // namespace common
