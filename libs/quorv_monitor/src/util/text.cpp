/*
 * Checks UTF-16 surrogate pairing before converting to UTF-8, and formats doubles so that whole
 * numbers still read as floats.
 */
#include "util/text.hpp"

#include <fmt/format.h>

namespace quorv_monitor::util {

std::optional<std::string> utf16_strict(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it: D83D DE00 passes, while D83D at the
            // end or before 0041 gives none.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return common::utf16_to_utf8(text);
}

std::string float_text(double v) {
    std::string s = fmt::format("{}", v);
    // Appends ".0" only when there is no point, no exponent and no 'n' (as in inf or nan), so 60
    // becomes 60.0.
    if (s.find_first_of(".eEn") == std::string::npos) {
        s += ".0";
    }
    return s;
}

}  // namespace quorv_monitor::util
