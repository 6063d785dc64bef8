/*
 * Stores the simulated registry as a flat map from full key path to that key's values, with
 * injected open errors per path. A key exists when it is stored or when some stored path lies
 * below it, so intermediate keys need not be stored. Public members lock one mutex; exists does
 * not lock and relies on its caller holding it. Names compare ignoring ASCII case.
 */
#include "platform/sim/registry_hive.hpp"

#include <algorithm>

namespace platform::sim {

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    // Only ASCII A to Z are folded; all other bytes, including UTF-8 sequences, compare unchanged.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

bool same_name(std::string_view a, std::string_view b) {
    NoCaseLess less;
    return !less(a, b) && !less(b, a);
}

void RegistryHive::set_key(std::string path, std::vector<RegistryValue> values) {
    std::lock_guard g(mutex_);
    keys_[std::move(path)] = std::move(values);
}

void RegistryHive::edit_key(const std::string& path,
                            const std::function<void(std::vector<RegistryValue>&)>& edit) {
    std::lock_guard g(mutex_);
    // keys_[path] creates an empty key at path when none is stored, before the callback runs.
    edit(keys_[path]);
}

bool RegistryHive::has_key(std::string_view path) const {
    std::lock_guard g(mutex_);
    return keys_.contains(path);
}

void RegistryHive::clear() {
    std::lock_guard g(mutex_);
    keys_.clear();
}

void RegistryHive::set_open_error(std::string path, LONG error) {
    std::lock_guard g(mutex_);
    open_errors_[std::move(path)] = error;
}

void RegistryHive::clear_open_errors() {
    std::lock_guard g(mutex_);
    open_errors_.clear();
}

std::expected<std::vector<RegistryValue>, LONG> RegistryHive::open(const std::string& path) const {
    std::lock_guard g(mutex_);
    // Injected errors are checked before existence, so they apply to missing keys too.
    if (auto it = open_errors_.find(path); it != open_errors_.end()) {
        return std::unexpected(it->second);
    }
    if (!exists(path)) {
        return std::unexpected(static_cast<LONG>(kErrorFileNotFound));
    }
    auto it = keys_.find(path);
    // A key that exists only as a parent of stored keys opens with no values.
    return it == keys_.end() ? std::vector<RegistryValue>{} : it->second;
}

/// Whether the tree has a key at `path`: one stored there, or one below it.
bool RegistryHive::exists(const std::string& path) const {
    // The empty path is the root and always exists.
    if (path.empty() || keys_.contains(path)) {
        return true;
    }
    // Walks stored paths from the first one not ordered before path while they begin with it;
    // "A\\B\\C" proves "A\\B" exists through the backslash, while an entry such as "A\\BX" is
    // skipped without ending the walk.
    auto it = keys_.lower_bound(path);
    for (; it != keys_.end(); ++it) {
        const auto& p = it->first;
        if (p.size() > path.size() && same_name(std::string_view(p).substr(0, path.size()), path)) {
            if (p[path.size()] == '\\') {
                return true;
            }
            continue;
        }
        break;
    }
    return false;
}

}  // namespace platform::sim
