#pragma once
// A small WMI query client: a connection to one namespace, and queries whose
// rows map onto a typed record. A record names its class (`kClassName`) and
// lists its properties once, in query order, each with the member it fills
// (`properties()`); the member's type says how the property is read:
//   std::optional<std::string>  optional text: null gives absent
//   std::string                 required text
//   uint16_t, uint32_t          required unsigned numbers
// A required property that is null, or any property that cannot be read as
// its type, fails the whole query. WMI hands unsigned 16- and 32-bit
// properties over as signed 32-bit values; they are read by their bits.
//
// Every call runs on a thread that is in a COM apartment for as long as the
// connection lives.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/debug.hpp"
#include "common/variant.hpp"
#include "platform/com_ptr.hpp"

namespace platform {
class IWbemLocator;
class IWbemServices;
}  // namespace platform

namespace quorv_sysinfo::os::windows::wmi {

/// The error of the WMI client.
class WmiError {
public:
    /// A COM or WMI call failed with this HRESULT.
    struct HResult {
        static constexpr std::string_view kName = "HResult";
        std::string call;
        int32_t hres = 0;
        bool operator==(const HResult&) const = default;
    };
    /// A required property is null.
    struct NullProperty {
        static constexpr std::string_view kName = "NullProperty";
        std::string property;
        bool operator==(const NullProperty&) const = default;
    };
    /// A property's value cannot be read as its type (the VARIANT type it
    /// came as).
    struct WrongType {
        static constexpr std::string_view kName = "WrongType";
        std::string property;
        uint16_t vt = 0;
        bool operator==(const WrongType&) const = default;
    };
    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<HResult, NullProperty, WrongType>;
    enum class Kind : uint8_t {
        HResult = common::index_of<HResult, Variant>,
        NullProperty = common::index_of<NullProperty, Variant>,
        WrongType = common::index_of<WrongType, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    WmiError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// "HResult", "NullProperty", "WrongType".
    std::string_view name() const;
    /// "ExecQuery failed with HRESULT 0x80041010", "Property adapterRam is
    /// null", "Property name cannot be read as its type (VARIANT type 3)".
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const WmiError&) const = default;

private:
    Variant variant_;
};

/// How a property is read, from the member's type.
enum class ValueType : uint8_t { Text, OptionalText, U16, U32 };

/// One property of a query: its WMI name and how it is read.
struct PropertyRequest {
    std::string_view name;
    ValueType type;
};

/// A property's value as read: absent (an optional text that was null),
/// text, or a number.
using Value = std::variant<std::monostate, std::string, uint16_t, uint32_t>;

/// A record's property: its WMI name and the member it fills.
template <class R, class M>
struct Property {
    using Member = M;
    std::string_view name;
    M R::*member;
};

template <class R, class M>
constexpr Property<R, M> property(std::string_view name, M R::*member) {
    return {name, member};
}

template <class M>
constexpr ValueType value_type_of() {
    if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        return ValueType::OptionalText;
    } else if constexpr (std::is_same_v<M, std::string>) {
        return ValueType::Text;
    } else if constexpr (std::is_same_v<M, uint16_t>) {
        return ValueType::U16;
    } else {
        static_assert(std::is_same_v<M, uint32_t>, "a WMI property is text, u16 or u32");
        return ValueType::U32;
    }
}

/// "SELECT a,b,c FROM Class".
std::string select_query(std::string_view class_name, std::span<const PropertyRequest> properties);

/// A connection to one WMI namespace; released when it goes.
class Connection {
public:
    /// Makes the WMI locator and connects it to `name_space` on this
    /// machine as the current user.
    [[nodiscard]] static std::expected<Connection, WmiError> connect(
        std::string_view name_space = "ROOT\\CIMV2");

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    /// Every row of `class_name` with `properties`, in the order WMI returns
    /// them, each value in property order.
    [[nodiscard]] std::expected<std::vector<std::vector<Value>>, WmiError> query_values(
        std::string_view class_name, std::span<const PropertyRequest> properties) const;

    /// Every row of the record's class as a record.
    template <class R>
    [[nodiscard]] std::expected<std::vector<R>, WmiError> query() const {
        constexpr auto props = R::properties();
        constexpr size_t n = std::tuple_size_v<decltype(props)>;
        std::array<PropertyRequest, n> setups = std::apply(
            [](auto... p) {
                return std::array<PropertyRequest, n>{
                    PropertyRequest{p.name, value_type_of<typename decltype(p)::Member>()}...};
            },
            props);
        auto rows = query_values(R::kClassName, setups);
        if (!rows) {
            return std::unexpected(std::move(rows.error()));
        }
        std::vector<R> out;
        out.reserve(rows->size());
        for (auto& values : *rows) {
            R record{};
            size_t i = 0;
            std::apply(
                [&](auto... p) { (assign(record.*(p.member), std::move(values[i++])), ...); },
                props);
            out.push_back(std::move(record));
        }
        return out;
    }

private:
    Connection(platform::ComPtr<platform::IWbemLocator> locator,
               platform::ComPtr<platform::IWbemServices> services);

    static void assign(std::optional<std::string>& to, Value&& v) {
        if (auto* s = std::get_if<std::string>(&v)) {
            to = std::move(*s);
        }
    }
    static void assign(std::string& to, Value&& v) { to = std::move(std::get<std::string>(v)); }
    static void assign(uint16_t& to, Value&& v) { to = std::get<uint16_t>(v); }
    static void assign(uint32_t& to, Value&& v) { to = std::get<uint32_t>(v); }

    platform::ComPtr<platform::IWbemLocator> locator_;
    platform::ComPtr<platform::IWbemServices> services_;
};

}  // namespace quorv_sysinfo::os::windows::wmi
