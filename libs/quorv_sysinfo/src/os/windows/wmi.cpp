/*
 * Runs WQL SELECT queries over a WMI connection and turns each row's requested properties into
 * typed Values. connect creates an in-process locator and opens the namespace. query_values then
 * builds the query from the requested names, runs it forward-only and reads each returned object
 * one at a time, property by property, in request order. Any failure, from a COM call, a null
 * property that must have a value or a VARIANT of the wrong type, abandons the whole query and
 * drops the rows already read.
 */
#include "quorv_sysinfo/os/windows/wmi.hpp"

#include <fmt/format.h>

#include <utility>

#include "common/utf.hpp"
#include "platform/com_ptr.hpp"
#include "platform/scoped_bstr.hpp"
#include "platform/scoped_variant.hpp"
#include "platform/wbemcli.hpp"

namespace quorv_sysinfo::os::windows::wmi {

namespace {

// Shows the HRESULT's bits as eight uppercase hex digits, so -1 appears as 0xFFFFFFFF.
struct Hex {
    int32_t value;
    void debug_fmt(common::DebugFormatter& f) const {
        f.write(fmt::format("0x{:08X}", static_cast<uint32_t>(value)));
    }
};

WmiError hresult(std::string call, platform::HRESULT hr) {
    return WmiError(WmiError::HResult{std::move(call), hr});
}

/// An unsigned value of at most `max` from a VARIANT of an integer type; a
/// 32-bit signed value is taken by its bits (WMI's way of handing over
/// unsigned 32-bit properties), a narrower one only when it is in range.
std::optional<uint32_t> unsigned_of(const platform::VARIANT& v, uint32_t max) {
    // Traces: VT_I4 holding -1 with max UINT32_MAX gives 4294967295, but with max UINT16_MAX it
    // gives nullopt. VT_UI4 holding 70000 with max UINT16_MAX gives nullopt. Any other VARIANT
    // type, such as a BSTR, gives nullopt, which the caller reports as WrongType.
    int64_t value = 0;
    switch (v.vt) {
        case platform::kVtI4:
            if (max == UINT32_MAX) {
                return static_cast<uint32_t>(v.lVal);
            }
            value = v.lVal;
            break;
        case platform::kVtUi4:
            value = v.ulVal;
            break;
        case platform::kVtI2:
            value = v.iVal;
            break;
        case platform::kVtUi2:
            value = v.uiVal;
            break;
        case platform::kVtUi1:
            value = v.bVal;
            break;
        default:
            return std::nullopt;
    }
    if (value < 0 || value > max) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

[[nodiscard]] std::expected<Value, WmiError> read_value(const platform::VARIANT& v,
                                                        const PropertyRequest& property) {
    // A null value is accepted only for OptionalText, as a default-constructed Value; for every
    // other type it is a NullProperty error.
    if (v.vt == platform::kVtNull) {
        if (property.type == ValueType::OptionalText) {
            return Value{};
        }
        return std::unexpected(WmiError(WmiError::NullProperty{std::string(property.name)}));
    }
    auto wrong = [&] {
        return std::unexpected(WmiError(WmiError::WrongType{std::string(property.name), v.vt}));
    };
    switch (property.type) {
        case ValueType::Text:
        case ValueType::OptionalText:
            if (v.vt != platform::kVtBstr) {
                return wrong();
            }
            // A null BSTR reads as empty, since SysStringLen of null is 0. The length comes from
            // the BSTR, not from a terminator, so embedded NULs are kept.
            return Value{common::utf16_to_utf8(std::u16string_view(
                v.bstrVal ? v.bstrVal : u"", platform::SysStringLen(v.bstrVal)))};
        case ValueType::U16:
            if (auto n = unsigned_of(v, UINT16_MAX)) {
                return Value{static_cast<uint16_t>(*n)};
            }
            return wrong();
        case ValueType::U32:
            if (auto n = unsigned_of(v, UINT32_MAX)) {
                return Value{*n};
            }
            return wrong();
    }
    // Reached only for a ValueType outside the enumerators.
    return wrong();
}

}  // namespace

std::string_view WmiError::name() const {
    return common::kind_name(variant_);
}

// The HRESULT is shown as an unsigned hex number, and a wrong-type error shows the VARIANT type as
// a number.
std::string WmiError::message() const {
    if (const auto* e = std::get_if<HResult>(&variant_)) {
        return fmt::format("{} failed with HRESULT 0x{:08X}", e->call,
                           static_cast<uint32_t>(e->hres));
    }
    if (const auto* e = std::get_if<NullProperty>(&variant_)) {
        return fmt::format("Property {} is null", e->property);
    }
    const auto& e = std::get<WrongType>(variant_);
    return fmt::format("Property {} cannot be read as its type (VARIANT type {})", e.property,
                       e.vt);
}

void WmiError::debug_fmt(common::DebugFormatter& f) const {
    if (const auto* e = std::get_if<HResult>(&variant_)) {
        f.debug_struct(name()).field("call", e->call).field("hres", Hex{e->hres}).finish();
    } else if (const auto* e = std::get_if<NullProperty>(&variant_)) {
        f.debug_struct(name()).field("property", e->property).finish();
    } else {
        const auto& w = std::get<WrongType>(variant_);
        f.debug_struct(name()).field("property", w.property).field("vt", w.vt).finish();
    }
}

// Names and class are inserted verbatim, without quoting. For example, Name and NumberOfCores on
// Win32_Processor give "SELECT Name,NumberOfCores FROM Win32_Processor".
std::string select_query(std::string_view class_name, std::span<const PropertyRequest> properties) {
    std::string q = "SELECT ";
    for (size_t i = 0; i < properties.size(); ++i) {
        if (i > 0) {
            q += ',';
        }
        q += properties[i].name;
    }
    q += " FROM ";
    q += class_name;
    return q;
}

std::expected<Connection, WmiError> Connection::connect(std::string_view name_space) {
    platform::ComPtr<platform::IWbemLocator> locator;
    platform::HRESULT hr = platform::CoCreateInstance(
        platform::kClsidWbemlocator, nullptr, platform::kClsctxInprocServer,
        platform::kIidIwbemlocator, locator.put_void());
    if (platform::failed(hr)) {
        return std::unexpected(hresult("CoCreateInstance", hr));
    }
    platform::ScopedBstr resource(common::utf8_to_utf16(name_space));
    platform::ComPtr<platform::IWbemServices> services;
    // The null user, password, locale, authority and context arguments connect as the calling user
    // with default settings.
    hr = locator->ConnectServer(resource.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                services.put());
    if (platform::failed(hr)) {
        return std::unexpected(hresult("ConnectServer", hr));
    }
    // The connection keeps both the locator and the services interface for its whole life.
    return Connection(std::move(locator), std::move(services));
}

Connection::Connection(platform::ComPtr<platform::IWbemLocator> locator,
                       platform::ComPtr<platform::IWbemServices> services)
    : locator_(std::move(locator)), services_(std::move(services)) {}

Connection::Connection(Connection&& other) noexcept = default;

Connection& Connection::operator=(Connection&& other) noexcept = default;

Connection::~Connection() = default;

std::expected<std::vector<std::vector<Value>>, WmiError> Connection::query_values(
    std::string_view class_name, std::span<const PropertyRequest> properties) const {
    platform::ScopedBstr language(u"WQL");
    platform::ScopedBstr query(common::utf8_to_utf16(select_query(class_name, properties)));
    platform::ComPtr<platform::IEnumWbemClassObject> rows;
    // Forward-only with return-immediately: the call returns before all results are ready, and the
    // enumerator cannot be rewound.
    platform::HRESULT hr = services_->ExecQuery(
        language.get(), query.get(),
        platform::kWbemFlagForwardOnly | platform::kWbemFlagReturnImmediately, nullptr, rows.put());
    if (platform::failed(hr)) {
        return std::unexpected(hresult("ExecQuery", hr));
    }
    // Each name is converted once and reused for every row.
    std::vector<std::u16string> names;
    for (const auto& p : properties) {
        names.push_back(common::utf8_to_utf16(p.name));
    }
    std::vector<std::vector<Value>> out;
    while (true) {
        platform::ComPtr<platform::IWbemClassObject> row;
        platform::ULONG returned = 0;
        // Waits without a time limit for one object. The end of the results is a success code with
        // returned 0, so it is not caught by failed().
        hr = rows->Next(platform::kWbemInfinite, 1, row.put(), &returned);
        if (platform::failed(hr)) {
            return std::unexpected(hresult("Next", hr));
        }
        if (returned == 0) {
            break;
        }
        std::vector<Value> values;
        values.reserve(properties.size());
        for (size_t i = 0; i < properties.size(); ++i) {
            platform::ScopedVariant v;
            // put() clears the previous VARIANT first, although each property gets a fresh one
            // here.
            hr = row->Get(names[i].c_str(), 0, v.put(), nullptr, nullptr);
            if (platform::failed(hr)) {
                return std::unexpected(hresult("Get", hr));
            }
            auto value = read_value(v.get(), properties[i]);
            if (!value) {
                return std::unexpected(std::move(value.error()));
            }
            values.push_back(std::move(*value));
        }
        out.push_back(std::move(values));
    }
    return out;
}

}  // namespace quorv_sysinfo::os::windows::wmi
