#pragma once
// Registry and WMI names compare as Windows compares them.

#include <string_view>

namespace platform::sim {

/// Orders registry and WMI names as Windows compares them: without regard to
/// case (ASCII letters).
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/// Whether two names are the same without regard to case.
bool same_name(std::string_view a, std::string_view b);

}  // namespace platform::sim
