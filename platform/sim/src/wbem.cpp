// WMI over the simulated machine: the locator, the connection to ROOT\CIMV2,
// WQL queries of the form "SELECT <properties or *> FROM <class>", their
// enumerators and rows. Every object counts its references and tells the
// machine when it is made and when it goes, so tests can see a leaked or
// over-released reference.

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.hpp"
#include "counted_object.hpp"
#include "platform/sim/machine.hpp"
#include "platform/wbemcli.hpp"
#include "wbem.hpp"

namespace platform {

namespace {

// Counting hook given to CountedObject: a positive delta reports a creation to the machine's COM
// counters, anything else a destruction.
void count_wbem_object(sim::Machine& m, int delta) {
    if (delta > 0) {
        m.com().object_created();
    } else {
        m.com().object_destroyed();
    }
}

// Binds each WMI object class to the counting hook; machine_ used below comes from this base.
template <class Base>
class Counted : public sim::CountedObject<Base, &count_wbem_object> {
public:
    using sim::CountedObject<Base, &count_wbem_object>::CountedObject;
};

// Equality under NoCaseLess, so only ASCII case is ignored.
bool same_name(std::string_view a, std::string_view b) {
    sim::NoCaseLess less;
    return !less(a, b) && !less(b, a);
}

// Strips only spaces and tabs; newlines and other whitespace stay.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

/// The position of `word` in `text` compared without regard to case, or npos.
size_t find_word(std::string_view text, std::string_view word) {
    // Returns the first match; " FROM " therefore also matches " from ", but not a tab in place of
    // either space.
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (same_name(text.substr(i, word.size()), word)) {
            return i;
        }
    }
    return std::string_view::npos;
}

struct Query {
    std::vector<std::string> properties;  // empty: "*"
    std::string class_name;
};

/// "SELECT a,b FROM C" or "SELECT * FROM C"; none for anything else.
std::optional<Query> parse_wql(std::string_view text) {
    // "select Name, Size from Win32_DiskDrive" gives class Win32_DiskDrive and properties Name and
    // Size; the seventh character must be a space.
    text = trim(text);
    if (text.size() < 7 || !same_name(text.substr(0, 7), "SELECT ")) {
        return std::nullopt;
    }
    text.remove_prefix(7);
    size_t from = find_word(text, " FROM ");
    if (from == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view list = trim(text.substr(0, from));
    std::string_view cls = trim(text.substr(from + 6));
    // The class must be a single token, so a WHERE clause or anything after the class rejects the
    // query.
    if (list.empty() || cls.empty() || cls.find_first_of(" \t") != std::string_view::npos) {
        return std::nullopt;
    }
    Query q;
    q.class_name = std::string(cls);
    if (list == "*") {
        return q;
    }
    // Splits on commas; an empty item, as in "a,,b" or a trailing comma, or an item holding a
    // space, tab or "*", rejects the whole query, while duplicates are kept.
    while (true) {
        size_t comma = list.find(',');
        std::string_view name = trim(list.substr(0, comma));
        if (name.empty() || name.find_first_of(" \t*") != std::string_view::npos) {
            return std::nullopt;
        }
        q.properties.emplace_back(name);
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return q;
}

// One cell of a result row: the schema's name and CIM type with the row's value.
struct Property {
    std::string name;
    CIMTYPE cim_type;
    sim::WmiValue value;
};

// One result row; properties are looked up ignoring ASCII case, and Get accepts only flags 0.
class ClassObject final : public Counted<IWbemClassObject> {
public:
    ClassObject(std::shared_ptr<sim::Machine> m, std::vector<Property> properties)
        : Counted(std::move(m)), properties_(std::move(properties)) {}

    HRESULT Get(const char16_t* name, LONG flags, VARIANT* value, CIMTYPE* type,
                LONG* flavor) override {
        if (!name || flags != 0) {
            return kWbemEInvalidParameter;
        }
        std::string wanted = common::utf16_to_utf8(name);
        auto it = std::find_if(properties_.begin(), properties_.end(),
                               [&](const Property& p) { return same_name(p.name, wanted); });
        if (it == properties_.end()) {
            return kWbemENotFound;
        }
        if (type) {
            *type = it->cim_type;
        }
        if (flavor) {
            *flavor = 0;  // WBEM_FLAVOR_ORIGIN_LOCAL
        }
        // The value's alternative picks the variant: int32 as I4, string as a new BSTR, bool as
        // VARIANT_BOOL, any other alternative as VT_NULL.
        if (value) {
            VariantInit(value);
            if (const auto* i = std::get_if<int32_t>(&it->value)) {
                value->vt = kVtI4;
                value->lVal = *i;
            } else if (const auto* s = std::get_if<std::string>(&it->value)) {
                auto wide = common::utf8_to_utf16(*s);
                value->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
                if (!value->bstrVal) {
                    return static_cast<HRESULT>(0x8007000E);  // E_OUTOFMEMORY
                }
                // vt is set only after the allocation succeeds, so an out-of-memory return leaves
                // the variant as VariantInit made it.
                value->vt = kVtBstr;
            } else if (const auto* b = std::get_if<bool>(&it->value)) {
                value->vt = kVtBool;
                value->boolVal = *b ? kVariantTrue : kVariantFalse;
            } else {
                value->vt = kVtNull;
            }
        }
        return kWbemSNoError;
    }

private:
    std::vector<Property> properties_;
};

// Hands out the query's rows in order as new ClassObjects. error_ pairs a row index with an
// HRESULT: once next_ reaches that index, every later Next returns it. With rows 0 to 2 and error
// {1, e}, Next for one object gives row 0, then e.
class Enumerator final : public Counted<IEnumWbemClassObject> {
public:
    Enumerator(std::shared_ptr<sim::Machine> m, std::vector<std::vector<Property>> rows,
               std::optional<std::pair<size_t, HRESULT>> error)
        : Counted(std::move(m)), rows_(std::move(rows)), error_(error) {}

    HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
        if (!objects || !returned) {
            return kWbemEInvalidParameter;
        }
        *returned = 0;
        // Asking for 3 with 2 rows left gives 2 objects and S_FALSE; hitting the error index
        // mid-batch returns the error with returned counting objects already stored.
        while (*returned < count) {
            // The error check comes before the end check, so an error index at or past the row
            // count fires instead of S_FALSE.
            if (error_ && next_ >= error_->first) {
                return error_->second;
            }
            if (next_ >= rows_.size()) {
                return kWbemSFalse;
            }
            objects[(*returned)++] = new ClassObject(machine_, rows_[next_++]);
        }
        return kWbemSNoError;
    }

private:
    std::vector<std::vector<Property>> rows_;
    std::optional<std::pair<size_t, HRESULT>> error_;
    size_t next_ = 0;
};

class Services final : public Counted<IWbemServices> {
public:
    using Counted::Counted;

    // Checks in order: output pointer, inputs, WQL language, parse, class, property names, then
    // the class's injected query error, so an unknown property fails as an invalid query even when
    // query_error is set. Rows are built here, at query time.
    HRESULT ExecQuery(const BSTR language, const BSTR query, LONG, IWbemContext*,
                      IEnumWbemClassObject** enumerator) override {
        if (!enumerator) {
            return kWbemEInvalidParameter;
        }
        *enumerator = nullptr;
        if (!language || !query) {
            return kWbemEInvalidParameter;
        }
        if (!same_name(common::utf16_to_utf8(language), "WQL")) {
            return kWbemEInvalidQueryType;
        }
        auto parsed = parse_wql(common::utf16_to_utf8(query));
        if (!parsed) {
            return kWbemEInvalidQuery;
        }
        auto cls = machine_->com().find_class(parsed->class_name);
        if (!cls) {
            return kWbemEInvalidClass;
        }
        const auto& schema = cls->properties;
        std::vector<const sim::WmiProperty*> selected;
        // "*" selects every schema property in schema order; a named list keeps the query's order,
        // duplicates included.
        if (parsed->properties.empty()) {
            for (const auto& p : schema) {
                selected.push_back(&p);
            }
        }
        for (const auto& name : parsed->properties) {
            auto it = std::find_if(schema.begin(), schema.end(), [&](const sim::WmiProperty& p) {
                return same_name(p.name, name);
            });
            if (it == schema.end()) {
                return kWbemEInvalidQuery;
            }
            selected.push_back(&*it);
        }
        if (cls->query_error != 0) {
            return cls->query_error;
        }
        std::vector<std::vector<Property>> rows;
        for (const auto& row : cls->rows) {
            std::vector<Property> values;
            for (const auto* p : selected) {
                // Looked up by the schema's spelling of the name, not the query's; a row without
                // that property gets a default WmiValue.
                auto v = row.find(p->name);
                values.push_back(
                    Property{p->name, p->cim_type, v == row.end() ? sim::WmiValue{} : v->second});
            }
            rows.push_back(std::move(values));
        }
        *enumerator = new Enumerator(machine_, std::move(rows), cls->next_error);
        return kWbemSNoError;
    }
};

// Entry object: ConnectServer accepts only the ROOT\CIMV2 namespace, ignoring ASCII case, and
// ignores user, password, locale, flags and authority. The machine's injected connect error is
// checked after the namespace.
class Locator final : public Counted<IWbemLocator> {
public:
    using Counted::Counted;

    HRESULT ConnectServer(const BSTR resource, const BSTR, const BSTR, const BSTR, LONG, const BSTR,
                          IWbemContext*, IWbemServices** services) override {
        if (!services) {
            return kWbemEInvalidParameter;
        }
        *services = nullptr;
        if (!resource) {
            return kWbemEInvalidParameter;
        }
        if (!same_name(common::utf16_to_utf8(resource), "ROOT\\CIMV2")) {
            return kWbemEInvalidNamespace;
        }
        if (HRESULT error = machine_->com().connect_error(); error != 0) {
            return error;
        }
        *services = new Services(machine_);
        return kWbemSNoError;
    }
};

}  // namespace

namespace sim {

// Every object reached from this locator shares the given machine and reports its creation and
// destruction to the machine's COM counters.
IWbemLocator* new_wbem_locator(std::shared_ptr<Machine> machine) {
    return new Locator(std::move(machine));
}

}  // namespace sim

}  // namespace platform
