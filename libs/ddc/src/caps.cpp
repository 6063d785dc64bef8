/*
 * Turns a DDC/CI capability string into a map from VCP code to the value bytes listed for it, plus
 * the MCCS version when the string gives one. Capabilities::parse walks the top level as a series
 * of keyword(body) groups and finds each body's end by counting parenthesis depth, so it never
 * recurses. Only the bodies of vcp and mccs_ver groups go on to parse_vcp and parse_version. Those
 * helpers read through their own Cursor whose base is the body's offset, so every error names a
 * position in the whole string. The first error stops the parse and comes back as a
 * DdcError::other starting with "Invalid capability string".
 */
#include "ddc/caps.hpp"

#include <fmt/format.h>

namespace ddc {

namespace {

// Only space, tab, CR and LF count as whitespace. Other control bytes are errors wherever they
// reach a parser, but inside skipped group bodies they pass unchecked.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Precondition: c has passed is_hex. Any other character falls through to the last branch and
// gives a meaningless value.
uint8_t hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint8_t>(c - 'a' + 10);
    }
    return static_cast<uint8_t>(c - 'A' + 10);
}

bool is_keyword_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Only a is lowercased and b is compared as it stands, so b must be an all-lowercase literal. For
// example, ("VCP", "vcp") matches, while ("vcp", "VCP") would not.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

/// A printable form of one character for error texts.
std::string shown(char c) {
    // Widening to unsigned first means bytes from 0x80 up print as 0x80..0xff instead of as
    // negative chars.
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
        return fmt::format("'{}'", c);
    }
    return fmt::format("byte 0x{:02x}", u);
}

// offset is a position in the whole capability string, not in a group body.
DdcError invalid(std::string_view what, size_t offset) {
    return DdcError::other(fmt::format("Invalid capability string: {} at offset {}", what, offset));
}

/// Reads a text of `text` from `pos` on; every position it reports is an
/// offset into the whole capability string (`base` + local position).
class Cursor {
public:
    // base is the offset of text's first character within the whole string; the top-level cursor
    // uses 0.
    Cursor(std::string_view text, size_t base) : text_(text), base_(base) {}

    bool at_end() const { return pos_ >= text_.size(); }
    // Precondition: not at_end().
    char peek() const { return text_[pos_]; }
    size_t offset() const { return base_ + pos_; }
    size_t pos() const { return pos_; }
    void advance(size_t n = 1) { pos_ += n; }
    void skip_space() {
        while (!at_end() && is_space(peek())) {
            ++pos_;
        }
    }
    // from and to are local positions with from <= to.
    std::string_view slice(size_t from, size_t to) const { return text_.substr(from, to - from); }

    /// A run of hexadecimal digits as bytes, two digits each.
    [[nodiscard]] std::expected<std::vector<uint8_t>, DdcError> hex_run() {
        // Stops at the first non-hex character and leaves the cursor on it, so an empty run gives
        // an empty vector. Two digits make one byte, so "021012" gives 02, 10, 12. An odd count is
        // reported at the run's start.
        size_t start = pos_;
        while (!at_end() && is_hex(peek())) {
            ++pos_;
        }
        size_t n = pos_ - start;
        if (n % 2 != 0) {
            return std::unexpected(invalid("odd number of hexadecimal digits", base_ + start));
        }
        std::vector<uint8_t> bytes;
        for (size_t i = start; i < pos_; i += 2) {
            bytes.push_back(
                static_cast<uint8_t>(hex_value(text_[i]) << 4 | hex_value(text_[i + 1])));
        }
        return bytes;
    }

private:
    std::string_view text_;
    size_t base_;
    size_t pos_ = 0;
};

/// The `vcp` group's contents: codes in hexadecimal, each optionally
/// followed by its values in parentheses.
[[nodiscard]] std::expected<void, DdcError> parse_vcp(
    std::string_view body, size_t base, std::map<uint8_t, std::vector<uint8_t>>& out) {
    Cursor c(body, base);
    // The code that may still take a value list. After a run of several codes it is the run's last
    // byte, so in "1014(01)" the list belongs to 0x14.
    std::optional<uint8_t> last;
    while (true) {
        c.skip_space();
        if (c.at_end()) {
            return {};
        }
        char ch = c.peek();
        if (is_hex(ch)) {
            auto codes = c.hex_run();
            if (!codes) {
                return std::unexpected(codes.error());
            }
            for (uint8_t code : *codes) {
                // try_emplace leaves an existing entry alone. A code that appears again, in this
                // group or in a later vcp group, keeps the values it already has.
                out.try_emplace(code);
                last = code;
            }
        } else if (ch == '(') {
            if (!last) {
                return std::unexpected(invalid("value list without a VCP code", c.offset()));
            }
            // operator[] makes the entry if needed. An empty list "()" leaves the code with an
            // empty vector.
            auto& values = out[*last];
            last.reset();  // one value list per code
            c.advance();
            while (true) {
                c.skip_space();
                if (c.at_end()) {
                    // Cannot happen for a balanced group; kept as a guard.
                    return std::unexpected(invalid("unbalanced parentheses", c.offset()));
                }
                char v = c.peek();
                if (v == ')') {
                    c.advance();
                    break;
                }
                if (!is_hex(v)) {
                    return std::unexpected(
                        invalid("unexpected " + shown(v) + " in a value list", c.offset()));
                }
                auto bytes = c.hex_run();
                if (!bytes) {
                    return std::unexpected(bytes.error());
                }
                values.insert(values.end(), bytes->begin(), bytes->end());
            }
        } else {
            return std::unexpected(invalid("unexpected " + shown(ch) + " in vcp", c.offset()));
        }
    }
}

/// The `mccs_ver` group's contents: "major.minor" in decimal.
[[nodiscard]] std::expected<MccsVersion, DdcError> parse_version(std::string_view body,
                                                                 size_t base) {
    Cursor c(body, base);
    // Reads decimal digits and fails as soon as the value passes 255. "256" is refused at its
    // third digit, so the unsigned value can never overflow, and having no digits also fails.
    auto number = [&]() -> std::optional<uint8_t> {
        unsigned value = 0;
        size_t digits = 0;
        while (!c.at_end() && c.peek() >= '0' && c.peek() <= '9') {
            value = value * 10 + static_cast<unsigned>(c.peek() - '0');
            if (value > 255) {
                return std::nullopt;
            }
            c.advance();
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        return static_cast<uint8_t>(value);
    };
    c.skip_space();
    auto major = number();
    // Whitespace is allowed only before the major number and after the minor one, not around the
    // dot. "2 .1" fails here.
    if (!major || c.at_end() || c.peek() != '.') {
        // Both version errors point at the start of the body, not at the character that failed.
        return std::unexpected(invalid("bad mccs_ver", base));
    }
    c.advance();
    auto minor = number();
    c.skip_space();
    if (!minor || !c.at_end()) {
        return std::unexpected(invalid("bad mccs_ver", base));
    }
    return MccsVersion{*major, *minor};
}

template <class M>
struct DebugMap {
    const M& map;
    void debug_fmt(common::DebugFormatter& f) const { f.debug_map().entries(map).finish(); }
};

}  // namespace

// Errors come out in text order, and a later group is not looked at until every earlier group has
// been parsed without error.
std::expected<Capabilities, DdcError> Capabilities::parse(std::string_view text) {
    Capabilities caps;
    Cursor c(text, 0);
    c.skip_space();
    if (c.at_end()) {
        return std::unexpected(DdcError::other("Invalid capability string: empty"));
    }
    // The outer parentheses are optional. With them, a ')' must end the string; without them, the
    // end of text ends it.
    bool outer = c.peek() == '(';
    if (outer) {
        c.advance();
    }
    while (true) {
        c.skip_space();
        if (c.at_end()) {
            if (outer) {
                return std::unexpected(invalid("missing closing parenthesis", c.offset()));
            }
            break;
        }
        // A ')' where a keyword should start either closes the outer parenthesis or, when there is
        // none, is stray.
        if (c.peek() == ')') {
            if (!outer) {
                return std::unexpected(invalid("unbalanced parentheses", c.offset()));
            }
            c.advance();
            c.skip_space();
            if (!c.at_end()) {
                return std::unexpected(
                    invalid("unexpected " + shown(c.peek()) + " after the end", c.offset()));
            }
            break;
        }
        // A group: keyword, then its contents in balanced parentheses.
        size_t key_start = c.pos();
        // Keywords are runs of letters, digits and '_'.
        while (!c.at_end() && is_keyword_char(c.peek())) {
            c.advance();
        }
        std::string_view keyword = c.slice(key_start, c.pos());
        if (keyword.empty()) {
            // The cursor cannot be at the end here, because the loop has already stopped on end of
            // text, so peek() is valid.
            return std::unexpected(invalid("unexpected " + shown(c.peek()), c.offset()));
        }
        c.skip_space();
        if (c.at_end() || c.peek() != '(') {
            return std::unexpected(invalid("group without contents", c.offset()));
        }
        c.advance();
        size_t body_start = c.pos();
        // Nested parentheses in any body are skipped by depth, so text groups such as model(A (rev
        // 2)) are accepted without being understood.
        size_t depth = 1;
        while (!c.at_end()) {
            char ch = c.peek();
            if (ch == '(') {
                ++depth;
            } else if (ch == ')' && --depth == 0) {
                break;
            }
            c.advance();
        }
        if (depth != 0) {
            // The error names the offset of the group's own opening parenthesis.
            return std::unexpected(invalid("unbalanced parentheses", body_start - 1));
        }
        std::string_view body = c.slice(body_start, c.pos());
        c.advance();  // the closing parenthesis
        // Every other keyword's body is dropped once it has been found balanced. Repeated vcp
        // groups add into vcp_, and with repeated mccs_ver groups the last one wins.
        if (equals_ignore_case(keyword, "vcp")) {
            if (auto ok = parse_vcp(body, body_start, caps.vcp_); !ok) {
                return std::unexpected(ok.error());
            }
        } else if (equals_ignore_case(keyword, "mccs_ver")) {
            auto version = parse_version(body, body_start);
            if (!version) {
                return std::unexpected(version.error());
            }
            caps.version_ = *version;
        }
    }
    return caps;
}

void Capabilities::debug_fmt(common::DebugFormatter& f) const {
    f.debug_struct("Capabilities")
        .field("vcp_features", DebugMap<decltype(vcp_)>{vcp_})
        .field("mccs_version", version_)
        .finish();
}

}  // namespace ddc
