#include "tava_imagemaker/maker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

using tava_imagemaker::Canvas;
using tava_imagemaker::Resource;
using tava_imagemaker::Rgba;

// Reads each PNG named on the command line as a decoder would: checks the
// signature, every chunk's CRC, the header (8-bit RGBA, no interlace) and
// that the image data inflates to one filter byte plus width * 4 bytes per
// row; writes the pixels (unfiltered) beside it as FILE.rgba and prints
// "FILE WIDTH HEIGHT".
constexpr const char* kPngReader = R"(
import struct, sys, zlib
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path + ': signature'
    pos, chunks = 8, []
    while pos < len(data):
        (length,) = struct.unpack('>I', data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, '%s: CRC of %s' % (path, kind)
        chunks.append((kind, body))
        pos += 12 + length
    assert pos == len(data), path + ': trailing bytes'
    assert chunks[0][0] == b'IHDR' and chunks[-1] == (b'IEND', b''), path + ': chunk order'
    w, h, depth, colour, method, filtering, interlace = struct.unpack('>IIBBBBB', chunks[0][1])
    assert (depth, colour, method, filtering, interlace) == (8, 6, 0, 0, 0), path + ': header'
    raw = zlib.decompress(b''.join(body for kind, body in chunks if kind == b'IDAT'))
    stride = 1 + w * 4
    assert len(raw) == h * stride, '%s: %d bytes of image data' % (path, len(raw))
    rows = [raw[y * stride:(y + 1) * stride] for y in range(h)]
    assert all(row[0] == 0 for row in rows), path + ': filtered row'
    open(path + '.rgba', 'wb').write(b''.join(row[1:] for row in rows))
    print(path, w, h)
)";

std::string file_name(const Resource& r) {
    return r.type == "ICON" ? r.name + "-" + std::to_string(r.size) + ".png" : r.name + ".png";
}

// Every image and icon size is a valid PNG to python's reader and holds
// exactly the pixels drawn.
TEST(ImageMaker, EveryPngReadsBackToItsPixels) {
    const auto resources = tava_imagemaker::make_resources();
    test_support::ScratchDir dir("imagemaker");
    std::vector<std::string> argv = {"python3", "-c", kPngReader};
    for (const auto& r : resources) {
        test_support::write_bytes(dir / file_name(r), r.png);
        argv.push_back((dir / file_name(r)).string());
    }
    const auto result = test_support::run_peer(argv);
    ASSERT_TRUE(result.succeeded()) << result.output;
    for (const auto& r : resources) {
        SCOPED_TRACE(file_name(r));
        const auto path = (dir / file_name(r)).string();
        EXPECT_THAT(result.output,
                    ::testing::HasSubstr(path + " " + std::to_string(r.pixels.width) + " " +
                                         std::to_string(r.pixels.height)));
        EXPECT_TRUE(test_support::read_bytes(path + ".rgba") == r.pixels.rgba);
    }
}

// A small canvas with transparent, half-transparent and opaque pixels, so
// the byte order within a pixel and of the rows shows.
TEST(ImageMaker, EncodesRowsAndChannelsInOrder) {
    Canvas canvas(3, 2);
    canvas.set(0, 0, {255, 0, 0, 255});
    canvas.set(2, 0, {0, 0, 255, 128});
    canvas.set(1, 1, {1, 2, 3, 4});
    test_support::ScratchDir dir("imagemaker");
    test_support::write_bytes(dir / "small.png", tava_imagemaker::encode_png(canvas));
    const auto result =
        test_support::run_peer({"python3", "-c", kPngReader, (dir / "small.png").string()});
    ASSERT_TRUE(result.succeeded()) << result.output;
    EXPECT_THAT(test_support::read_bytes(dir / "small.png.rgba"),
                ::testing::ElementsAre(255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128,  //
                                       0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0));
}

TEST(ImageMaker, SameBytesOnEveryRun) {
    const auto first = tava_imagemaker::make_resources();
    const auto second = tava_imagemaker::make_resources();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i].png == second[i].png) << file_name(first[i]);
    }
    EXPECT_EQ(tava_imagemaker::generated_source(first), tava_imagemaker::generated_source(second));
}

// The screens' own orange (240, 133, 50) is counted by the window's tests;
// no image may bring pixels anywhere near it. Every image also shows more
// than one colour (its label), and no two images look the same.
TEST(ImageMaker, NoOrangeAndEveryImageDistinct) {
    const auto resources = tava_imagemaker::make_resources();
    for (const auto& r : resources) {
        SCOPED_TRACE(file_name(r));
        int orange_like = 0;
        std::vector<Rgba> colours;
        for (int y = 0; y < r.pixels.height; ++y) {
            for (int x = 0; x < r.pixels.width; ++x) {
                const Rgba c = r.pixels.at(x, y);
                if (c.a == 0) {
                    continue;
                }
                if (std::abs(c.r - 240) < 64 && std::abs(c.g - 133) < 64 &&
                    std::abs(c.b - 50) < 64) {
                    ++orange_like;
                }
                if (std::ranges::find(colours, c) == colours.end()) {
                    colours.push_back(c);
                }
            }
        }
        EXPECT_EQ(orange_like, 0);
        EXPECT_GE(colours.size(), 2u);
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        for (size_t j = i + 1; j < resources.size(); ++j) {
            EXPECT_FALSE(resources[i].pixels.rgba == resources[j].pixels.rgba)
                << file_name(resources[i]) << " and " << file_name(resources[j]);
        }
    }
}

}  // namespace
