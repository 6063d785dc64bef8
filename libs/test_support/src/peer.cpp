/*
 * Runs an outside program without a shell and gathers what it prints. run_peer spawns it with
 * posix_spawnp, with input from /dev/null and both output streams sent into one pipe. It reads the
 * pipe to end of file, then reaps the child. peer_available searches PATH one entry at a time, and
 * read_json_back builds a small python script on top of run_peer.
 */
#include "test_support/peer.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace test_support {

PeerResult run_peer(const std::vector<std::string>& argv) {
    PeerResult result;
    if (argv.empty()) {
        result.output = "no program named";
        return result;
    }
    int pipe_fds[2];
    // O_CLOEXEC keeps the raw pipe ends out of the child; the copies dup2 makes onto 1 and 2 do
    // not carry the flag and stay open across exec.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.output = "pipe failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);

    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        result.output = "could not start " + argv[0];
        return result;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal leaves exit_code empty, as does a failed start.
    if (WIFEXITED(status)) {
        // 127: posix_spawnp found the program but the child could not run it.
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

bool peer_available(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry stands for the current folder.
        auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::string read_json_back(const std::filesystem::path& file, const std::string& expression) {
    // The expression is pasted into the for loop, so a tuple or generator over r yields one JSON
    // line per value; with -c, python puts the file's path in sys.argv[1].
    const std::string script =
        "import json,sys\n"
        "r=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "for v in (" +
        expression + "):\n    print(json.dumps(v))\n";
    auto peer = run_peer({"python3", "-c", script, file.string()});
    // A non-fatal check: the output is returned either way, with python's error text in it on
    // failure.
    EXPECT_TRUE(peer.succeeded()) << peer.output;
    return peer.output;
}

}  // namespace test_support
