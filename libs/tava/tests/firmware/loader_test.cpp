// Loading a firmware file of either format from disk.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "firmware/test_util.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/firmware/firmware.hpp"
#include "tava_fwmaker/maker.hpp"

namespace tava::firmware {
namespace {

using quorv_logger::Level;

// Both files are written with the same .fw extension, so the loader has to tell the two formats
// apart by their content alone.
TEST(LoadFirmwareFile, ReadsEitherFormat) {
    test::ScratchDir dir;
    tava_fwmaker::ImageSetOptions options;
    options.version = {2, 5, 1, 77};
    const auto plain = tava_fwmaker::make_image_set(options);
    const auto container = tava_fwmaker::make_container(options);
    ASSERT_TRUE(container.has_value());
    test::write_bytes(dir / "plain.fw", plain);
    test::write_bytes(dir / "enc.fw", *container);

    auto a = load_firmware_file(dir / "enc.fw");
    ASSERT_TRUE(a.has_value()) << a.error().message();
    EXPECT_TRUE((*a)->is_encrypted());
    EXPECT_EQ((*a)->version(), (std::array<uint32_t, 4>{2, 5, 1, 77}));

    auto b = load_firmware_file(dir / "plain.fw");
    ASSERT_TRUE(b.has_value()) << b.error().message();
    EXPECT_FALSE((*b)->is_encrypted());
    EXPECT_EQ((*b)->version(), (std::array<uint32_t, 4>{2, 5, 1, 77}));
    // In the plain set, image 1's bytes start at offset 2048 and span 30720 bytes.
    EXPECT_EQ((*b)->image1_bytes(), test::slice(plain, 2048, 30720));
}

TEST(LoadFirmwareFile, MissingPathsAndFoldersAreNotFound) {
    test::ScratchDir dir;
    // A missing path and an existing folder both give InputFileNotFound.
    for (const auto& path : {dir / "absent.fw", dir.path()}) {
        auto fw = load_firmware_file(path);
        ASSERT_FALSE(fw.has_value()) << path;
        EXPECT_EQ(fw.error().kind(), FileError::Kind::InputFileNotFound) << path;
    }
}

TEST(LoadFirmwareFile, AFileOfNeitherFormatIsRefusedWithBothReasonsLogged) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* container_reason;
        const char* image_set_reason;
    };
    // Flipping one payload byte keeps the magic and the length right, so the container reader
    // refuses only the CRC.
    auto broken_container = *tava_fwmaker::make_container({});
    broken_container[500] ^= 1;
    auto mixed_versions = tava_fwmaker::make_image_set({});
    // The flipped bit makes the set's images disagree on version. The image-set reader then
    // refuses with InvalidFirmwareVersion instead of a length error, while the container reader
    // still fails on the magic.
    mixed_versions[32768 + 199] ^= 1;
    // The 300-byte text is long enough for a container header but has the wrong magic. It is too
    // short for an image set, which is why the two reasons differ.
    const Case cases[] = {
        {"empty", {}, "InvalidFileLength", "InvalidFileLength"},
        {"text", std::vector<uint8_t>(300, 'a'), "InvalidFileMagic", "InvalidFileLength"},
        {"container with a bad crc", broken_container, "InvalidFileCrc", "InvalidFileLength"},
        {"image set of two versions", mixed_versions, "InvalidFileMagic", "InvalidFirmwareVersion"},
    };
    test::ScratchDir dir;
    for (const auto& c : cases) {
        test::write_bytes(dir / "x.fw", c.bytes);
        // A new capture is made for each case, so each case's log lines are checked apart from the
        // others.
        quorv_logger::LogCapture capture;
        auto fw = load_firmware_file(dir / "x.fw");
        ASSERT_FALSE(fw.has_value()) << c.what;
        // The caller gets only InvalidFileFormat. Each reader's own reason shows up only as a
        // Debug line under the tava::firmware target.
        EXPECT_EQ(fw.error().kind(), FileError::Kind::InvalidFileFormat) << c.what;
        EXPECT_TRUE(
            capture.contains(Level::Debug, "tava::firmware",
                             std::string("Not an encrypted firmware file: ") + c.container_reason))
            << c.what;
        EXPECT_TRUE(
            capture.contains(Level::Debug, "tava::firmware",
                             std::string("Not a plain firmware image set: ") + c.image_set_reason))
            << c.what;
    }
}

// Only a regular file of a size that a firmware file can have is read: a
// larger one is refused by its size before anything is read (a huge sparse
// file costs neither time nor memory), and a pipe is never opened in a way
// that waits for a writer.
TEST(LoadFirmwareFile, OnlyRegularFilesOfAFirmwareSizeAreRead) {
    // Pads a valid image set with trailing zeros up to the requested size. The case at exactly
    // kMaxFileSize must load, so trailing zeros after the set are accepted.
    auto padded_set = [](size_t size) {
        auto bytes = tava_fwmaker::make_image_set({});
        bytes.resize(size, 0);
        return bytes;
    };
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        std::optional<FileError::Kind> error;  // none: it loads
    };
    // Files over the size limit, including a 16 GiB sparse file (16 << 30 bytes), are refused as
    // InvalidFileFormat. A FIFO is refused with the I/O kind, FileError.
    const Case cases[] = {
        {"an image set padded to the largest size",
         [&](const auto& p) { test::write_bytes(p, padded_set(kMaxFileSize)); }, std::nullopt},
        {"an image set padded one byte past the largest size",
         [&](const auto& p) { test::write_bytes(p, padded_set(kMaxFileSize + 1)); },
         FileError::Kind::InvalidFileFormat},
        {"a sparse file of 16 GiB",
         [](const auto& p) { test_support::make_sparse_file(p, std::uintmax_t{16} << 30); },
         FileError::Kind::InvalidFileFormat},
        {"a FIFO", [](const auto& p) { test_support::make_fifo(p); }, FileError::Kind::FileError},
    };
    for (const auto& c : cases) {
        test::ScratchDir dir;
        c.make(dir / "tava-hdmi-9_9_9_9.fw");
        quorv_logger::LogCapture capture;
        auto fw = load_firmware_file(dir / "tava-hdmi-9_9_9_9.fw");
        // When no error is expected the file must load. The streamed error() message is evaluated
        // only if the expectation fails.
        if (!c.error) {
            EXPECT_TRUE(fw.has_value()) << c.what << ": " << fw.error().message();
            continue;
        }
        // Checks has_value before error() is read, because a file that loaded anyway has no error
        // to report.
        if (fw.has_value()) {
            ADD_FAILURE() << c.what << ": loaded";
            continue;
        }
        EXPECT_EQ(fw.error().kind(), *c.error) << c.what << ": " << fw.error().message();
        // Refused before either reader saw a byte.
        EXPECT_EQ(capture.texts("tava::firmware"), std::vector<std::string>{}) << c.what;
    }
}

// An MDP-kind container, loaded through the generic loader, must save back byte for byte through
// the pointer the loader returned.
TEST(LoadFirmwareFile, SavedFilesLoadBackTheSame) {
    test::ScratchDir dir;
    tava_fwmaker::ImageSetOptions options;
    options.kind = tava_fwmaker::Kind::Mdp;
    const auto container = *tava_fwmaker::make_container(options);
    test::write_bytes(dir / "in.fw", container);
    auto fw = load_firmware_file(dir / "in.fw");
    ASSERT_TRUE(fw.has_value());
    ASSERT_TRUE((*fw)->save(dir / "out.fw").has_value());
    EXPECT_EQ(test::read_bytes(dir / "out.fw"), container);
}

}  // namespace
}  // namespace tava::firmware
