// Stand-in until the resource loader lands.
#include "tava_test_gui/win32/resources.hpp"

#include <wx/image.h>
#include <wx/mstream.h>

namespace tava_test_gui::win32 {

std::span<const EmbeddedResource> embedded_resources() {
    return {};
}

ResourceLoader::ResourceLoader() : table_(embedded_resources()) {}
ResourceLoader::ResourceLoader(std::span<const EmbeddedResource> table) : table_(table) {}

std::optional<wxBitmap> ResourceLoader::image(std::string_view name,
                                              std::optional<wxSize> size) const {
    for (const auto& r : table_) {
        if (r.type == "IMAGE" && r.name == name) {
            wxMemoryInputStream in(r.bytes.data(), r.bytes.size());
            wxImage img;
            if (!img.LoadFile(in, wxBITMAP_TYPE_PNG)) {
                return std::nullopt;
            }
            if (size) {
                img.Rescale(size->x, size->y, wxIMAGE_QUALITY_HIGH);
            }
            return wxBitmap(img);
        }
    }
    return std::nullopt;
}

std::optional<wxIconBundle> ResourceLoader::icon_group(std::string_view) const {
    return std::nullopt;
}

}  // namespace tava_test_gui::win32
