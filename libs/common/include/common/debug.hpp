#pragma once
// The structural debug printer behind every "debug form" text of the
// program: `Name { field: value, .. }`, `Variant(payload)`, `[a, b]`,
// quoted and escaped strings, `None` / `Some(x)`, and a pretty form with
// 4-space indents and trailing commas.
//
// A type takes part by a member `void debug_fmt(common::DebugFormatter&) const`
// or a free `void debug_fmt(common::DebugFormatter&, const T&)` found by ADL.
// Records list their fields once; the same code gives both forms.

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace common {

class DebugFormatter;

template <class T>
concept HasDebugMember = requires(const T& v, DebugFormatter& f) {
    v.debug_fmt(f);
};

template <class T>
concept HasDebugFree = requires(const T& v, DebugFormatter& f) {
    debug_fmt(f, v);
};

class DebugFormatter {
public:
    DebugFormatter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

    bool pretty() const { return pretty_; }
    void write(std::string_view s) { out_ += s; }

    template <class T>
    void value(const T& v);

    class Struct {
    public:
        template <class T>
        Struct& field(std::string_view name, const T& v) {
            f_.begin_entry(first_, " { ", ", ");
            f_.write(name);
            f_.write(": ");
            f_.nested(v);
            return *this;
        }
        void finish() { f_.end_group(first_, "", " }", "}"); }

    private:
        friend class DebugFormatter;
        explicit Struct(DebugFormatter& f) : f_(f) {}
        DebugFormatter& f_;
        bool first_ = true;
    };

    class Tuple {
    public:
        template <class T>
        Tuple& field(const T& v) {
            f_.begin_entry(first_, "(", ", ");
            f_.nested(v);
            return *this;
        }
        void finish() { f_.end_group(first_, "", ")", ")"); }  // no fields: the bare name

    private:
        friend class DebugFormatter;
        explicit Tuple(DebugFormatter& f) : f_(f) {}
        DebugFormatter& f_;
        bool first_ = true;
    };

    class List {
    public:
        template <class T>
        List& entry(const T& v) {
            f_.begin_entry(first_, "", ", ");
            f_.nested(v);
            return *this;
        }
        template <class R>
        List& entries(const R& range) {
            for (const auto& v : range) {
                entry(v);
            }
            return *this;
        }
        void finish() { f_.end_group(first_, "]", "]", "]"); }

    private:
        friend class DebugFormatter;
        explicit List(DebugFormatter& f) : f_(f) { f_.write("["); }
        DebugFormatter& f_;
        bool first_ = true;
    };

    class Map {
    public:
        template <class K, class V>
        Map& entry(const K& key, const V& v) {
            f_.begin_entry(first_, "", ", ");
            f_.nested(key);
            f_.write(": ");
            f_.nested(v);
            return *this;
        }
        template <class R>
        Map& entries(const R& range) {
            for (const auto& [k, v] : range) {
                entry(k, v);
            }
            return *this;
        }
        void finish() { f_.end_group(first_, "}", "}", "}"); }

    private:
        friend class DebugFormatter;
        explicit Map(DebugFormatter& f) : f_(f) { f_.write("{"); }
        DebugFormatter& f_;
        bool first_ = true;
    };

    Struct debug_struct(std::string_view name) {
        write(name);
        return Struct(*this);
    }
    Tuple debug_tuple(std::string_view name) {
        write(name);
        return Tuple(*this);
    }
    List debug_list() { return List(*this); }
    /// `{k: v, k2: v2}`.
    Map debug_map() { return Map(*this); }

private:
    template <class T>
    void nested(const T& v) {
        ++depth_;
        value(v);
        --depth_;
    }
    void newline_indent() {
        out_ += '\n';
        out_.append(static_cast<size_t>(depth_) * 4, ' ');
    }
    // Opens an entry of a group: `open` before the first, `sep` between
    // entries (compact form); one entry a line in the pretty form.
    void begin_entry(bool& first, std::string_view open, std::string_view sep) {
        if (pretty_) {
            write(first ? (open == " { " ? std::string_view(" {") : open) : std::string_view(","));
            ++depth_;
            newline_indent();
            --depth_;
        } else {
            write(first ? open : sep);
        }
        first = false;
    }
    void end_group(bool first, std::string_view empty_close, std::string_view compact_close,
                   std::string_view pretty_close) {
        if (first) {
            write(empty_close);
            return;
        }
        if (pretty_) {
            write(",");
            newline_indent();
            write(pretty_close);
        } else {
            write(compact_close);
        }
    }

    std::string& out_;
    bool pretty_;
    int depth_ = 0;
};

// ---- formatting of the built-in kinds ------------------------------------

std::string debug_quote(std::string_view s);
std::string debug_float(double v);
/// The shortest text that reads back as the same float: "12.5", "100.0",
/// "1e-5", "NaN", "inf".
std::string debug_f32(float v);
std::string debug_u128(unsigned __int128 v);
std::string debug_duration(std::chrono::nanoseconds d);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_map : std::false_type {};
template <class K, class V, class C, class A>
struct is_map<std::map<K, V, C, A>> : std::true_type {};

template <class T>
concept DebugRange = requires(const T& r) {
    std::begin(r);
    std::end(r);
}
&&!std::convertible_to<T, std::string_view>;

template <class T>
void DebugFormatter::value(const T& v) {
    using U = std::remove_cvref_t<T>;
    if constexpr (HasDebugMember<U>) {
        v.debug_fmt(*this);
    } else if constexpr (HasDebugFree<U>) {
        debug_fmt(*this, v);
    } else if constexpr (std::is_same_v<U, bool>) {
        write(v ? "true" : "false");
    } else if constexpr (std::is_same_v<U, unsigned __int128>) {
        write(debug_u128(v));
    } else if constexpr (std::is_same_v<U, char>) {
        write(debug_quote(std::string_view(&v, 1)).replace(0, 1, "'").replace(2, 1, "'"));
    } else if constexpr (std::is_integral_v<U>) {
        write(std::to_string(v));
    } else if constexpr (std::is_floating_point_v<U>) {
        write(debug_float(static_cast<double>(v)));
    } else if constexpr (std::convertible_to<const U&, std::string_view>) {
        write(debug_quote(std::string_view(v)));
    } else if constexpr (is_optional<U>::value) {
        if (v) {
            debug_tuple("Some").field(*v).finish();
        } else {
            write("None");
        }
    } else if constexpr (requires { std::chrono::duration_cast<std::chrono::nanoseconds>(v); }) {
        write(debug_duration(std::chrono::duration_cast<std::chrono::nanoseconds>(v)));
    } else if constexpr (requires {
                             *v;
                             v.get();
                         }) {  // smart pointers
        value(*v);
    } else if constexpr (is_map<U>::value) {
        debug_map().entries(v).finish();
    } else if constexpr (DebugRange<U>) {
        debug_list().entries(v).finish();
    } else {
        static_assert(sizeof(U) == 0, "no debug form for this type");
    }
}

/// The compact debug form: `Name { a: 1, b: "x" }`.
template <class T>
std::string debug_string(const T& v) {
    std::string out;
    DebugFormatter f(out, false);
    f.value(v);
    return out;
}

/// The pretty debug form: one field a line, 4-space indents, trailing commas.
template <class T>
std::string debug_pretty(const T& v) {
    std::string out;
    DebugFormatter f(out, true);
    f.value(v);
    return out;
}

/// A record whose member `fields(visit)` calls `visit(name, value)` for
/// each field in order: its fields are listed once, and both its debug form
/// and any other form (its JSON) are made from that list.
template <class R>
concept HasFields = requires(const R& r) {
    r.fields([](std::string_view, const auto&) {});
};

/// The debug form of such a record: `Name { field: value, .. }`.
template <HasFields R>
void debug_fields(DebugFormatter& f, std::string_view name, const R& record) {
    auto s = f.debug_struct(name);
    record.fields([&s](std::string_view field, const auto& value) { s.field(field, value); });
    s.finish();
}

/// A name printed bare, without quotes (an enumeration's variant).
struct RawName {
    std::string_view name;
    void debug_fmt(DebugFormatter& f) const { f.write(name); }
};

}  // namespace common
