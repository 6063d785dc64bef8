/*
 * Converts text between UTF-8, UTF-16 and filesystem paths, validating it along the way. Every
 * UTF-8 reader goes through decode_one, which either yields one code point or reports how many
 * bytes form the ill-formed run to skip. The lossy converters and the validators differ only in
 * what they do on failure: replace the run, stop, or (for paths) keep each bad byte as a lone low
 * surrogate. read_growing_utf16 is separate: it retries a caller's fill callback with a doubling
 * buffer until the result fits.
 */
#include "common/utf.hpp"

#include <algorithm>

namespace common {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}  // namespace

// The branch picks the sequence length from the code point's magnitude, and the high bits of the
// lead byte mark that length. For example, 0xE9 gives 0xC3 0xA9. Surrogate values are encoded as
// they are, with no check.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Decodes one code point at s[i]. On success returns its length and sets cp;
// on failure returns 0 and sets `consumed` to the length of the maximal
// ill-formed subsequence (at least 1), as the Unicode standard recommends.
size_t decode_one(std::string_view s, size_t i, char32_t& cp, size_t& consumed) {
    auto b0 = static_cast<unsigned char>(s[i]);
    consumed = 1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    // The lo/hi bounds narrow only the second byte; the loop widens them back to 0x80..0xBF after
    // it.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        // 0xE0 with a second byte below 0xA0 would be an overlong form of a value under 0x800.
        if (b0 == 0xE0)
            lo = 0xA0;
        // 0xED with a second byte above 0x9F would encode the surrogates 0xD800..0xDFFF.
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        // 0xF0 below 0x90 is overlong, and 0xF4 above 0x8F would exceed 0x10FFFF.
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // Lead bytes 0x80..0xC1 and 0xF5..0xFF never start a sequence, so they fail with consumed
        // 1.
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            return 0;
        }
        auto b = static_cast<unsigned char>(s[i + k]);
        if (b < lo || b > hi) {
            return 0;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        // consumed counts only bytes accepted so far. For E2 82 41, the 0x41 fails at k=2 and
        // consumed is 2, so E2 82 becomes one error and decoding resumes at 0x41.
        consumed = k + 1;
    }
    return len;
}
}  // namespace

// Well-formed sequences are copied byte for byte, and each maximal ill-formed run becomes one
// kReplacement. The reserve is only a hint, because a one-byte error grows to three bytes.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        size_t consumed;
        size_t len = decode_one(bytes, i, cp, consumed);
        if (len == 0) {
            out += kReplacement;
            i += consumed;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string utf8_lossy(std::span<const uint8_t> bytes) {
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Stops at the first ill-formed run; empty input is valid.
bool is_valid_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        size_t consumed;
        size_t len = decode_one(bytes, i, cp, consumed);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

namespace {
// Expects cp up to 0x10FFFF. For example, 0x1F600 minus 0x10000 is 0xF600, which splits into
// 0xD83D and 0xDE00.
void append_utf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}
}  // namespace

// Each UTF-8 byte yields at most one UTF-16 unit: four bytes give two units and an error gives
// one. So the reserve is an upper bound.
std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        size_t consumed;
        size_t len = decode_one(utf8, i, cp, consumed);
        if (len == 0) {
            cp = 0xFFFD;
            len = consumed;
        }
        i += len;
        append_utf16(out, cp);
    }
    return out;
}

// A high surrogate followed by a low one is combined, so D83D DE00 gives 0x10000 + 0xF400 + 0x200
// = 0x1F600. Any other surrogate becomes 0xFFFD.
std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

// Reads up to the first zero unit, or the whole field if it has none.
std::string utf16z_to_utf8(std::span<const char16_t> field) {
    size_t n = 0;
    while (n < field.size() && field[n] != 0) {
        ++n;
    }
    return utf16_to_utf8(std::u16string_view(field.data(), n));
}

bool is_valid_utf16(std::u16string_view utf16) {
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// fill returns the number of units it wrote; 0 means failure. A result of at least the buffer's
// size is taken as possibly truncated, so the buffer doubles, capped at max_units. With
// first_units 4 and max_units 10, the sizes tried are 4, 8 and 10, then nullopt if 10 still fills.
std::optional<std::u16string> read_growing_utf16(
    const std::function<uint32_t(char16_t* buffer, uint32_t size)>& fill, size_t first_units,
    size_t max_units) {
    // A first size of 0 becomes 1, so doubling can grow it.
    std::u16string buf(std::max<size_t>(first_units, 1), u'\0');
    for (;;) {
        auto size = static_cast<uint32_t>(buf.size());
        uint32_t n = fill(buf.data(), size);
        if (n == 0) {
            return std::nullopt;
        }
        if (n < size) {
            buf.resize(n);
            return buf;
        }
        if (buf.size() >= max_units) {
            return std::nullopt;
        }
        buf.resize(std::min(buf.size() * 2, max_units));
    }
}

// The bytes are reinterpreted as char8_t without validation.
std::filesystem::path utf8_to_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Well-formed UTF-8 is converted as usual. Each byte of an ill-formed run maps to 0xDC00 plus the
// byte, which gives a lone low surrogate in 0xDC80..0xDCFF, so such names stay distinct from each
// other.
std::u16string path_to_utf16(const std::filesystem::path& path) {
    const std::string name = path_to_utf8(path);
    std::u16string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t cp;
        size_t consumed;
        const size_t len = decode_one(name, i, cp, consumed);
        if (len != 0) {
            append_utf16(out, cp);
            i += len;
            continue;
        }
        // Every byte of an ill-formed sequence is 0x80 or above.
        for (size_t end = i + consumed; i < end; ++i) {
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(name[i]));
        }
    }
    return out;
}

}  // namespace common
