#pragma once
// Stand-in until the resource loader lands: the same interface.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

namespace tava_test_gui::win32 {

struct EmbeddedResource {
    std::string_view type;
    std::string_view name;
    int size;
    std::span<const uint8_t> bytes;
};

std::span<const EmbeddedResource> embedded_resources();

class ResourceLoader {
public:
    ResourceLoader();
    explicit ResourceLoader(std::span<const EmbeddedResource> table);
    std::optional<wxBitmap> image(std::string_view name,
                                  std::optional<wxSize> size = std::nullopt) const;
    std::optional<wxIconBundle> icon_group(std::string_view name) const;

private:
    std::span<const EmbeddedResource> table_;
};

}  // namespace tava_test_gui::win32
