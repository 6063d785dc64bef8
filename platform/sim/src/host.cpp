#include "platform/sim/host.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

Program host_program(std::filesystem::path executable) {
    return [executable = std::move(executable)](ProgramRun& run) -> DWORD {
        std::vector<std::string> args{executable.string()};
        if (run.argv.size() > 1) {
            args.insert(args.end(), run.argv.begin() + 1, run.argv.end());
        }
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        // Only the standard streams go to the new process: the log file, the
        // display connection and the like stay this process's own.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t pid = 0;
        int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            return 127;
        }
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
    };
}

}  // namespace platform::sim
