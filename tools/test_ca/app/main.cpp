// tava-devca --out DIR: makes the development build's CA and the loopback
// service's certificate into DIR: ca.pem, ca-key.pem, server.pem,
// server-key.pem. The build runs it once into the build tree.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tava_test_ca/authority.hpp"

namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--out" && i + 1 < argc) {
            out = argv[++i];
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: tava-devca --out DIR\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(out);
        // Two years: long enough for a build tree, never committed.
        auto ca =
            tava_test_ca::Authority::make("Tava development CA", std::chrono::hours(24 * 730));
        auto server = ca.issue_server(tava_test_ca::loopback_names(), std::chrono::hours(24 * 730));
        write(out / "ca.pem", ca.cert_pem());
        write(out / "ca-key.pem", ca.pem().key_pem);
        write(out / "server.pem", server.cert_pem);
        write(out / "server-key.pem", server.key_pem);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tava-devca: %s\n", e.what());
        return 1;
    }
    return 0;
}
