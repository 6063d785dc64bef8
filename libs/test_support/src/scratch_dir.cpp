/*
 * Makes per-test scratch folders and small file helpers. A folder's name joins the prefix, the
 * running test's name, the process id, a random number drawn once per process and a counter. Any
 * leftover folder of that name is removed before it is made fresh, and the destructor removes it
 * again. The write helpers report trouble through non-fatal GoogleTest checks instead of throwing.
 */
#include "test_support/scratch_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace test_support {

namespace {

// GoogleTest has no current test outside a test body, hence the fixed name; slashes and spaces
// become underscores so the name stays one path component.
std::string test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) {
        return "outside-a-test";
    }
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (c == '/' || c == ' ') {
            c = '_';
        }
    }
    return name;
}

}  // namespace

ScratchDir::ScratchDir(std::string_view prefix) {
    static std::atomic<unsigned> counter{0};
    // Drawn once per process and placed beside the pid in the name.
    static const unsigned salt = std::random_device{}();
    path_ = std::filesystem::temp_directory_path() /
            (std::string(prefix) + "-" + test_name() + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(salt) + "-" + std::to_string(counter++));
    // Clears any leftover folder of the same name before making it anew.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code form keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string, since the stream yields no characters.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        // A failure to make the folders is ignored here; it shows up when the write fails and
        // good() is false.
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "could not write " << path;
}

void write_text(const std::filesystem::path& path, std::string_view text) {
    write_bytes(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void make_fifo(const std::filesystem::path& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << "could not make the FIFO " << path;
}

void make_sparse_file(const std::filesystem::path& path, std::uintmax_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::error_code ec;
    // resize_file grows the empty file to size bytes.
    std::filesystem::resize_file(path, size, ec);
    EXPECT_FALSE(ec) << "could not make the sparse file " << path << ": " << ec.message();
}

}  // namespace test_support
