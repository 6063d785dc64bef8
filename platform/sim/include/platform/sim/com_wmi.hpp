#pragma once
// The simulated machine's COM and WMI family: the apartments threads have
// joined, live COM objects and BSTRs (leak checks), and the WMI classes of
// the namespace ROOT\\CIMV2 with switches that make their queries fail.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/sim/no_case.hpp"
#include "platform/win_types.hpp"

namespace platform::sim {

/// A WMI property value as WMI hands it over: kVtNull (monostate), kVtI4
/// (also every unsigned 16- and 32-bit property), kVtBstr (also every 64-bit
/// property, as decimal text) or kVtBool.
using WmiValue = std::variant<std::monostate, int32_t, std::string, bool>;

/// An unsigned 16-bit property as WMI carries it (kVtI4).
WmiValue wmi_u16(uint16_t value);
/// An unsigned 32-bit property as WMI carries it: the same bits as a signed
/// kVtI4, so 4 GiB - 1 MiB reads as -1048576.
WmiValue wmi_u32(uint32_t value);
/// An unsigned 64-bit property as WMI carries it: decimal text.
WmiValue wmi_u64(uint64_t value);

/// One property of a WMI class's schema: its name and CIMTYPE.
struct WmiProperty {
    std::string name;
    int32_t cim_type = 8;  // kCimString
};

/// One row: its values by property name; a property of the schema that a
/// row leaves out is null.
using WmiRow = std::map<std::string, WmiValue, NoCaseLess>;

/// A WMI class of the namespace ROOT\CIMV2: its schema, its rows in the
/// order queries return them, and a switch that makes its queries fail.
struct WmiClass {
    std::vector<WmiProperty> properties;
    std::vector<WmiRow> rows;
    /// ExecQuery on this class fails with this result.
    HRESULT query_error = 0;
    /// The enumerator's Next fails with this result after handing out this
    /// many rows (none: never).
    std::optional<std::pair<size_t, HRESULT>> next_error;
};

class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;

    // ---- apartments ---------------------------------------------------
    /// CoInitializeEx on the calling thread (see the seam's contract).
    HRESULT initialize(DWORD model);
    /// CoUninitialize on the calling thread; one without a matching
    /// successful CoInitializeEx is counted as unbalanced.
    void uninitialize();
    /// How many successful CoInitializeEx calls of `thread` are not undone
    /// yet (0: the thread is in no apartment).
    size_t depth(std::thread::id thread = std::this_thread::get_id()) const;
    /// CoUninitialize calls that had nothing to undo.
    size_t unbalanced_uninitializes() const;

    // ---- leak checks ----------------------------------------------------
    /// Live COM objects of the WMI family, and live BSTRs.
    size_t objects_live() const { return objects_live_.load(); }
    void object_created() { ++objects_live_; }
    void object_destroyed() { --objects_live_; }
    size_t bstrs_live() const { return bstrs_live_.load(); }
    void bstr_allocated() { ++bstrs_live_; }
    void bstr_freed() { --bstrs_live_; }

    // ---- WMI (ROOT\\CIMV2) ----------------------------------------------
    /// Changes the class `name` (made empty when missing).
    void edit_class(const std::string& name, const std::function<void(WmiClass&)>& edit);
    /// Changes every class.
    void edit_classes(const std::function<void(const std::string&, WmiClass&)>& edit);
    /// The class `name`, or none.
    std::optional<WmiClass> find_class(const std::string& name) const;
    /// ConnectServer fails with this result (0: it does not).
    void set_connect_error(HRESULT error);
    HRESULT connect_error() const;

private:
    struct Apartment {
        DWORD model = 0;
        size_t depth = 0;
    };
    std::atomic<size_t> objects_live_{0};
    std::atomic<size_t> bstrs_live_{0};
    mutable std::mutex mutex_;
    std::map<std::thread::id, Apartment> apartments_;
    size_t unbalanced_uninitializes_ = 0;
    std::map<std::string, WmiClass, NoCaseLess> classes_;
    HRESULT connect_error_ = 0;
};

}  // namespace platform::sim
