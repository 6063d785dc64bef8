/*
 * Renders values as debug text: strings quoted with escapes, floats with fixed rules for form and
 * exponent, 128-bit unsigned integers in decimal, and durations scaled to one unit. The functions
 * do not depend on one another. Quoting checks each multibyte run with a local UTF-8 length
 * helper, and both float entry points share one template.
 */
#include "common/debug.hpp"

#include <fmt/format.h>

#include <cmath>

namespace common {

namespace {
// Length of the UTF-8 sequence starting at s[i] when it is well formed, else 0.
size_t utf8_sequence_length(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. A continuation byte or 11111xxx gives 0. For example, 0xE2 >> 4 is 0xE, so
    // the length is 3.
    size_t len = b < 0x80           ? 1
                 : (b >> 5) == 0x6  ? 2
                 : (b >> 4) == 0xE  ? 3
                 : (b >> 3) == 0x1E ? 4
                                    : 0;
    // A sequence cut short by the end of the string is rejected, so a lone lead byte at the end is
    // treated as invalid.
    if (len == 0 || i + len > s.size()) {
        return 0;
    }
    // Every byte after the lead must have 10 as its top two bits.
    for (size_t k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return len;
}
}  // namespace

std::string debug_quote(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                ++i;
                continue;
            case '\\':
                out += "\\\\";
                ++i;
                continue;
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            case '\0':
                out += "\\0";
                ++i;
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", c);
            ++i;
            continue;
        }
        size_t len = utf8_sequence_length(s, i);
        // Only the first byte is replaced, so decoding picks up again at the next byte.
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
            ++i;
            continue;
        }
        out.append(s.substr(i, len));
        i += len;
    }
    out += '"';
    return out;
}

namespace {

template <class Float>
std::string float_text(Float v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    const Float a = std::fabs(v);
    // The "{}" format gives the shortest text that reads back as the same value.
    std::string s = fmt::format("{}", v);
    // Zero is kept out of exponent form, so 0 becomes "0.0".
    if (a != 0 && (a >= Float(1e16) || a < Float(1e-4))) {
        // Exponent form, as `1e20` or `1.5e-7`: the shortest mantissa that
        // round-trips and a plain exponent.
        auto e = s.find('e');
        if (e == std::string::npos) {
            return s;
        }
        // stoi drops a '+' sign and leading zeros from the exponent: "1e+20" becomes "1e20" and
        // "1.5e-07" becomes "1.5e-7".
        return s.substr(0, e) + "e" + std::to_string(std::stoi(s.substr(e + 1)));
    }
    // Integral values get ".0", so 3 becomes "3.0".
    if (s.find_first_of(".e") == std::string::npos) {
        s += ".0";
    }
    return s;
}

}  // namespace

std::string debug_float(double v) {
    return float_text(v);
}

std::string debug_f32(float v) {
    return float_text(v);
}

std::string debug_u128(unsigned __int128 v) {
    // The loop below would produce nothing for zero.
    if (v == 0) {
        return "0";
    }
    std::string s;
    while (v != 0) {
        // Digits come out lowest first and are prepended; 120 builds "0", then "20", then "120".
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return s;
}

namespace {
// Integer part, then the fraction without trailing zeros, then the unit.
std::string decimal(uint64_t integer, uint64_t frac, uint64_t divisor, std::string_view unit) {
    std::string s = std::to_string(integer);
    if (frac != 0) {
        s += '.';
        // Each pass emits one fraction digit and keeps inner zeros. For 1 s and 5,000,000 ns with
        // a divisor of 1e9, the digits are '0', '0' and '5', giving "1.005s".
        while (frac != 0) {
            divisor /= 10;
            s += static_cast<char>('0' + frac / divisor);
            frac %= divisor;
        }
    }
    s += unit;
    return s;
}
}  // namespace

std::string debug_duration(std::chrono::nanoseconds d) {
    // Negative durations are clamped to 0 and print as "0ns".
    auto ns = static_cast<uint64_t>(d.count() < 0 ? 0 : d.count());
    // The largest unit whose whole part is at least 1 is used; 1,500,000 ns gives "1.5ms".
    if (ns >= 1'000'000'000) {
        return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 1'000'000'000, "s");
    }
    if (ns >= 1'000'000) {
        return decimal(ns / 1'000'000, ns % 1'000'000, 1'000'000, "ms");
    }
    if (ns >= 1'000) {
        return decimal(ns / 1'000, ns % 1'000, 1'000, "\xC2\xB5s");
    }
    return decimal(ns, 0, 1, "ns");
}

}  // namespace common
