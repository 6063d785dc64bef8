#pragma once
// Helpers for the value types whose kinds sit in a `std::variant` (the
// errors, the events, the states): the overload set for `std::visit`, the
// concept that admits exactly the variant's alternatives (so an error is made
// from one of its kinds' records, never from something that merely converts
// to one), and the kind's position and name taken from the variant itself,
// so the kinds' order is written once, in the variant:
//
//     class [[nodiscard]] ParseError {
//     public:
//         struct Empty {
//             static constexpr std::string_view kName = "Empty";
//         };
//         struct Io {
//             static constexpr std::string_view kName = "FileError";
//             common::IoError error;
//         };
//         using Variant = std::variant<Empty, Io>;
//         enum class Kind : uint8_t {
//             Empty = common::index_of<Empty, Variant>,
//             FileError = common::index_of<Io, Variant>,
//         };
//
//         template <common::AlternativeOf<Variant> V>
//         ParseError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
//         Kind kind() const { return static_cast<Kind>(variant_.index()); }
//         std::string_view name() const { return common::kind_name(variant_); }
//         ...

#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

namespace common {

/// `std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, v)`.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

namespace detail {
/// How often `T` is among `Variant`'s alternatives, and the position of its
/// first occurrence (the number of alternatives when it has none).
template <class T, class Variant>
struct Alternatives {
    static constexpr std::size_t count = 0;
};
template <class T, class... Ts>
struct Alternatives<T, std::variant<Ts...>> {
    static constexpr std::size_t count = (std::size_t{std::is_same_v<T, Ts>} + ... + 0);
    static constexpr std::size_t first = [] {
        constexpr bool same[] = {std::is_same_v<T, Ts>..., false};
        std::size_t i = 0;
        while (i < sizeof...(Ts) && !same[i]) {
            ++i;
        }
        return i;
    }();
};
}  // namespace detail

/// `T` (without reference and const) is one of `Variant`'s alternatives.
template <class T, class Variant>
concept AlternativeOf = (detail::Alternatives<std::remove_cvref_t<T>, Variant>::count != 0);

/// `T` is exactly one of `Variant`'s alternatives: its position is known.
template <class T, class Variant>
concept UniqueAlternativeOf = (detail::Alternatives<T, Variant>::count == 1);

/// The position of `T` among `Variant`'s alternatives: what `index()` gives
/// when the variant holds a `T`.
template <class T, class Variant>
requires UniqueAlternativeOf<T, Variant>
inline constexpr std::size_t index_of = detail::Alternatives<T, Variant>::first;

/// A kind's record that names itself with a `kName`.
template <class T>
concept NamedKind = requires {
    { T::kName } -> std::convertible_to<std::string_view>;
};

/// The name of a kind's record: its `kName`.
template <NamedKind T>
constexpr std::string_view kind_name(const T&) {
    return T::kName;
}

/// The name of the kind a variant holds: the `kName` of its record.
template <NamedKind... Ts>
constexpr std::string_view kind_name(const std::variant<Ts...>& v) {
    return std::visit([](const auto& kind) { return common::kind_name(kind); }, v);
}

}  // namespace common
