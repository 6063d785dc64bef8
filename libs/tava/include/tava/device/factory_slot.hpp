#pragma once
// The record of a factory storage slot: a length byte, 0xFF, the payload and
// 0xFF again. The length byte is the payload length (plain style, USB-C) or
// the whole record's length, payload + 3 (the full-length style, DDC/CI).

#include <cstdint>
#include <expected>
#include <span>

#include "common/io_error.hpp"

namespace tava::device::factory_slot {

/// The payload of a slot record (a view into `bytes`), or an I/O error of
/// kind `InvalidData` saying why the record was refused. Bytes after the
/// closing sentinel are ignored.
[[nodiscard]] std::expected<std::span<const uint8_t>, common::IoError> parse_factory_slot(
    std::span<const uint8_t> bytes, bool full_len_variant);

}  // namespace tava::device::factory_slot
