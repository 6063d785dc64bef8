/*
 * Reads and writes the firmware files' little-endian integers, low byte first. read_u32 takes four
 * bytes at an offset in a span, write_u32 stores into raw memory, and put_u16 and put_u32 append
 * to a vector. Example: bytes 78 56 34 12 read as 0x12345678.
 */
#pragma once
// The firmware files' numbers are little-endian: reading and writing them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tava::firmware::little_endian {

inline uint32_t read_u32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline void write_u32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

}  // namespace tava::firmware::little_endian
