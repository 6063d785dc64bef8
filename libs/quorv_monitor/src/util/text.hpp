#pragma once
// Text helpers of the display library: fixed-size Windows string fields.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/utf.hpp"

namespace quorv_monitor::util {

/// UTF-8 from UTF-16, or none when a surrogate is unpaired.
std::optional<std::string> utf16_strict(std::u16string_view text);

/// An ANSI field up to its NUL (the whole field when there is none),
/// converted lossily to UTF-8.
template <size_t N>
std::string ansi_field(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != '\0') {
        ++n;
    }
    return common::utf8_lossy(std::string_view(field, n));
}

/// A floating-point number as a debug form prints it: at least one decimal
/// (60.0, 59.94).
std::string float_text(double v);

}  // namespace quorv_monitor::util
