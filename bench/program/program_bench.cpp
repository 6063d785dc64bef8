// The program as a user starts it, timed from outside: process start to the
// window shown (the scripted build stops there), with and without saved
// details (the second also starts the device-manager thread and the
// emulated unit's search), and the peak resident memory of one whole HDMI
// update run. Every run gets its own simulated home; one Xvfb serves all.
// The first program to reach a fresh X server also loads the toolkit's GL
// stack to learn the server's visuals (the toolkit then keeps them on the
// server): peak_rss_MiB shows that run, least_peak_rss_MiB the others.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui_test_support/x_server.hpp"
#include "test_support/scratch_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Finished {
    int status = -1;
    double seconds = 0;
    long peak_rss_kib = 0;
};

/// Starts `argv` with the extra variables and waits for it.
Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& vars,
             const fs::path& cwd) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        env_text.emplace_back(*e);
    }
    env_text.insert(env_text.end(), vars.begin(), vars.end());
    std::vector<char*> envp;
    for (auto& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);
    // fork and exec, not posix_spawn: the child's peak memory (ru_maxrss)
    // is then its own from the exec on.
    auto start = std::chrono::steady_clock::now();
    Finished done;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        return done;
    }
    struct rusage usage {};
    wait4(pid, &done.status, 0, &usage);
    done.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done.peak_rss_kib = usage.ru_maxrss;
    return done;
}

/// One Xvfb for the whole benchmark program.
/// Stopped when the program exits.
const std::string& display() {
    static test_support::gui::XServer server;
    static const bool started = server.start();
    if (!started) {
        std::abort();
    }
    return server.display();
}

std::vector<std::string> program_vars(const fs::path& home, const fs::path& out) {
    return {"DISPLAY=" + display(),           "NO_AT_BRIDGE=1",
            "GSETTINGS_BACKEND=memory",       "GDK_BACKEND=x11",
            "TAVA_SIM_HOME=" + home.string(), "TAVA_SCRIPT_OUT=" + out.string(),
            "TAVA_SIM_TIME_SCALE=60"};
}

void start_to_window(benchmark::State& state, bool saved_details) {
    long peak = 0;
    long least = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test_support::ScratchDir dir;
        fs::create_directories(dir.path() / "cwd");
        if (saved_details) {
            // A first run that logs in leaves the details behind; the timed
            // run then starts the device-manager thread at once.
            run(
                {TAVA_SCRIPTED_PROGRAM},
                [&] {
                    auto vars = program_vars(dir.path() / "home", dir.path() / "first");
                    vars.push_back("TAVA_SCRIPT_STOP_AT=waiting");
                    return vars;
                }(),
                dir.path() / "cwd");
        }
        auto vars = program_vars(dir.path() / "home", dir.path() / "out");
        vars.push_back("TAVA_SCRIPT_STOP_AT=shown");
        state.ResumeTiming();
        Finished done = run({TAVA_SCRIPTED_PROGRAM}, vars, dir.path() / "cwd");
        state.SetIterationTime(done.seconds);
        if (!WIFEXITED(done.status) || WEXITSTATUS(done.status) != 0) {
            state.SkipWithError("the program did not reach its window");
            return;
        }
        peak = std::max(peak, done.peak_rss_kib);
        least = least == 0 ? done.peak_rss_kib : std::min(least, done.peak_rss_kib);
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["least_peak_rss_MiB"] = static_cast<double>(least) / 1024.0;
}

void BM_StartToWindowShown_Login(benchmark::State& state) {
    start_to_window(state, false);
}
void BM_StartToWindowShown_SavedDetails(benchmark::State& state) {
    start_to_window(state, true);
}

void BM_WholeHdmiUpdateRun(benchmark::State& state) {
    for (auto _ : state) {
        test_support::ScratchDir dir;
        fs::create_directories(dir.path() / "cwd");
        fs::create_directories(dir.path() / "reports");
        // The service first, serving once it has printed its address.
        pid_t standin = 0;
        std::string reports = (dir.path() / "reports").string();
        char* standin_argv[] = {const_cast<char*>(TAVA_STANDIN), const_cast<char*>("--reports"),
                                reports.data(), nullptr};
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn(&standin, TAVA_STANDIN, &actions, nullptr, standin_argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
        }
        Finished done =
            run({TAVA_SCRIPTED_PROGRAM}, program_vars(dir.path() / "home", dir.path() / "out"),
                dir.path() / "cwd");
        kill(standin, SIGTERM);
        waitpid(standin, nullptr, 0);
        close(out[0]);
        state.SetIterationTime(done.seconds);
        if (!WIFEXITED(done.status) || WEXITSTATUS(done.status) != 0) {
            state.SkipWithError("the whole run failed");
            return;
        }
        state.counters["peak_rss_MiB"] = static_cast<double>(done.peak_rss_kib) / 1024.0;
    }
}

}  // namespace

BENCHMARK(BM_StartToWindowShown_Login)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_StartToWindowShown_SavedDetails)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_WholeHdmiUpdateRun)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
