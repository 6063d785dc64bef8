#pragma once
// Helpers of the firmware-file tests: little-endian accessors and the
// integrity sum, computed here independently of the code under test, beside
// the shared scratch folder and file helpers.

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "test_support/scratch_dir.hpp"

namespace tava::firmware::test {

using test_support::read_bytes;
using test_support::ScratchDir;
using test_support::write_bytes;

inline uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline void put_u32_at(std::span<uint8_t> b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

/// Meta words 0 to 7 of an image plus the CRC-32 of its bytes from 32 on:
/// 0 for an image whose integrity word is right.
inline uint32_t integrity_sum(std::span<const uint8_t> image) {
    uint32_t sum = static_cast<uint32_t>(::crc32_z(0L, image.data() + 32, image.size() - 32));
    for (size_t w = 0; w < 8; ++w) {
        sum += u32_at(image, 4 * w);
    }
    return sum;
}

inline std::vector<uint8_t> slice(std::span<const uint8_t> b, size_t from, size_t count) {
    return std::vector<uint8_t>(b.begin() + static_cast<ptrdiff_t>(from),
                                b.begin() + static_cast<ptrdiff_t>(from + count));
}

}  // namespace tava::firmware::test
