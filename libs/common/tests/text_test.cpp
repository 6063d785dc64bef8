/*
 * Tests the common text helpers: hex encoding and decoding, UTF-8 and UTF-16 validation and
 * conversion, path conversion, the growing-buffer UTF-16 read, and the display and debug forms of
 * IoError. Most tests walk a table of cases so that a failure names its case. The PathCall functor
 * stands in for a system call that truncates into a caller's buffer, so read_growing_utf16 can be
 * checked without Windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/hex.hpp"
#include "common/utf.hpp"

namespace {

// Decoding accepts mixed case, refuses an odd digit count ("abc") or a non-hex digit ("zz"), and
// turns the empty string into an empty vector rather than a failure.
TEST(Hex, EncodeDecode) {
    std::vector<uint8_t> b{0x00, 0xAB, 0x7F};
    EXPECT_EQ(common::to_hex(b), "00ab7f");
    EXPECT_EQ(common::to_hex_upper(b), "00AB7F");
    EXPECT_EQ(common::from_hex("00aB7f"), b);
    EXPECT_FALSE(common::from_hex("abc"));
    EXPECT_FALSE(common::from_hex("zz"));
    EXPECT_EQ(common::from_hex("")->size(), 0u);
}

// The optional width counts the "0x" too: 42 at width 10 gives "0x" and eight digits, "0000002a".
// Without it there is no padding, so 0xa stays "0xa".
TEST(Hex, Prefixed) {
    EXPECT_EQ(common::hex_prefixed(0xe5), "0xe5");
    EXPECT_EQ(common::hex_prefixed(0xa), "0xa");
    EXPECT_EQ(common::hex_prefixed(42, 10), "0x0000002a");
    EXPECT_EQ(common::hex_prefixed(0, 18), "0x0000000000000000");
    EXPECT_EQ(common::hex_prefixed(static_cast<unsigned __int128>(1) << 100, 34),
              "0x00000010000000000000000000000000");
}

// A truncated but otherwise valid prefix (E2 82) is one replacement. ED A0 starts a surrogate, so
// each of its three bytes is replaced; C0 can never begin a sequence, so C0 AF gives two.
TEST(Utf, LossyDecodingReplacesEachIllFormedSubsequence) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated sequence: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    // Lossy output must itself be valid, and the input counts as valid exactly when decoding left
    // it unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(common::utf8_lossy(c.in), c.out) << c.in;
        EXPECT_TRUE(common::is_valid_utf8(common::utf8_lossy(c.in)));
        EXPECT_EQ(common::is_valid_utf8(c.in), c.in == c.out);
    }
}

// A high surrogate with nothing after it, a lone low one, and a high one followed by a
// non-surrogate are each refused.
TEST(Utf, Utf16Validity) {
    EXPECT_TRUE(common::is_valid_utf16(u""));
    EXPECT_TRUE(common::is_valid_utf16(u"plain \U0001F600 pair"));
    EXPECT_FALSE(common::is_valid_utf16(std::u16string(1, char16_t(0xD800))));
    EXPECT_FALSE(common::is_valid_utf16(std::u16string{u'a', char16_t(0xDC00), u'b'}));
    EXPECT_FALSE(common::is_valid_utf16(std::u16string{char16_t(0xDBFF), u'x'}));
}

// A fill that behaves like GetModuleFileNameW over `text`, counting calls.
struct PathCall {
    std::u16string text;
    bool fails = false;
    int calls = 0;
    // When the text needs `size` units or more, it copies `size - 1` units plus a NUL and returns
    // `size` itself, so the caller can tell that it was cut. Otherwise it returns the length
    // without the NUL. Text of 260 units in a 260-unit buffer therefore returns 260.
    uint32_t operator()(char16_t* buffer, uint32_t size) {
        ++calls;
        if (fails) {
            return 0;
        }
        size_t n = std::min<size_t>(text.size(), size - 1);
        std::copy_n(text.begin(), n, buffer);
        buffer[n] = u'\0';
        return text.size() < size ? static_cast<uint32_t>(text.size()) : size;
    }
};

// The call counts match a buffer that starts at 260 units and doubles up to 32768. Text of 1000
// units is tried at 260, 520 and 1040, so three calls; at the cap, 32767 units fit with the NUL
// and 32768 do not.
TEST(Utf, GrowingBufferReadsTheWholeTextOrNothing) {
    struct Case {
        size_t length;
        bool fails;
        std::optional<size_t> result_length;
        int calls;
    };
    const Case cases[] = {
        {10, false, 10, 1},
        {259, false, 259, 1},  // fills 259 of 260 units with the NUL: fits
        {260, false, 260, 2},  // cut at the first size: asks again
        {1000, false, 1000, 3},
        {32767, false, 32767, 8},
        {32768, false, std::nullopt, 8},  // longer than any path: gives up
        {10, true, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        PathCall call{std::u16string(c.length, u'p'), c.fails};
        // std::ref lets the helper call this very object, so `calls` counts every call rather than
        // those made on a copy.
        auto r = common::read_growing_utf16(std::ref(call));
        EXPECT_EQ(r.has_value(), c.result_length.has_value()) << c.length;
        if (r && c.result_length) {
            EXPECT_EQ(r->size(), *c.result_length);
            EXPECT_EQ(*r, call.text);
        }
        EXPECT_EQ(call.calls, c.calls) << c.length;
    }
}

// "Tava " has five units, é one, the space one and the emoji a surrogate pair of two: nine in all.
// A lone surrogate becomes U+FFFD, and the fixed array is read only up to its first NUL.
TEST(Utf, Utf16RoundTripAndLoneSurrogates) {
    std::string s = "Tava \xC3\xA9 \xF0\x9F\x98\x80";
    auto w = common::utf8_to_utf16(s);
    EXPECT_EQ(w.size(), 9u);  // the emoji takes a surrogate pair
    EXPECT_EQ(common::utf16_to_utf8(w), s);
    std::u16string lone = {u'a', 0xD800, u'b'};
    EXPECT_EQ(common::utf16_to_utf8(lone),
              "a\xEF\xBF\xBD"
              "b");
    char16_t field[8] = {u'D', u'e', u'l', u'l', 0, u'x', u'y', u'z'};
    EXPECT_EQ(common::utf16z_to_utf8(field), "Dell");
}

// Bytes that are no UTF-8 must also survive both directions unchanged.
TEST(Utf, PathsAndUtf8TextRoundTripByteForByte) {
    // Names as a POSIX file system may hold them: any bytes but '/' and NUL.
    for (const std::string text :
         {"reports/2026-12-13", "Tava \xC3\xA9 \xF0\x9F\x98\x80.log", "bad \xFF\xC3 name", ""}) {
        const std::filesystem::path path = common::utf8_to_path(text);
        EXPECT_TRUE(path.u8string() == std::u8string(text.begin(), text.end())) << text;
        EXPECT_EQ(common::path_to_utf8(path), text);
    }
    // A '/' in the text still separates path components.
    EXPECT_EQ(common::utf8_to_path("a/b").filename(), std::filesystem::path("b"));
}

// The UTF-16 a path takes to the seam's file calls keeps every byte: a byte
// that is no UTF-8 becomes the lone surrogate U+DC80 + byte, which no UTF-8
// text gives, so two names never meet in one UTF-16 name.
TEST(Utf, PathsBecomeUtf16KeepingBytesThatAreNoUtf8) {
    struct Case {
        std::string name;
        std::u16string wide;
    };
    // In C3 A9 A9 the first two bytes make é, and the stray continuation byte A9 alone becomes
    // U+DCA9.
    const Case cases[] = {
        {"a/b.log", u"a/b.log"},
        {"Tava \xC3\xA9 \xF0\x9F\x98\x80", u"Tava \u00E9 \U0001F600"},
        {"bad \xFF name", u"bad \xDCFF name"},
        {"cut \xC3", u"cut \xDCC3"},
        {"\xC3\xA9\xA9", u"\u00E9\xDCA9"},
        // A surrogate written in UTF-8 is no UTF-8: its bytes are escaped,
        // never read as the surrogate it spells.
        {"\xED\xB3\xBF", u"\xDCED\xDCB3\xDCBF"},
        {"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::path_to_utf16(common::utf8_to_path(c.name)), c.wide) << c.name;
    }
}

// Each pair sits at a boundary: the last one-byte, first and last two-byte, first three-byte and
// first four-byte code points, plus the highest code point.
TEST(Utf, EachCodePointTakesTheBytesOfItsRange) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [cp, want] : cases) {
        // The text starts as "x" to show that append_utf8 adds to the string rather than replacing
        // it.
        std::string out = "x";
        common::append_utf8(out, cp);
        EXPECT_EQ(out, "x" + want) << static_cast<uint32_t>(cp);
    }
}

}  // namespace

#include "common/io_error.hpp"

namespace {

// The display form is the bare text or the system text with "(os error N)". The debug forms name
// the variant: Custom, Os or Kind.
TEST(IoError, DisplayAndDebugForms) {
    auto eof =
        common::IoError::custom(common::IoErrorKind::UnexpectedEof, "failed to fill whole buffer");
    EXPECT_EQ(eof.message(), "failed to fill whole buffer");
    EXPECT_EQ(common::debug_string(eof),
              "Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" }");
    auto os = common::IoError::from_os(6);
    EXPECT_EQ(os.message(), "The handle is invalid. (os error 6)");
    EXPECT_EQ(common::debug_string(os),
              "Os { code: 6, kind: Uncategorized, message: \"The handle is invalid.\" }");
    // A code of 2^31 or more is shown as its signed 32-bit value, so 0xC01E0582 appears as
    // -1071774334.
    EXPECT_EQ(common::IoError::from_os(0xC01E0582).message().substr(0, 8), "An error");
    EXPECT_NE(common::IoError::from_os(0xC01E0582).message().find("(os error -1071774334)"),
              std::string::npos);
    auto nf = common::IoError::from_kind(common::IoErrorKind::NotFound);
    EXPECT_EQ(nf.message(), "entity not found");
    EXPECT_EQ(common::debug_string(nf), "Kind(NotFound)");
}

// The codes the file calls fail with read as Windows words them, with the
// kind a caller tells them apart by.
TEST(IoError, FileErrorCodesHaveTheSystemsTextAndKind) {
    // Codes 2 and 3 map to NotFound, 5 to PermissionDenied, and 80 and 183 to AlreadyExists. Every
    // other code in the table is Uncategorized, though its text is still specific.
    struct Case {
        uint32_t code;
        std::string_view text;
        common::IoErrorKind kind;
    };
    const Case cases[] = {
        {2, "The system cannot find the file specified.", common::IoErrorKind::NotFound},
        {3, "The system cannot find the path specified.", common::IoErrorKind::NotFound},
        {4, "The system cannot open the file.", common::IoErrorKind::Uncategorized},
        {5, "Access is denied.", common::IoErrorKind::PermissionDenied},
        {17, "The system cannot move the file to a different disk drive.",
         common::IoErrorKind::Uncategorized},
        {19, "The media is write protected.", common::IoErrorKind::Uncategorized},
        {80, "The file exists.", common::IoErrorKind::AlreadyExists},
        {112, "There is not enough space on the disk.", common::IoErrorKind::Uncategorized},
        {183, "Cannot create a file when that file already exists.",
         common::IoErrorKind::AlreadyExists},
        {206, "The filename or extension is too long.", common::IoErrorKind::Uncategorized},
        {1921, "The name of the file cannot be resolved by the system.",
         common::IoErrorKind::Uncategorized},
    };
    for (const auto& c : cases) {
        const auto error = common::IoError::from_os(c.code);
        EXPECT_EQ(error.message(),
                  std::string(c.text) + " (os error " + std::to_string(c.code) + ")")
            << c.code;
        EXPECT_EQ(error.kind(), c.kind) << c.code;
    }
}

}  // namespace
