// Keys under HKEY_LOCAL_MACHINE opened by path and values read by name, from
// the simulated machine's registry tree. Open keys are handles of the
// machine's handle table ("hkey"), shared with the device keys of SetupAPI.

#include <algorithm>
#include <cstring>

#include "common/utf.hpp"
#include "platform/registry.hpp"
#include "platform/sim/machine.hpp"
#include "registry_key.hpp"

namespace platform {

namespace {

/// `path` without backslashes at either end.
std::string trimmed(std::string path) {
    // An empty path, or one of only backslashes, gives the empty string, which the hive treats as
    // the root; "\\Software\\X\\" becomes "Software\\X".
    size_t first = path.find_first_not_of('\\');
    if (first == std::string::npos) {
        return {};
    }
    size_t last = path.find_last_not_of('\\');
    return path.substr(first, last - first + 1);
}

}  // namespace

// Resolves a path relative either to the root or to an open key that has a path, then stores that
// key's values in a new "hkey" handle; any nonzero options value is rejected.
LSTATUS RegOpenKeyExW(HKEY key, const char16_t* sub_key, DWORD options, REGSAM, HKEY* result) {
    auto m = sim::Machine::current();
    if (!result || options != 0) {
        return static_cast<LSTATUS>(kErrorInvalidParameter);
    }
    *result = nullptr;
    std::string base;
    if (key != kHkeyLocalMachine) {
        auto parent = std::static_pointer_cast<sim::RegistryKey>(
            m->handles().get(reinterpret_cast<HANDLE>(key), sim::kRegistryKeyKind));
        if (!parent) {
            return static_cast<LSTATUS>(kErrorInvalidHandle);
        }
        // Keys from SetupDiOpenDevRegKey carry no path, so no subkey can be opened below them.
        if (!parent->path) {
            return static_cast<LSTATUS>(kErrorFileNotFound);
        }
        base = *parent->path;
    }
    std::string sub = sub_key ? common::utf16_to_utf8(sub_key) : std::string();
    // Joins with one backslash only when both sides are present: base "A" and sub "B" give "A\\B",
    // and an empty side leaves no stray separator.
    std::string path = trimmed(base.empty() ? sub : sub.empty() ? base : base + "\\" + sub);
    auto values = m->registry().open(path);
    if (!values) {
        return values.error();
    }
    // The handle keeps the values as returned by the hive at open time, so later edits to the hive
    // are not seen through it.
    auto opened = std::make_shared<sim::RegistryKey>(sim::RegistryKey{std::move(*values), path});
    *result = reinterpret_cast<HKEY>(
        m->handles().open(std::string(sim::kRegistryKeyKind), std::move(opened)));
    return static_cast<LSTATUS>(kErrorSuccess);
}

LSTATUS RegQueryValueExW(HKEY key, const char16_t* value_name, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* data_length) {
    auto m = sim::Machine::current();
    std::shared_ptr<sim::RegistryKey> opened;
    // The root itself is queried through an empty key, so every value name there reports
    // file-not-found.
    if (key == kHkeyLocalMachine) {
        opened = std::make_shared<sim::RegistryKey>();
    } else {
        opened = std::static_pointer_cast<sim::RegistryKey>(
            m->handles().get(reinterpret_cast<HANDLE>(key), sim::kRegistryKeyKind));
    }
    if (!opened) {
        return static_cast<LSTATUS>(kErrorInvalidHandle);
    }
    if (reserved || (data && !data_length)) {
        return static_cast<LSTATUS>(kErrorInvalidParameter);
    }
    std::string name = value_name ? common::utf16_to_utf8(value_name) : std::string();
    auto it =
        std::find_if(opened->values.begin(), opened->values.end(),
                     [&](const sim::RegistryValue& v) { return sim::same_name(v.name, name); });
    if (it == opened->values.end()) {
        return static_cast<LSTATUS>(kErrorFileNotFound);
    }
    if (type) {
        *type = it->type;
    }
    // data_length always receives the value's size; a null data makes this a size query, and a
    // buffer that is too small returns more-data without copying, e.g. capacity 4 for an 8-byte
    // value sets 8.
    if (data_length) {
        DWORD capacity = *data_length;
        *data_length = static_cast<DWORD>(it->data.size());
        if (data) {
            if (capacity < it->data.size()) {
                return static_cast<LSTATUS>(kErrorMoreData);
            }
            std::copy(it->data.begin(), it->data.end(), data);
        }
    }
    return static_cast<LSTATUS>(kErrorSuccess);
}

}  // namespace platform
