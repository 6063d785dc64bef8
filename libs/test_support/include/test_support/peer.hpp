#pragma once
// Runs a program that checks what the project wrote (edid-decode, python3,
// openssl, unzip): no shell, arguments passed as they are, standard input
// from /dev/null, standard output and error captured together.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct PeerResult {
    /// The exit status; none when the program could not be started or was
    /// ended by a signal.
    std::optional<int> exit_code;
    std::string output;

    bool succeeded() const { return exit_code == 0; }
};

/// `argv[0]` is looked up on PATH.
PeerResult run_peer(const std::vector<std::string>& argv);

/// Whether `program` is on PATH.
bool peer_available(const std::string& program);

/// Reads the JSON file `file` with python3's own JSON module as `r` and
/// prints each value of the python `expression` (a tuple or a generator
/// over `r`) as JSON, one a line; the test fails when python does.
std::string read_json_back(const std::filesystem::path& file, const std::string& expression);

}  // namespace test_support
