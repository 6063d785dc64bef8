#pragma once
// A 5 x 7 bitmap font: capital letters, digits, '_', '!', 'x' and space.

#include <array>
#include <optional>

namespace tava_imagemaker {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
/// Columns from one glyph's left edge to the next one's.
inline constexpr int kGlyphAdvance = kGlyphWidth + 1;

/// The glyph's rows from the top, '#' for a set pixel; none for a character
/// the font lacks.
std::optional<std::array<const char*, kGlyphHeight>> glyph(char c);

}  // namespace tava_imagemaker
