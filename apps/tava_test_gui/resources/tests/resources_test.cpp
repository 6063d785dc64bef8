#include "tava_test_gui/win32/resources.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tava_imagemaker/maker.hpp"

namespace {

using tava_test_gui::win32::EmbeddedResource;
using tava_test_gui::win32::ResourceLoader;

struct ImageCase {
    std::string_view name;
    int width;
    int height;
};

// The images the window lays out, at their sizes.
constexpr ImageCase kImages[] = {
    {"WARNING", 512, 512},           {"TAVA_PLUG_OUT", 212, 107},
    {"LOADING_TAVA", 800, 376},      {"TAVA_HDMI", 266, 407},
    {"TAVA_USBC", 158, 376},         {"TAVA_HDMI_REV", 205, 250},
    {"TAVA_USBC_REV", 139, 250},     {"TAVA_HDMI_SUCCESS", 214, 250},
    {"TAVA_USBC_SUCCESS", 164, 250}, {"TAVA_ERROR_UPDATE", 250, 250},
};

TEST(ResourceLoader, EveryImageAtItsOwnSize) {
    const ResourceLoader loader;
    for (const auto& c : kImages) {
        SCOPED_TRACE(std::string(c.name));
        auto bitmap = loader.image(c.name);
        ASSERT_TRUE(bitmap && bitmap->IsOk());
        EXPECT_EQ(bitmap->GetWidth(), c.width);
        EXPECT_EQ(bitmap->GetHeight(), c.height);
    }
}

TEST(ResourceLoader, IconGroupHoldsEverySize) {
    auto bundle = ResourceLoader().icon_group("UPDATER");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetIconCount(), 5u);
    for (int size : {128, 64, 48, 32, 16}) {
        SCOPED_TRACE(size);
        const wxIcon icon = bundle->GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetWidth(), size);
        EXPECT_EQ(icon.GetHeight(), size);
    }
}

TEST(ResourceLoader, ScalesToTheAskedSize) {
    const ResourceLoader loader;
    for (const wxSize size : {wxSize(133, 203), wxSize(600, 100), wxSize(1, 1)}) {
        SCOPED_TRACE(testing::PrintToString(size.GetWidth()) + "x" +
                     testing::PrintToString(size.GetHeight()));
        auto bitmap = loader.image("TAVA_HDMI", size);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetSize(), size);
    }
    EXPECT_FALSE(loader.image("TAVA_HDMI", wxSize(0, 10)));
}

// What the window gets when a resource is missing, of another type, or
// broken: none, never an empty or half-read bitmap.
TEST(ResourceLoader, NoneWhenMissingOrBroken) {
    const auto all = tava_test_gui::win32::embedded_resources();
    auto find = [&](std::string_view type, std::string_view name) {
        return *std::ranges::find_if(
            all, [&](const auto& r) { return r.type == type && r.name == name; });
    };
    EmbeddedResource truncated = find("IMAGE", "TAVA_USBC");
    truncated.bytes = truncated.bytes.first(truncated.bytes.size() / 2);
    EmbeddedResource not_png = find("IMAGE", "TAVA_HDMI");
    not_png.bytes = not_png.bytes.subspan(8);
    const std::vector<EmbeddedResource> table = {find("IMAGE", "TAVA_HDMI_REV"), truncated,
                                                 not_png};
    const ResourceLoader loader(table);

    EXPECT_TRUE(loader.image("TAVA_HDMI_REV"));
    EXPECT_FALSE(loader.image("WARNING"));        // left out of the table
    EXPECT_FALSE(loader.image("tava_hdmi_rev"));  // names are exact
    EXPECT_FALSE(loader.image("TAVA_USBC"));      // cut short
    EXPECT_FALSE(loader.image("TAVA_HDMI"));      // no signature
    EXPECT_FALSE(loader.icon_group("UPDATER"));
    // An icon group is not an image, nor an image an icon group.
    EXPECT_FALSE(ResourceLoader().image("UPDATER"));
    EXPECT_FALSE(ResourceLoader().icon_group("WARNING"));
}

// The bytes built into the program are the ones the maker draws again now:
// the build's output does not depend on the run that made it.
TEST(EmbeddedResources, AreWhatTheMakerDrawsAgain) {
    const auto embedded = tava_test_gui::win32::embedded_resources();
    const auto drawn = tava_imagemaker::make_resources();
    ASSERT_EQ(embedded.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(drawn[i].name + " " + std::to_string(drawn[i].size));
        EXPECT_EQ(embedded[i].type, drawn[i].type);
        EXPECT_EQ(embedded[i].name, drawn[i].name);
        EXPECT_EQ(embedded[i].size, drawn[i].size);
        EXPECT_TRUE(std::ranges::equal(embedded[i].bytes, drawn[i].png));
    }
}

}  // namespace
