#pragma once
// A fresh folder for one test, under the system's temporary folder, removed
// with everything in it when the object goes. Its name holds the test's name,
// the process id and a counter, so tests of one binary and several suite
// runs at once never share a folder.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class ScratchDir {
public:
    /// `prefix` starts the folder's name (the area under test, for people
    /// looking at a leftover folder).
    explicit ScratchDir(std::string_view prefix = "tava");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// The whole content of a file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
/// Writes (replacing) a file, making its folders; the test fails when it
/// cannot.
void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void write_text(const std::filesystem::path& path, std::string_view text);
/// A named pipe (FIFO) at `path`; opening it for reading or writing blocks
/// until the other side is opened too. The test fails when it cannot be made.
void make_fifo(const std::filesystem::path& path);
/// A new sparse file of `size` bytes (zeros, taking no room on disk).
void make_sparse_file(const std::filesystem::path& path, std::uintmax_t size);

}  // namespace test_support
