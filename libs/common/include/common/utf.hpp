#pragma once
// UTF-8 and UTF-16 conversions. Every conversion is lossy in the same way:
// what cannot be decoded becomes U+FFFD, so the result is always valid.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

/// Valid UTF-8 from arbitrary bytes: each maximal ill-formed subsequence
/// becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::span<const uint8_t> bytes);
/// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
/// Appends the code point `cp` (no surrogate, at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t cp);

std::u16string utf8_to_utf16(std::string_view utf8);
/// Lone surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view utf16);
/// Stops at the first NUL, as a Windows wide string in a fixed-size field.
std::string utf16z_to_utf8(std::span<const char16_t> field);
/// True when `utf16` holds no lone surrogate.
bool is_valid_utf16(std::u16string_view utf16);

/// A path from UTF-8 text, the same on every platform.
std::filesystem::path utf8_to_path(std::string_view utf8);
/// A path's text as UTF-8, as the path holds it (not checked: a name on a
/// POSIX file system may hold any bytes).
std::string path_to_utf8(const std::filesystem::path& path);
/// A path as the platform seam's file calls take it, in UTF-16. A name on a
/// POSIX file system may hold bytes that are no UTF-8: each of those becomes
/// the lone surrogate U+DC80 + byte, which no UTF-8 text gives, so nothing
/// is lost and the simulated backend finds the very name again.
std::u16string path_to_utf16(const std::filesystem::path& path);

/// Text that a call writes into the caller's buffer the way Windows' path
/// calls do: `fill(buffer, size)` returns the units written without the NUL,
/// `size` when the text was cut to fit, or 0 on failure. Asks again with a
/// buffer twice as large while the text is cut. None on failure, or when
/// the text does not fit in `max_units` (Windows' longest path).
std::optional<std::u16string> read_growing_utf16(
    const std::function<uint32_t(char16_t* buffer, uint32_t size)>& fill, size_t first_units = 260,
    size_t max_units = 32768);

}  // namespace common
