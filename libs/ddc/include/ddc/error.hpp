#pragma once
// The error of the DDC/CI library. A failed Windows call carries the Windows
// error code as an I/O error (GetLastError after the call); the library's own
// failures (a capability string it cannot parse, no physical monitor) carry a
// text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "common/variant.hpp"

namespace ddc {

/// Each kind is a record of its own and the error is made from one of them,
/// so a failed Windows call cannot lack its I/O error.
class [[nodiscard]] DdcError {
public:
    /// A failed Windows call.
    struct Io {
        static constexpr std::string_view kName = "Io";
        common::IoError error;
        bool operator==(const Io&) const = default;
    };
    /// A failure of the library itself.
    struct Other {
        static constexpr std::string_view kName = "Other";
        std::string text;
        bool operator==(const Other&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<Io, Other>;
    enum class Kind : uint8_t {
        Io = common::index_of<Io, Variant>,
        Other = common::index_of<Other, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    DdcError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    /// A failed Windows call with this error code.
    static DdcError from_os(uint32_t code) { return Io{common::IoError::from_os(code)}; }
    /// A failure of the library itself.
    static DdcError other(std::string text) { return Other{std::move(text)}; }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// "Io" or "Other".
    std::string_view name() const { return common::kind_name(variant_); }
    /// The I/O error a failed Windows call gave; null for the library's own
    /// failures.
    const common::IoError* io_error() const {
        const auto* k = std::get_if<Io>(&variant_);
        return k ? &k->error : nullptr;
    }
    /// The I/O error's display text, or the library's text.
    std::string message() const {
        const auto* io = io_error();
        return io ? io->message() : std::get<Other>(variant_).text;
    }
    /// `Io(<the I/O error's debug form>)` or `Other("<text>")`.
    void debug_fmt(common::DebugFormatter& f) const {
        if (const auto* io = io_error()) {
            f.debug_tuple(name()).field(*io).finish();
        } else {
            f.debug_tuple(name()).field(std::get<Other>(variant_).text).finish();
        }
    }
    bool operator==(const DdcError&) const = default;

private:
    Variant variant_;
};

}  // namespace ddc
