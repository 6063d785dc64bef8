#pragma once
// Helpers of the firmware-file tests: a scratch folder, little-endian
// accessors and the integrity sum, computed here independently of the code
// under test.

#include <gtest/gtest.h>
#include <zlib.h>
#include <random>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace tava::firmware::test {

/// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (std::string("tava-fw-") + info->test_suite_name() + "-" + info->name() + "-" +
                 std::to_string(std::random_device{}()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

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
