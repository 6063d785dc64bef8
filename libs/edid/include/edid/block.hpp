#pragma once
// Block operations on EDID 1.4 bytes (VESA Enhanced Extended Display
// Identification Data). They work in place on a caller's buffer through a
// small handle and report integer status codes:
//   0 success, -1 not valid (absent handle or buffer, bad input),
//   -2 unknown version, -3 wrong size, -4 no such descriptor, -5 no memory.
// Only block 0 (the first 128 bytes) is ever written or read. Every writing
// operation recomputes the checksum (byte 127) afterwards.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/debug.hpp"
#include "edid/timing.hpp"

namespace edid {

inline constexpr size_t kBlockSize = 128;
inline constexpr unsigned kDescriptorCount = 4;

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusNotValid = -1;
inline constexpr int kStatusUnknownVersion = -2;
inline constexpr int kStatusWrongSize = -3;
inline constexpr int kStatusNoExist = -4;
inline constexpr int kStatusNoMemory = -5;

/// The handle of the block operations: a view of the caller's bytes.
struct edid_s {
    uint8_t* raw = nullptr;  // first byte of the EDID (not owned)
    size_t num_blocks = 0;   // whole 128-byte blocks in the buffer

    void debug_fmt(common::DebugFormatter& f) const;
};

/// Zeroes `buf`, points the handle at it and writes a blank EDID 1.4 block 0.
/// `size` must be a non-zero multiple of 128.
int edid_init(edid_s* edid, uint8_t* buf, size_t size);
/// Points the handle at existing bytes after checking the header and the
/// checksum of block 0 (the version bytes are not examined).
int edid_load(edid_s* edid, uint8_t* buf, size_t size);
/// The checksum byte of a 128-byte block: makes the sum of its bytes a
/// multiple of 256.
uint8_t edid_checksum(const uint8_t* block);
/// A chromaticity coordinate as the 10-bit binary fraction EDID stores.
uint16_t edid_encode_chromaticity(double x);
int edid_set_chromaticity(edid_s* edid, double red_x, double red_y, double green_x, double green_y,
                          double blue_x, double blue_y, double white_x, double white_y);
/// With `digital` 1, marks the input as digital, 8 bits per colour,
/// DisplayPort; any other value changes nothing.
int edid_set_digital_input(edid_s* edid, int digital);
/// Screen size in centimetres from millimetres (integer division, 8 bits).
int edid_set_screen_size(edid_s* edid, uint16_t width_mm, uint16_t height_mm);
/// `letters` points at three upper-case letters A-Z; anything else is
/// refused with -1 and the block is left unchanged.
int edid_set_vendor_info(edid_s* edid, const char* letters, uint16_t product, uint32_t serial,
                         uint8_t week, uint16_t year);
/// Fills `letters` (three characters), product code, serial, week and the
/// full year.
int edid_get_vendor_info(const edid_s* edid, char* letters, uint16_t* product, uint32_t* serial,
                         uint8_t* week, uint16_t* year);
/// Writes a monitor-name descriptor (at most 13 characters of the
/// NUL-terminated `name`) into a slot that holds a dummy descriptor or an
/// earlier name; any other slot is left alone and -4 is returned.
int edid_set_monitor_name(edid_s* edid, unsigned slot, const char* name);
/// Copies the 13 name bytes of the first monitor-name descriptor into
/// `name`; -4 when there is none.
int edid_get_monitor_name(const edid_s* edid, char* name);
/// Writes a detailed timing into a slot that holds a dummy descriptor or a
/// timing (-4 otherwise). A pixel clock that the descriptor cannot carry
/// (below 10 kHz, 655360 kHz or more, or not a number) is refused with -1;
/// the block is then unchanged.
int edid_set_detailed_timing(edid_s* edid, unsigned slot, const DetailedTiming* timing);
/// Reads the detailed timing of a slot; an empty or out-of-range slot sets
/// `timing` to zeros and returns -4.
int edid_get_detailed_timing(const edid_s* edid, unsigned slot, DetailedTiming* timing);
/// The CVT reduced-blanking timing of a mode. Inputs it cannot compute a
/// timing for give an all-zero timing: no active pixels or lines, a refresh
/// rate that is not a finite positive number small enough to leave room for
/// the minimum vertical blanking, totals beyond 16 bits, or a pixel clock
/// beyond 32 bits of kilohertz.
DetailedTiming edid_cvt_reduced_blanking(uint16_t h_active, uint16_t v_active, uint16_t h_mm,
                                         uint16_t v_mm, double refresh);

}  // namespace edid
