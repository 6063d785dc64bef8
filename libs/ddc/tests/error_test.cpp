// The library's error: a failed Windows call with its I/O error, or a
// failure of the library with its text.

#include "ddc/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "common/debug.hpp"
#include "common/io_error.hpp"

namespace {

using ddc::DdcError;

TEST(DdcErrorText, EachKindWithWhatItCarries) {
    const auto os = DdcError::from_os(5);
    EXPECT_EQ(os.kind(), DdcError::Kind::Io);
    ASSERT_NE(os.io_error(), nullptr);
    EXPECT_EQ(*os.io_error(), common::IoError::from_os(5));
    EXPECT_EQ(os.message(), common::IoError::from_os(5).message());
    EXPECT_EQ(common::debug_string(os),
              "Io(Os { code: 5, kind: PermissionDenied, message: \"Access is denied.\" })");

    const auto other = DdcError::other("no physical monitor");
    EXPECT_EQ(other.kind(), DdcError::Kind::Other);
    EXPECT_EQ(other.io_error(), nullptr);
    EXPECT_EQ(other.message(), "no physical monitor");
    EXPECT_EQ(common::debug_string(other), "Other(\"no physical monitor\")");
    EXPECT_NE(other, DdcError::other("another"));
}

// A failed call is made only with its I/O error: neither a bare kind nor the
// record without the error builds one.
static_assert(!std::is_constructible_v<DdcError, DdcError::Kind>);
static_assert(!std::is_default_constructible_v<DdcError>);
static_assert(!std::is_constructible_v<DdcError::Io>);
static_assert(!std::is_constructible_v<DdcError, common::IoError>,
              "an I/O error is wrapped with its record, not converted");

}  // namespace
