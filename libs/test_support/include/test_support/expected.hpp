#pragma once
// Checks on std::expected results that say, when they fail, what the error
// was in its debug form (or its message), not merely "false".
//
//   EXPECT_THAT(load(path), IsOk());
//   EXPECT_THAT(load(path), IsErrorWith(Field(&FileError::kind, Kind::Missing)));
//   auto device = unwrap(Device::open(candidate), "open the unit");
//
// `unwrap` ends the running test with a failure when the result holds an
// error (by throwing, which GoogleTest reports as a failure of that test),
// so a helper that returns the value never touches a missing one.

#include <gmock/gmock.h>

#include <expected>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/debug.hpp"

namespace test_support {

/// The error's debug form where it has one, else its message.
template <class E>
std::string describe_error(const E& e) {
    if constexpr (common::HasDebugMember<E> || common::HasDebugFree<E>) {
        return common::debug_string(e);
    } else if constexpr (requires { e.message(); }) {
        return std::string(e.message());
    } else if constexpr (requires(std::ostream & os) { os << e; }) {
        std::ostringstream os;
        os << e;
        return os.str();
    } else {
        return "an error without a printable form";
    }
}

MATCHER(IsOk, negation ? "holds an error" : "holds a value") {
    if (arg.has_value()) {
        return true;
    }
    *result_listener << "holds the error " << describe_error(arg.error());
    return false;
}

MATCHER_P(IsErrorWith, matcher,
          negation ? "holds a value or an error that does not match"
                   : "holds an error that matches") {
    if (arg.has_value()) {
        *result_listener << "holds a value";
        return false;
    }
    *result_listener << "holds the error " << describe_error(arg.error());
    return ::testing::ExplainMatchResult(matcher, arg.error(), result_listener);
}

/// Raised by `unwrap`; GoogleTest fails the running test with its text.
class UnwrapFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T, class E>
T unwrap(std::expected<T, E>&& result, std::string_view what = "the call") {
    if (!result) {
        throw UnwrapFailure(std::string(what) + " failed: " + describe_error(result.error()));
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

}  // namespace test_support
