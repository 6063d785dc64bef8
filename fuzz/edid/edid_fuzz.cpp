// Arbitrary bytes through the EDID reader: parse, then every reader and both
// debug forms of whatever parsed. Most inputs fail the checksum, so the
// input is also tried with its header and checksum repaired, which lets
// arbitrary descriptors reach the readers. The writers then run on a copy,
// since a loaded block may hold any kind of descriptor in any slot.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "common/debug.hpp"
#include "edid/edid.hpp"

namespace {

void exercise(const edid::EDID& e) {
    const edid::VendorInfo info = e.vendor_info();
    (void)common::debug_string(info);
    auto name = e.name();
    for (uint8_t slot = 0; slot <= 4; ++slot) {
        auto timing = e.detailed_timing(slot);
        if (timing) {
            (void)common::debug_string(*timing);
            (void)common::debug_pretty(*timing);
        } else {
            (void)common::debug_string(timing.error());
        }
    }
    (void)common::debug_string(e);
    (void)common::debug_pretty(e);

    const std::vector<uint8_t>& raw = e.raw_bytes();
    edid::EDID copy = e;
    copy.set_vendor_info(info);
    copy.set_name(name ? *name : "");
    const auto w = static_cast<uint16_t>(raw[54] | raw[56] << 8);
    const auto h = static_cast<uint16_t>(raw[57] | raw[59] << 8);
    copy.set_preferred_timing(w, h, raw[21], raw[22], static_cast<double>(raw[60]) / 2.0);
    const edid::edid_s handle = copy.edid();
    if (handle.raw != copy.raw_bytes().data() ||
        edid::edid_checksum(copy.raw_bytes().data()) != copy.raw_bytes()[127]) {
        __builtin_trap();  // a writer left a block with a broken checksum
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    auto parsed = edid::EDID::from_bytes(bytes);
    if (parsed) {
        exercise(*parsed);
    } else {
        (void)common::debug_string(parsed.error());
    }
    if (size >= edid::kBlockSize) {
        static constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        std::copy(std::begin(kHeader), std::end(kHeader), bytes.begin());
        bytes[127] = edid::edid_checksum(bytes.data());
        auto repaired = edid::EDID::from_bytes(std::move(bytes));
        if (!repaired) {
            __builtin_trap();  // a block with header and checksum must load
        }
        exercise(*repaired);
    }
    return 0;
}
