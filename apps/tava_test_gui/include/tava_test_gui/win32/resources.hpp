#pragma once
// The window's resource loader: the images and the icon group embedded in
// the executable, decoded from their PNG bytes as the window asks for them.

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tava_test_gui/win32/embedded_resources.hpp"

namespace tava_test_gui::win32 {

/// Decodes a PNG file; at its own size, or scaled to `size` (pixels). None
/// when it does not decode or `size` is not positive.
std::optional<wxImage> decode_image(std::span<const uint8_t> png,
                                    std::optional<wxSize> size = std::nullopt);

class ResourceLoader {
public:
    /// Over the executable's own embedded resources.
    ResourceLoader();
    /// Over a given table (tests leave images out of it).
    explicit ResourceLoader(std::span<const EmbeddedResource> table);

    /// The PNG of type "IMAGE" named `name`, decoded; at its own size, or scaled to `size`
    /// (pixels). None when there is no such image or it does not decode.
    std::optional<wxBitmap> image(std::string_view name,
                                  std::optional<wxSize> size = std::nullopt) const;

    /// The icon group `name` ("UPDATER"): every size it holds. None when missing.
    std::optional<wxIconBundle> icon_group(std::string_view name) const;

private:
    std::span<const EmbeddedResource> table_;
};

}  // namespace tava_test_gui::win32
