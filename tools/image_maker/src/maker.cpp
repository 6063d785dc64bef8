/*
 * Draws each embedded image and icon size onto an RGBA canvas, encodes it as a PNG and prints the
 * C++ source that embeds the results. make_resources walks the fixed tables kImages and kIconSizes
 * in order, picks draw_warning for the entry named WARNING, draw_panel for the other images and
 * draw_icon for each icon size, then hands each canvas to encode_png. generated_source turns that
 * list into one byte array per resource plus a table, both in list order. The drawers share
 * fill_rounded_rect, draw_text and draw_label, which all write through Canvas::set and so are
 * clipped at the canvas edges.
 */
#include "tava_imagemaker/maker.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "font.hpp"

namespace tava_imagemaker {

// Zero bytes mean every pixel starts as transparent black.
Canvas::Canvas(int width_, int height_)
    : width(width_), height(height_), rgba(static_cast<size_t>(width_) * height_ * 4, 0) {}

// Unlike set, this reads without a bounds check, so x and y must lie inside the canvas.
Rgba Canvas::at(int x, int y) const {
    const auto* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Out-of-range pixels are dropped without a word; text and shapes that overrun the canvas rely on
// this to be clipped.
void Canvas::set(int x, int y, Rgba colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    auto* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
}

namespace {

constexpr Rgba kWhite{255, 255, 255};
constexpr Rgba kInk{28, 28, 28};
constexpr Rgba kWarningYellow{255, 208, 0};

struct ImageLayout {
    std::string_view name;
    int width;
    int height;
    Rgba fill;
};

// The images the window shows, at the sizes it lays them out at. The warning
// is drawn as a triangle; every other one as a panel in its colour.
constexpr ImageLayout kImages[] = {
    {"WARNING", 512, 512, kWarningYellow},          {"TAVA_PLUG_OUT", 212, 107, {96, 108, 120}},
    {"LOADING_TAVA", 800, 376, {40, 90, 200}},      {"TAVA_HDMI", 266, 407, {0, 128, 128}},
    {"TAVA_USBC", 158, 376, {112, 64, 176}},        {"TAVA_HDMI_REV", 205, 250, {0, 96, 160}},
    {"TAVA_USBC_REV", 139, 250, {160, 64, 160}},    {"TAVA_HDMI_SUCCESS", 214, 250, {32, 150, 64}},
    {"TAVA_USBC_SUCCESS", 164, 250, {64, 176, 96}}, {"TAVA_ERROR_UPDATE", 250, 250, {200, 32, 40}},
};

constexpr std::string_view kIconGroup = "UPDATER";
constexpr int kIconSizes[] = {128, 64, 48, 32, 16};
constexpr Rgba kIconFill{24, 64, 150};

// Integer truncation, e.g. 200 * 3 / 5 = 120; alpha is kept.
Rgba darker(Rgba c) {
    return {static_cast<uint8_t>(c.r * 3 / 5), static_cast<uint8_t>(c.g * 3 / 5),
            static_cast<uint8_t>(c.b * 3 / 5), c.a};
}

// A rectangle [x0, x1) x [y0, y1) with corners rounded at `radius`, tested at
// pixel centres (in doubled coordinates, so the arithmetic stays integer).
void fill_rounded_rect(Canvas& canvas, int x0, int y0, int x1, int y1, int radius, Rgba colour) {
    // The radius is capped at half the shorter side and floored at 0, so the inset call in
    // draw_panel, which passes radius - border, can at worst give square corners.
    radius = std::max(0, std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2}));
    // A pixel centre x + 0.5 becomes 2x + 1 in doubled coordinates.
    const long r2 = 2L * radius;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const long px = 2L * x + 1;
            const long py = 2L * y + 1;
            long dx = 0;
            long dy = 0;
            // dx and dy are non-zero only in a corner band, where they measure the distance from
            // the corner circle's centre; in the middle bands they stay 0, so the straight edges
            // are filled to the rectangle's border.
            if (px < 2L * x0 + r2) {
                dx = 2L * x0 + r2 - px;
            } else if (px > 2L * x1 - r2) {
                dx = px - (2L * x1 - r2);
            }
            if (py < 2L * y0 + r2) {
                dy = 2L * y0 + r2 - py;
            } else if (py > 2L * y1 - r2) {
                dy = py - (2L * y1 - r2);
            }
            // E.g. x0 = y0 = 0 and radius 4 (r2 = 8): pixel (0,0) gives dx = dy = 7 and 98 > 64,
            // so it stays empty; pixel (1,1) gives 5 and 5, and 50 <= 64, so it is set.
            if (dx * dx + dy * dy <= r2 * r2) {
                canvas.set(x, y, colour);
            }
        }
    }
}

int text_width(std::string_view text, int scale) {
    // Each glyph advances 6 columns, and the last glyph's blank column is left off: "TAVA" at
    // scale 2 is (4 * 6 - 1) * 2 = 46 pixels wide.
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

// Writes `text` centred on cx, its top at y.
void draw_text(Canvas& canvas, std::string_view text, int cx, int y, int scale, Rgba colour) {
    const int left = cx - text_width(text, scale) / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        auto rows = glyph(text[i]);
        // Throws rather than skipping the character, so a name or size text with a character the
        // font lacks stops generation.
        if (!rows) {
            throw std::logic_error(fmt::format("the font has no glyph for '{}'", text[i]));
        }
        const int gx = left + static_cast<int>(i) * kGlyphAdvance * scale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int col = 0; col < kGlyphWidth; ++col) {
                if ((*rows)[row][col] != '#') {
                    continue;
                }
                // Each set font pixel becomes a scale x scale block.
                for (int sy = 0; sy < scale; ++sy) {
                    for (int sx = 0; sx < scale; ++sx) {
                        canvas.set(gx + col * scale + sx, y + row * scale + sy, colour);
                    }
                }
            }
        }
    }
}

// Lines of text, one glyph row apart.
struct Layout {
    std::vector<std::string_view> lines;
    int scale = 1;

    int height() const {
        const int n = static_cast<int>(lines.size());
        // Lines are 7 rows tall with 2 blank rows between them: two lines at scale 3 take (14 + 2)
        // * 3 = 48 pixels.
        return (n * kGlyphHeight + (n - 1) * 2) * scale;
    }
};

// The largest whole scale at which `lines` fit in max_width x max_height;
// at least 1 (a text too long for its image is clipped, not left out).
Layout fit(std::vector<std::string_view> lines, int max_width, int max_height) {
    // Starting at 1 keeps the division below away from zero when a line is empty.
    int widest = 1;
    for (auto line : lines) {
        widest = std::max(widest, text_width(line, 1));
    }
    Layout layout{std::move(lines), 1};
    const int by_width = max_width / widest;
    const int by_height = max_height / Layout{layout.lines, 1}.height();
    // When even scale 1 overflows the box, scale stays 1 and Canvas::set clips the text.
    layout.scale = std::max(1, std::min(by_width, by_height));
    return layout;
}

// The name and, below it at half the scale, "WIDTHxHEIGHT", the block
// centred in the box [x0, x1) x [y0, y1). A long name is broken at its
// underscores where that lets it be written larger.
void draw_label(Canvas& canvas, std::string_view name, int x0, int y0, int x1, int y1,
                Rgba colour) {
    const std::string size = fmt::format("{}x{}", canvas.width, canvas.height);
    const int box_width = x1 - x0;
    const int box_height = y1 - y0;
    // Up to 90% of the box width and 40% of its height is for the name; the single-line try gets
    // only half of that height, which leaves room for the size line.
    const int max_width = box_width * 9 / 10;
    const int max_height = box_height * 2 / 5;
    Layout layout = fit({name}, max_width, max_height / 2);
    std::vector<std::string_view> words;
    // Splits at every underscore, e.g. "TAVA_HDMI" into "TAVA" and "HDMI". A name with no
    // underscore gives one word, and the broken layout is not tried.
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find('_', start), name.size());
        words.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    if (words.size() > 1) {
        Layout broken = fit(words, max_width, max_height);
        // Only a strictly larger scale wins, so a tie keeps one line. For TAVA_ERROR_UPDATE in its
        // 238 x 238 inner box, one line fits at min(214 / 101, 47 / 7) = 2, while the three words
        // fit at min(214 / 35, 95 / 25) = 3, so the name is broken.
        if (broken.scale > layout.scale) {
            layout = std::move(broken);
        }
    }
    const int small = std::max(1, layout.scale / 2);
    // The size line sits half a small glyph height below the name.
    const int gap = kGlyphHeight * small / 2;
    const int block = layout.height() + gap + kGlyphHeight * small;
    int top = y0 + (box_height - block) / 2;
    const int cx = x0 + box_width / 2;
    for (auto line : layout.lines) {
        draw_text(canvas, line, cx, top, layout.scale, colour);
        // After the last line, top is 2 * scale past that line's bottom, because the pitch
        // includes the inter-line gap; the size line's position takes that gap back off before
        // adding its own.
        top += (kGlyphHeight + 2) * layout.scale;
    }
    draw_text(canvas, size, cx, top - 2 * layout.scale + gap, small, colour);
}

Canvas draw_panel(const ImageLayout& setup) {
    Canvas canvas(setup.width, setup.height);
    const int shortest = std::min(setup.width, setup.height);
    // The inner rectangle is inset by border and its radius shrinks by the same amount, so the
    // darker rim keeps an even width around the corners. E.g. 212 x 107 gives radius 13 and border
    // max(2, 2) = 2.
    const int radius = shortest / 8;
    const int border = std::max(2, shortest / 40);
    // The inner fill overwrites all but the rim, so the order of these two calls matters.
    fill_rounded_rect(canvas, 0, 0, setup.width, setup.height, radius, darker(setup.fill));
    fill_rounded_rect(canvas, border, border, setup.width - border, setup.height - border,
                      radius - border, setup.fill);
    draw_label(canvas, setup.name, border, border, setup.width - border, setup.height - border,
               kWhite);
    return canvas;
}

// A yellow warning triangle with a dark rim, a large "!" and the label
// below it, on a transparent ground.
Canvas draw_warning(const ImageLayout& setup) {
    Canvas canvas(setup.width, setup.height);
    const double w = setup.width;
    const double h = setup.height;
    const double margin = std::min(w, h) / 32;
    const double rim = std::max(2.0, std::min(w, h) / 40);
    const double vx[3] = {w / 2, margin, w - margin};
    const double vy[3] = {margin * 1.5, h - margin, h - margin};
    for (int y = 0; y < setup.height; ++y) {
        for (int x = 0; x < setup.width; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            double nearest = 1e9;
            for (int e = 0; e < 3; ++e) {
                const int f = (e + 1) % 3;
                const int g = (e + 2) % 3;
                const double ex = vx[f] - vx[e];
                const double ey = vy[f] - vy[e];
                // side is the sign of the third vertex relative to this edge; flipping by it makes
                // the distance positive inside the triangle whatever the winding.
                const double side = ex * (vy[g] - vy[e]) - ey * (vx[g] - vx[e]);
                const double cross = ex * (py - vy[e]) - ey * (px - vx[e]);
                const double distance = (side < 0 ? -cross : cross) / std::hypot(ex, ey);
                // nearest is the signed distance to the closest edge: positive inside, negative
                // outside.
                nearest = std::min(nearest, distance);
            }
            // Pixels deeper than rim get the fill and those within rim of an edge get the ink;
            // pixels outside the triangle stay transparent. At 512 x 512, margin is 16 and rim is
            // 12.8.
            if (nearest >= rim) {
                canvas.set(x, y, setup.fill);
            } else if (nearest >= 0) {
                canvas.set(x, y, kInk);
            }
        }
    }
    // At a height of 512: 153 / 7 = 21, so the "!" is 147 pixels tall with its top at 184.
    const int bang_scale = std::max(1, setup.height * 3 / 10 / kGlyphHeight);
    const int bang_top = setup.height * 36 / 100;
    draw_text(canvas, "!", setup.width / 2, bang_top, bang_scale, kInk);
    const int label_top = bang_top + kGlyphHeight * bang_scale;
    // The label box spans the middle 40% of the width, from below the "!" to just above the rim,
    // e.g. rows 331 to 484 at 512.
    draw_label(canvas, setup.name, setup.width * 3 / 10, label_top, setup.width * 7 / 10,
               setup.height - static_cast<int>(margin + rim), kInk);
    return canvas;
}

// The program's icon at one size: a rounded square with a "T".
Canvas draw_icon(int size) {
    Canvas canvas(size, size);
    const int border = std::max(1, size / 32);
    fill_rounded_rect(canvas, 0, 0, size, size, size / 5, darker(kIconFill));
    fill_rounded_rect(canvas, border, border, size - border, size - border, size / 5 - border,
                      kIconFill);
    // Evaluated left to right in integers: at 128, border 4 gives 120 * 6 / 10 / 7 = 10, so the
    // "T" is 70 pixels tall with its top at 29; at 16 the scale is 1.
    const int scale = std::max(1, (size - 2 * border) * 6 / 10 / kGlyphHeight);
    draw_text(canvas, "T", size / 2, (size - kGlyphHeight * scale) / 2, scale, kWhite);
    return canvas;
}

// PNG stores its integers big-endian.
void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void append_chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
    // The length counts only the data, not the type or the CRC.
    append_u32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data, the bytes appended since start, but not the length.
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    append_u32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> encode_png(const Canvas& canvas) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<uint8_t> header;
    append_u32(header, static_cast<uint32_t>(canvas.width));
    append_u32(header, static_cast<uint32_t>(canvas.height));
    // Bit depth 8, colour type 6 (RGBA), deflate, adaptive filtering,
    // no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    append_chunk(out, "IHDR", header);

    const size_t stride = static_cast<size_t>(canvas.width) * 4;
    std::vector<uint8_t> raw;
    // Each row costs one filter byte plus its pixels.
    raw.reserve((stride + 1) * canvas.height);
    for (int y = 0; y < canvas.height; ++y) {
        raw.push_back(0);  // filter type None
        const auto* row = canvas.rgba.data() + stride * y;
        raw.insert(raw.end(), row, row + stride);
    }
    // compressBound gives the worst-case size, so one compress2 call is enough; length then holds
    // the real size used by the resize below.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> compressed(length);
    if (compress2(compressed.data(), &length, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not compress the image");
    }
    compressed.resize(length);
    append_chunk(out, "IDAT", compressed);
    append_chunk(out, "IEND", {});
    return out;
}

// Images come first in kImages order, then icon sizes from largest to smallest; this order fixes
// the kResource numbers in the generated source.
std::vector<Resource> make_resources() {
    std::vector<Resource> out;
    for (const auto& setup : kImages) {
        Canvas pixels = setup.name == "WARNING" ? draw_warning(setup) : draw_panel(setup);
        auto png = encode_png(pixels);
        // Size 0 marks an image.
        out.push_back({"IMAGE", std::string(setup.name), 0, std::move(pixels), std::move(png)});
    }
    for (int size : kIconSizes) {
        Canvas pixels = draw_icon(size);
        auto png = encode_png(pixels);
        out.push_back({"ICON", std::string(kIconGroup), size, std::move(pixels), std::move(png)});
    }
    return out;
}

std::string generated_source(std::span<const Resource> resources) {
    std::string out =
        "// Generated by tava-imagemaker (tools/image_maker) while building; edit the\n"
        "// tool, not this file.\n"
        "\n"
        "#include <cstdint>\n"
        "\n"
        "#include \"tava_test_gui/win32/embedded_resources.hpp\"\n"
        "\n"
        "namespace tava_test_gui::win32 {\n"
        "\n"
        "namespace {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const auto& r = resources[i];
        // Arrays are named by their position in the list, so reordering resources renumbers them.
        // "{{" prints a literal brace.
        out += fmt::format("\n// {} {}, {} x {} pixels.\nconstexpr uint8_t kResource{}[] = {{",
                           r.type, r.name, r.pixels.width, r.pixels.height, i);
        for (size_t b = 0; b < r.png.size(); ++b) {
            // 16 bytes per line; every byte is followed by a comma, which C++ accepts after the
            // last element too.
            out += b % 16 == 0 ? "\n    " : " ";
            out += fmt::format("0x{:02x},", r.png[b]);
        }
        out += "\n};\n";
    }
    out += "\nconstexpr EmbeddedResource kResources[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const auto& r = resources[i];
        // Each table entry refers to its array by the same index i as in the loop above.
        out += fmt::format("    {{\"{}\", \"{}\", {}, kResource{}}},\n", r.type, r.name, r.size, i);
    }
    out +=
        "};\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "std::span<const EmbeddedResource> embedded_resources() { return kResources; }\n"
        "\n"
        "}  // namespace tava_test_gui::win32\n";
    return out;
}

}  // namespace tava_imagemaker
