#pragma once
// The resources embedded in the executable: the placeholder images (type
// "IMAGE", one PNG each, looked up by name) and the sizes of the icon group
// (type "ICON", one PNG per size, all under the group's name). The table is
// generated while building by tools/image_maker.

#include <cstdint>
#include <span>
#include <string_view>

namespace tava_test_gui::win32 {

struct EmbeddedResource {
    std::string_view type;
    std::string_view name;
    /// The width and height of an icon; 0 for an image.
    int size;
    /// The PNG file.
    std::span<const uint8_t> bytes;
};

/// The executable's own resources.
std::span<const EmbeddedResource> embedded_resources();

}  // namespace tava_test_gui::win32
