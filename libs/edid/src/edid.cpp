// The typed EDID record over the block operations.

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "common/utf.hpp"
#include "edid/edid.hpp"

namespace edid {

namespace {

// A default-built EDID holds two 128-byte blocks. edid_init writes block 0 and zeroes the second
// block, which byte 126 of block 0 leaves unannounced.
constexpr size_t kBuiltSize = 256;
// set_name writes its descriptor into slot 1, which keeps slot 0 free for set_preferred_timing.
constexpr unsigned kNameSlot = 1;
constexpr unsigned kPreferredSlot = 0;

}  // namespace

// ---- EdidError --------------------------------------------------------------

EdidError EdidError::from_status(int status) {
    // Any status without its own case becomes NotValid. kStatusOk would become NotValid too, so
    // only failing statuses belong here.
    switch (status) {
        case kStatusUnknownVersion:
            return Kind::UnknownVersion;
        case kStatusWrongSize:
            return Kind::WrongSize;
        case kStatusNoExist:
            return Kind::NoExist;
        case kStatusNoMemory:
            return Kind::NoMemory;
        default:
            return Kind::NotValid;
    }
}

std::string_view EdidError::name() const {
    switch (kind_) {
        case Kind::InvalidString:
            return "InvalidString";
        case Kind::NotValid:
            return "NotValid";
        case Kind::UnknownVersion:
            return "UnknownVersion";
        case Kind::WrongSize:
            return "WrongSize";
        case Kind::NoExist:
            return "NoExist";
        case Kind::NoMemory:
            return "NoMemory";
    }
    // Reached only when kind_ holds a value outside the enumerators listed above.
    return "NotValid";
}

// ---- EDID -------------------------------------------------------------------

EDID::EDID() : raw_bytes_(kBuiltSize, 0) {
    // The handle is dropped after init, and every later call rebuilds one from raw_bytes_. The
    // status is ignored because 256 is a non-zero multiple of 128, a size that init accepts.
    edid_s e;
    (void)edid_init(&e, raw_bytes_.data(), raw_bytes_.size());
}

// The coordinates become ten-bit fractions, so 0.64 is stored as 655. Flag 1 is the only value
// that marks the input digital. Both statuses are ignored.
EDID EDID::new_default() {
    EDID result;
    edid_s e = result.edid();
    edid_set_chromaticity(&e, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290);
    edid_set_digital_input(&e, 1);
    return result;
}

// edid_load checks only the header and the checksum of block 0. An unknown version therefore
// passes, and so does a size that is not a whole number of blocks; a 200-byte buffer gives handles
// with one block.
std::expected<EDID, EdidError> EDID::from_bytes(std::vector<uint8_t> bytes) {
    if (bytes.empty()) {
        return std::unexpected(EdidError::Kind::WrongSize);
    }
    edid_s e;
    const int status = edid_load(&e, bytes.data(), bytes.size());
    if (status != kStatusOk) {
        return std::unexpected(EdidError::from_status(status));
    }
    return EDID(std::move(bytes));
}

// Builds a fresh non-owning handle on each call. It points into raw_bytes_ and stays valid only
// while the vector is not resized. Trailing bytes that fall short of a full block are left out of
// num_blocks.
edid_s EDID::edid() {
    return edid_s{raw_bytes_.data(), raw_bytes_.size() / kBlockSize};
}

// Readers take the handle as const and never write through it.
edid_s EDID::handle() const {
    return edid_s{const_cast<uint8_t*>(raw_bytes_.data()), raw_bytes_.size() / kBlockSize};
}

void EDID::set_vendor_info(VendorInfo info) {
    // Only the first three characters reach the block operation, so a longer id is cut to its
    // first three.
    if (info.vendor_id.size() < 3) {
        return;  // the block operation checks the letters themselves
    }
    edid_s e = edid();
    edid_set_vendor_info(&e, info.vendor_id.data(), info.product_id, info.serial, info.week,
                         info.year);
}

VendorInfo EDID::vendor_info() const {
    const edid_s e = handle();
    // When the getter fails, vendor_id stays empty.
    char letters[3] = {};
    VendorInfo info;
    if (edid_get_vendor_info(&e, letters, &info.product_id, &info.serial, &info.week, &info.year) ==
        kStatusOk) {
        info.vendor_id.assign(letters, 3);
    }
    return info;
}

void EDID::set_name(std::string_view name) {
    // Copied so that the text handed on is NUL-terminated. An embedded NUL ends the name at that
    // point, and the block operation keeps at most 13 bytes.
    const std::string terminated(name);
    edid_s e = edid();
    // The status is dropped, so a slot 1 holding neither a dummy nor a name descriptor leaves the
    // block unchanged.
    edid_set_monitor_name(&e, kNameSlot, terminated.c_str());
}

std::expected<std::string, EdidError> EDID::name() const {
    const edid_s e = handle();
    // Holds the descriptor's 13 text bytes, which carry no terminator when the name fills them.
    std::array<char, 13> bytes{};
    const int status = edid_get_monitor_name(&e, bytes.data());
    if (status != kStatusOk) {
        return std::unexpected(EdidError::from_status(status));
    }
    std::string_view raw(bytes.data(), bytes.size());
    // With no NUL present, find returns npos and substr keeps all 13 bytes.
    raw = raw.substr(0, raw.find('\0'));
    std::string text = common::utf8_lossy(raw);
    // Strips the LF-and-space padding, so "Screen A\n    " becomes "Screen A". A field that is all
    // padding gives npos, and erase(0) then leaves an empty string.
    const size_t end = text.find_last_not_of(" \n\r");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

void EDID::set_preferred_timing(uint16_t h_active, uint16_t v_active, uint16_t h_mm, uint16_t v_mm,
                                double refresh) {
    // The computation returns an all-zero timing for inputs it refuses, and the zero clock checked
    // below detects that case.
    const DetailedTiming timing =
        edid_cvt_reduced_blanking(h_active, v_active, h_mm, v_mm, refresh);
    if (timing.px_clk == 0.0 || raw_bytes_.size() < kBlockSize) {
        return;  // inputs the timing cannot be computed from, or no block at all
    }
    // The screen size goes in first; when slot 0 then refuses the timing, the
    // whole block goes back as it was.
    std::array<uint8_t, kBlockSize> saved;
    std::copy_n(raw_bytes_.begin(), kBlockSize, saved.begin());
    edid_s e = edid();
    edid_set_screen_size(&e, h_mm, v_mm);
    // Refused when the clock does not fit the descriptor field, or when slot 0 holds another kind
    // of descriptor. On success, writing slot 0 also sets the preferred-timing bit of byte 24.
    if (edid_set_detailed_timing(&e, kPreferredSlot, &timing) != kStatusOk) {
        // Undoes the screen size written above, together with its checksum.
        std::copy(saved.begin(), saved.end(), raw_bytes_.begin());
    }
}

std::expected<DetailedTiming, EdidError> EDID::detailed_timing(uint8_t slot) const {
    const edid_s e = handle();
    DetailedTiming timing;
    // Slots past 3 fail, and so do slots whose clock bytes are zero; the failing status is mapped
    // to an error kind.
    const int status = edid_get_detailed_timing(&e, slot, &timing);
    if (status != kStatusOk) {
        return std::unexpected(EdidError::from_status(status));
    }
    return timing;
}

void EDID::debug_fmt(common::DebugFormatter& f) const {
    f.debug_struct("EDID").field("edid", handle()).field("raw_bytes", raw_bytes_).finish();
}

}  // namespace edid
