#pragma once
// The typed EDID record: owns the EDID bytes, runs the block operations on
// them and turns their status codes into `EdidError` values.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/debug.hpp"
#include "edid/block.hpp"
#include "edid/timing.hpp"

namespace edid {

class EdidError {
public:
    enum class Kind : uint8_t {
        InvalidString = 0,
        NotValid = 1,
        UnknownVersion = 2,
        WrongSize = 3,
        NoExist = 4,
        NoMemory = 5,
    };

    constexpr EdidError(Kind kind) : kind_(kind) {}  // NOLINT: implicit from a variant
    /// The error of a block-operation status code (0 is not an error; any
    /// unknown code is `NotValid`).
    static EdidError from_status(int status);

    Kind kind() const { return kind_; }
    /// The variant name, which is also how the error is displayed.
    std::string_view name() const;
    std::string message() const { return std::string(name()); }
    void debug_fmt(common::DebugFormatter& f) const { f.write(name()); }
    bool operator==(const EdidError&) const = default;

private:
    Kind kind_;
};

/// The identity part of an EDID (bytes 8 to 17).
struct VendorInfo {
    std::string vendor_id;  // three-letter PNP manufacturer id, upper case
    uint16_t product_id = 0;
    uint32_t serial = 0;
    uint8_t week = 0;
    uint16_t year = 0;  // the full year

    bool operator==(const VendorInfo&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("vendor_id", vendor_id);
        visit("product_id", product_id);
        visit("serial", serial);
        visit("week", week);
        visit("year", year);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "VendorInfo", *this);
    }
};

class EDID {
public:
    /// A blank EDID 1.4: block 0 and a second block of zeros (256 bytes).
    EDID();
    /// A blank EDID with the sRGB primaries, D65 white and a digital input.
    static EDID new_default();
    /// Takes over EDID bytes read from elsewhere: an empty vector is
    /// `WrongSize`, a wrong header or checksum of block 0 `NotValid`.
    [[nodiscard]] static std::expected<EDID, EdidError> from_bytes(std::vector<uint8_t> bytes);

    /// Writes bytes 8-17. The first three characters of `vendor_id` are the
    /// manufacturer letters; fewer than three, or any outside A-Z, leave the
    /// block unchanged.
    void set_vendor_info(VendorInfo info);
    VendorInfo vendor_info() const;

    /// Writes the monitor-name descriptor into slot 1 (unchanged when that
    /// slot holds another kind of descriptor).
    void set_name(std::string_view name);
    /// The monitor name, trailing spaces and line ends removed; `NoExist`
    /// when there is no name descriptor.
    [[nodiscard]] std::expected<std::string, EdidError> name() const;

    /// Screen size plus the CVT reduced-blanking timing in slot 0. When the
    /// timing cannot be computed or slot 0 holds another kind of descriptor,
    /// the block is left unchanged.
    void set_preferred_timing(uint16_t h_active, uint16_t v_active, uint16_t h_mm, uint16_t v_mm,
                              double refresh);
    /// The timing of descriptor `slot`; `NoExist` for an empty or
    /// out-of-range slot.
    [[nodiscard]] std::expected<DetailedTiming, EdidError> detailed_timing(uint8_t slot) const;

    /// A block-operation handle over this record's bytes. It is made afresh
    /// on each call, so copies and moves of the record never share it; it is
    /// valid until the record is next changed, moved or destroyed.
    edid_s edid();
    const std::vector<uint8_t>& raw_bytes() const { return raw_bytes_; }

    void debug_fmt(common::DebugFormatter& f) const;

private:
    explicit EDID(std::vector<uint8_t> bytes) : raw_bytes_(std::move(bytes)) {}
    edid_s handle() const;

    std::vector<uint8_t> raw_bytes_;
};

}  // namespace edid
