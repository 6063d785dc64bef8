#pragma once
// Draws the placeholder images and icons that the program embeds, encodes
// them as PNG files, and writes the C++ source that embeds them.
//
// Each image is drawn at the exact pixel size the window lays it out at: a
// rounded panel in a colour of its own (green for the success images, red
// for the error one, a yellow triangle with "!" for the warning) with the
// image's name and size written on it in a small bitmap font, so a person
// looking at a screen sees which image stands where. No colour comes near
// the orange the screens themselves use, so tests that count orange pixels
// on a screen count none of the images'. Drawing is plain integer arithmetic
// with no smoothing: the same bytes come out on every run.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tava_imagemaker {

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

/// Pixels in rows from the top, 4 bytes (R, G, B, A) each; starts fully
/// transparent.
struct Canvas {
    Canvas(int width, int height);

    int width;
    int height;
    std::vector<uint8_t> rgba;

    Rgba at(int x, int y) const;
    void set(int x, int y, Rgba colour);
};

/// An image of type "IMAGE" (looked up by name) or one size of the icon
/// group of type "ICON" named `name` (`size` is its width and height; 0 for
/// images).
struct Resource {
    std::string type;
    std::string name;
    int size = 0;
    Canvas pixels;
    std::vector<uint8_t> png;
};

/// Every image and every icon size the program embeds, drawn and encoded,
/// in a fixed order.
std::vector<Resource> make_resources();

/// An 8-bit RGBA PNG (colour type 6, no interlace, every row unfiltered,
/// IDAT compressed by zlib at its highest level).
std::vector<uint8_t> encode_png(const Canvas& canvas);

/// The C++ source that defines `tava_test_gui::win32::embedded_resources()`
/// over the PNG bytes of `resources`.
std::string generated_source(std::span<const Resource> resources);

}  // namespace tava_imagemaker
