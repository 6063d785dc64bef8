#pragma once
// A minimal DDC/CI host for the emulator's own tests: raw VCP words on an
// endpoint, and the multi-packet framing written out independently of the
// device layer.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "emulator/tava.hpp"
#include "platform/sim/machine.hpp"

namespace emulator::testing {

using platform::DWORD;

struct Host {
    std::shared_ptr<platform::sim::DdcEndpoint> ep;

    [[nodiscard]] std::expected<uint16_t, DWORD> get(uint8_t code) {
        auto r = ep->get_vcp(code);
        if (!r) {
            return std::unexpected(r.error());
        }
        return static_cast<uint16_t>(r->current);
    }
    [[nodiscard]] std::expected<void, DWORD> set(uint8_t code, uint16_t value) {
        return ep->set_vcp(code, value);
    }

    /// Reads a multi-packet record; fails on any access error or a checksum
    /// that does not match the bytes received.
    [[nodiscard]] std::expected<std::vector<uint8_t>, DWORD> read_multi(uint8_t code) {
        auto len = get(code);
        if (!len) {
            return std::unexpected(len.error());
        }
        std::vector<uint8_t> out;
        uint8_t x = 0;
        for (size_t i = 0; i < *len / 2; ++i) {
            auto w = get(code);
            if (!w) {
                return std::unexpected(w.error());
            }
            out.push_back(static_cast<uint8_t>(*w >> 8));
            out.push_back(static_cast<uint8_t>(*w));
            x ^= static_cast<uint8_t>(*w >> 8) ^ static_cast<uint8_t>(*w);
        }
        auto sum = get(code);
        if (!sum) {
            return std::unexpected(sum.error());
        }
        EXPECT_EQ(*sum, (x << 8) | 0x6A) << "checksum word";
        return out;
    }

    /// The words a multi-packet write of `data` consists of.
    static std::vector<uint16_t> frame(const std::vector<uint8_t>& data) {
        std::vector<uint16_t> words{static_cast<uint16_t>(data.size())};
        uint8_t x = 0;
        for (auto b : data) {
            x ^= b;
        }
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            words.push_back(static_cast<uint16_t>(data[i] << 8 | data[i + 1]));
        }
        if (data.size() % 2 != 0) {
            words.push_back(static_cast<uint16_t>(data.back() << 8 | x));
        } else {
            words.push_back(static_cast<uint16_t>(x << 8 | 0x6A));
        }
        return words;
    }

    [[nodiscard]] std::expected<void, DWORD> write_words(uint8_t code,
                                                         const std::vector<uint16_t>& words) {
        for (auto w : words) {
            if (auto r = set(code, w); !r) {
                return r;
            }
        }
        return {};
    }

    [[nodiscard]] std::expected<void, DWORD> write_multi(uint8_t code,
                                                         const std::vector<uint8_t>& data) {
        return write_words(code, frame(data));
    }

    [[nodiscard]] std::expected<void, DWORD> write_page(uint16_t page, const uint8_t* bytes) {
        std::vector<uint8_t> packet{static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)};
        packet.insert(packet.end(), bytes, bytes + kPageSize);
        return write_multi(0xE5, packet);
    }
};

inline void put_le32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

inline uint32_t get_le32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t{v[at]} | uint32_t{v[at + 1]} << 8 | uint32_t{v[at + 2]} << 16 |
           uint32_t{v[at + 3]} << 24;
}

/// A firmware image of `length` bytes with the given version in its info
/// block and a correct integrity word. Page `blank_page` (if any) is all
/// `blank_value`.
inline std::vector<uint8_t> make_image(Version v, size_t length = kImagePagesWritten * kPageSize,
                                       std::optional<size_t> blank_page = 7,
                                       uint8_t blank_value = 0xFF) {
    std::vector<uint8_t> img(length);
    for (size_t i = 0; i < length; ++i) {
        img[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    if (blank_page) {
        std::fill_n(img.begin() + *blank_page * kPageSize, kPageSize, blank_value);
    }
    put_le32(img, 192, 0xA5A5A5A5);
    img[196] = v.major;
    img[197] = v.minor;
    img[198] = v.revision;
    put_le32(img, 199, v.build);
    std::fill_n(img.begin() + 208, 10, 0);
    const char name[] = "tava-hdmi";
    std::copy(name, name + 9, img.begin() + 208);
    put_le32(img, 218, static_cast<uint32_t>(length));
    uint32_t sum = 0;
    for (size_t i = 0; i < 7; ++i) {
        sum += get_le32(img, 4 * i);
    }
    sum += static_cast<uint32_t>(crc32(0, img.data() + 32, static_cast<uInt>(length - 32)));
    put_le32(img, 28, 0u - sum);
    return img;
}

/// Erases the alternate image and writes `image` page by page from
/// `first_page` the way the updater does: 479 pages, blank pages (all 0x00
/// or all 0xFF) as 0xEC. Stops at the first failure.
[[nodiscard]] inline std::expected<void, DWORD> write_image(Host& host, uint16_t first_page,
                                                            std::vector<uint8_t> image) {
    image.resize(kImagePages * kPageSize, 0x00);
    if (auto r = host.set(0xE6, 1); !r) {
        return r;
    }
    for (uint16_t i = 0; i < kImagePagesWritten; ++i) {
        const uint8_t* p = image.data() + i * kPageSize;
        bool blank = std::all_of(p, p + kPageSize, [&](uint8_t b) { return b == p[0]; }) &&
                     (p[0] == 0x00 || p[0] == 0xFF);
        auto r = blank ? host.set(0xEC, static_cast<uint16_t>(first_page + i))
                       : host.write_page(static_cast<uint16_t>(first_page + i), p);
        if (!r) {
            return r;
        }
    }
    return {};
}

}  // namespace emulator::testing
