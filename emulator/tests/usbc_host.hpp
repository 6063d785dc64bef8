#pragma once
// A minimal USB HID host for the emulator's own tests: raw reports through
// the HID seam, and a raw USB-C flash image with its meta rows, written out
// independently of the device layer.

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/usbc.hpp"
#include "platform/hid.hpp"

namespace emulator::testing {

namespace hid = platform::hid;

/// One open handle on a path, closed when dropped.
struct HidHost {
    hid::hid_device* dev = nullptr;

    explicit HidHost(const std::string& path) : dev(hid::hid_open_path(path.c_str())) {}
    ~HidHost() { hid::hid_close(dev); }
    HidHost(const HidHost&) = delete;
    HidHost& operator=(const HidHost&) = delete;

    int write(std::vector<uint8_t> report) {
        return hid::hid_write(dev, report.data(), report.size());
    }
    int command(uint8_t code, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) {
        return write({0xE1, code, a, b, c, d, 0, 0});
    }
    int row(uint16_t row, const uint8_t* bytes) {
        std::vector<uint8_t> r{0xE2, 0x46, static_cast<uint8_t>(row),
                               static_cast<uint8_t>(row >> 8)};
        r.insert(r.end(), bytes, bytes + kUsbcRowSize);
        return write(r);
    }
    /// Flash mode on, select, data, flash mode off; false at the first
    /// failed report.
    bool write_row(uint16_t r, const uint8_t* bytes) {
        return command(0x02, 0x50) == 8 &&
               command(0x03, static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8)) == 8 &&
               row(r, bytes) == 132 && command(0x02, 0x00) == 8;
    }
    int send(std::vector<uint8_t> report) {
        return hid::hid_send_feature_report(dev, report.data(), report.size());
    }
    /// Gets feature report `id` into a buffer of `size` bytes whose first
    /// bytes are `request`; gives the call's result and the buffer.
    std::pair<int, std::vector<uint8_t>> get(size_t size, std::vector<uint8_t> request) {
        std::vector<uint8_t> buffer(size, 0);
        std::copy(request.begin(), request.end(), buffer.begin());
        int n = hid::hid_get_feature_report(dev, buffer.data(), buffer.size());
        return {n, buffer};
    }
    std::wstring error() const {
        const wchar_t* e = hid::hid_error(dev);
        return e ? e : L"";
    }
};

inline void put_le32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (size_t i = 0; i < 4; ++i) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

/// One image area's rows and meta row in a raw flash image.
struct UsbcArea {
    uint16_t first;
    uint16_t end;
    uint16_t meta;
};
inline constexpr UsbcArea kImage1Area{kUsbcImage1FirstRow, kUsbcImage1EndRow, kUsbcImage1MetaRow};
inline constexpr UsbcArea kImage2Area{kUsbcImage2FirstRow, kUsbcImage2EndRow, kUsbcImage2MetaRow};

/// A 131072-byte raw flash image: pseudo-random rows, and for each area a
/// meta row with `version` and the CRC-32 of the whole area.
inline std::vector<uint8_t> make_usbc_image(Version version, uint32_t seed = 1) {
    std::vector<uint8_t> img(kUsbcRowCount * kUsbcRowSize);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : img) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    for (const UsbcArea& a : {kImage1Area, kImage2Area}) {
        size_t length = static_cast<size_t>(a.end - a.first) * kUsbcRowSize;
        std::vector<uint8_t> meta(kUsbcRowSize, 0);
        meta[0] = 'k';
        meta[1] = 'v';
        meta[2] = 'r';
        meta[3] = 'm';
        meta[4] = version.major;
        meta[5] = version.minor;
        meta[6] = version.revision;
        put_le32(meta, 8, version.build);
        put_le32(meta, 12,
                 static_cast<uint32_t>(crc32(0, img.data() + size_t{a.first} * kUsbcRowSize,
                                             static_cast<uInt>(length))));
        put_le32(meta, 16, static_cast<uint32_t>(length));
        std::copy(meta.begin(), meta.end(), img.begin() + size_t{a.meta} * kUsbcRowSize);
    }
    return img;
}

/// Writes an area's rows, then its meta row, from `image`.
inline bool write_area(HidHost& host, const UsbcArea& a, const std::vector<uint8_t>& image) {
    for (uint16_t r = a.first; r < a.end; ++r) {
        if (!host.write_row(r, image.data() + size_t{r} * kUsbcRowSize)) {
            return false;
        }
    }
    return host.write_row(a.meta, image.data() + size_t{a.meta} * kUsbcRowSize);
}

}  // namespace emulator::testing
