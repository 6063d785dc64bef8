#pragma once
// Helpers for the value types whose kinds sit in a `std::variant`: the
// overload set for `std::visit`, and the concept that admits exactly the
// variant's alternatives (so an error is made from one of its kinds' records,
// never from something that merely converts to one).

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
template <class T, class Variant>
struct IsAlternative : std::false_type {};
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {
};
}  // namespace detail

/// `T` (without reference and const) is one of `Variant`'s alternatives.
template <class T, class Variant>
concept AlternativeOf = detail::IsAlternative<std::remove_cvref_t<T>, Variant>::value;

}  // namespace common
