/*
 * Finds pictures and icons by name in a table of embedded resources and decodes their PNG bytes.
 * `decode_image` is the shared step: it registers the PNG handler once, silences the toolkit's
 * log, decodes the bytes, and rescales them to a requested size. Every failure becomes an empty
 * optional. `ResourceLoader::image` answers with the first IMAGE entry of a name; `icon_group`
 * gathers every ICON entry of that name into one bundle.
 */
#include "tava_test_gui/win32/resources.hpp"

#include <wx/icon.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <mutex>

namespace tava_test_gui::win32 {

namespace {

constexpr std::string_view kImageType = "IMAGE";
constexpr std::string_view kIconType = "ICON";

void register_png_handler() {
    // `call_once` registers the handler a single time even when several callers decode at once.
    // The `FindHandler` check avoids adding a second PNG handler if one is already installed.
    static std::once_flag once;
    std::call_once(once, [] {
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
            wxImage::AddHandler(new wxPNGHandler);
        }
    });
}

}  // namespace

std::optional<wxImage> decode_image(std::span<const uint8_t> png, std::optional<wxSize> size) {
    // Empty bytes, or a requested size with a zero or negative side, give no image before any
    // decoding; for example, wxSize(0, 128) returns none.
    if (png.empty() || (size && (size->GetWidth() <= 0 || size->GetHeight() <= 0))) {
        return std::nullopt;
    }
    register_png_handler();
    // A file that does not decode is an answer of its own (none), not a
    // message for the toolkit to put on the screen.
    wxLogNull quiet;
    wxMemoryInputStream stream(png.data(), png.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG) || !image.IsOk()) {
        return std::nullopt;
    }
    // The image is rescaled only when its size differs, and to exactly the requested width and
    // height, so the aspect ratio is not kept.
    if (size && image.GetSize() != *size) {
        image.Rescale(size->GetWidth(), size->GetHeight(), wxIMAGE_QUALITY_HIGH);
    }
    return image;
}

ResourceLoader::ResourceLoader() : ResourceLoader(embedded_resources()) {}

ResourceLoader::ResourceLoader(std::span<const EmbeddedResource> table) : table_(table) {}

std::optional<wxBitmap> ResourceLoader::image(std::string_view name,
                                              std::optional<wxSize> size) const {
    for (const auto& entry : table_) {
        // Only the first matching entry counts. If it fails to decode, the answer is none, even if
        // a later entry has the same name.
        if (entry.type == kImageType && entry.name == name) {
            auto decoded = decode_image(entry.bytes, size);
            if (!decoded) {
                return std::nullopt;
            }
            return wxBitmap(*decoded);
        }
    }
    return std::nullopt;
}

std::optional<wxIconBundle> ResourceLoader::icon_group(std::string_view name) const {
    wxIconBundle bundle;
    for (const auto& entry : table_) {
        if (entry.type != kIconType || entry.name != name) {
            continue;
        }
        // A size that does not decode is left out; the others still serve.
        auto decoded = decode_image(entry.bytes);
        if (!decoded) {
            continue;
        }
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(*decoded));
        bundle.AddIcon(icon);
    }
    // The result is none both when no entry matched and when no matching entry decoded.
    if (bundle.IsEmpty()) {
        return std::nullopt;
    }
    return bundle;
}

}  // namespace tava_test_gui::win32
