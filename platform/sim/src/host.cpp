#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "host_process.hpp"
#include "platform/sim/host.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

namespace platform::sim {

std::optional<std::filesystem::path> host_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<int> spawn_host_process(const std::filesystem::path& executable,
                                      const std::vector<std::string>& args) {
    std::vector<std::string> strings{executable.string()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : strings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // Only the standard streams go to the new process: the log file, the
    // display connection and the like stay this process's own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return std::nullopt;
    }
    return static_cast<int>(pid);
}

DWORD wait_host_process(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    if (WIFSIGNALED(status)) {
        return static_cast<DWORD>(128 + WTERMSIG(status));
    }
    return static_cast<DWORD>(WEXITSTATUS(status));
}

bool host_process_runs(int pid) {
    if (pid <= 0) {
        return false;
    }
    // Another user's process exists too, though it may not be signalled.
    if (::kill(pid, 0) != 0 && errno != EPERM) {
        return false;
    }
    // "pid (name) state ...": an ended process that its parent has not
    // waited for yet (Z) or one being removed (X) no longer runs.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto name_end = line.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < line.size()) {
        const char state = line[name_end + 2];
        return state != 'Z' && state != 'X';
    }
    return true;
}

}  // namespace platform::sim
