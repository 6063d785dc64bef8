#pragma once
// The slot-record fault that both of the unit's sides share.

#include <cstdint>
#include <vector>

#include "emulator/tava.hpp"

namespace emulator {

/// A slot record (length byte, 0xFF, payload, 0xFF, anything after) as a
/// unit with `fault` stores it; `length_counts_frame` tells whether the
/// length byte counts the whole record (DDC) or only the payload (USB-C).
std::vector<uint8_t> spoil_slot_record(std::vector<uint8_t> record, SlotFault fault,
                                       bool length_counts_frame);

}  // namespace emulator
