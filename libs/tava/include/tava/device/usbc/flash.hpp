#pragma once
// The flash layout of a USB-C unit: 1024 rows of 128 bytes. Two image areas
// with a meta row each; the rows outside them (0-47, 510, 511, 1017-1021)
// are never written by an update. A raw flash image file has the same
// layout, row r being bytes 128r to 128r + 127.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tava/device/types.hpp"

namespace tava::device::usbc::flash {

inline constexpr size_t kRowSize = 128;
inline constexpr size_t kRowCount = 1024;
inline constexpr size_t kTotalSize = kRowSize * kRowCount;  // 131072

/// The rows an update writes: `first_row` up to but not including `end_row`,
/// then `meta_row`.
struct RowPlan {
    uint16_t first_row = 0;
    uint16_t end_row = 0;
    uint16_t meta_row = 0;

    uint16_t row_count() const { return static_cast<uint16_t>(end_row - first_row); }
    /// Bytes a raw image must have to supply every row of the plan.
    size_t bytes_needed() const {
        size_t rows = end_row > meta_row ? end_row : size_t{meta_row} + 1;
        return rows * kRowSize;
    }
    bool operator==(const RowPlan&) const = default;
};

/// The area of the image that is not running: running `Image1`, rows 512 to
/// 1016 and meta row 1022; running `Image2`, rows 48 to 509 and meta row
/// 1023. None for a unit that runs neither image.
std::optional<RowPlan> row_plan(ActiveImage running);

}  // namespace tava::device::usbc::flash
