// The program as a user starts it, timed from outside.
//
// Start to window: from the process's start to the first map of its
// top-level window, as the X server reports it (MapNotify, watched on the
// root window), with and without saved details (the second also starts the
// device-manager thread and the emulated unit's search). Each iteration
// also starts a bare 650 x 550 frame of the toolkit (bare_frame.cpp) the
// same way, so the figures say what the program adds to what any window of
// the toolkit costs: min, median and max of each, in milliseconds, and the
// ratio of the medians. Once its window is mapped a process is ended; the
// peak resident memory is the program's up to then. Every run gets its own
// simulated home; one Xvfb serves all. The first program to reach a fresh
// X server also loads the toolkit's GL stack to learn the server's visuals
// (the toolkit then keeps them on the server), so a bare frame reaches it
// first, untimed.
//
// Whole run: one whole HDMI update run with the scripted user, process start
// to exit, several times, against the stand-in service. The program's
// deployment sends to a fixed loopback port, so the runs take place in a
// network namespace of their own (with an X server of their own there):
// the port is theirs whatever else runs on the machine. Where no namespace
// can be made (not root), they run on the machine's network, and a port
// already taken shows as a stand-in that did not start.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui_test_support/x_server.hpp"
#include "test_support/scratch_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kMapTimeout = std::chrono::seconds(60);

/// A process started by the benchmark.
struct Child {
    pid_t pid = -1;
    SteadyClock::time_point started;
};

struct Finished {
    int status = -1;
    double seconds = 0;  // from the start to the exit
    long peak_rss_kib = 0;
};

/// Starts `argv` with the extra variables in `cwd`, its output thrown away.
Child start(const std::vector<std::string>& argv, const std::vector<std::string>& vars,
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
    Child child;
    child.started = SteadyClock::now();
    child.pid = fork();
    if (child.pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    return child;
}

/// Waits for `child` to end.
Finished reap(const Child& child) {
    Finished done;
    if (child.pid < 0) {
        return done;
    }
    struct rusage usage {};
    wait4(child.pid, &done.status, 0, &usage);
    done.seconds = std::chrono::duration<double>(SteadyClock::now() - child.started).count();
    done.peak_rss_kib = usage.ru_maxrss;
    return done;
}

/// Watches an X server for top-level windows being mapped: a connection of
/// its own that listens on the root window for its children's MapNotify.
class MapWatch {
public:
    explicit MapWatch(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (x_ != nullptr) {
            // A window may be gone by the time it is asked about: an error
            // the default handler would end the process for.
            XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
            XSync(x_, False);
            pid_atom_ = XInternAtom(x_, "_NET_WM_PID", False);
        }
    }
    ~MapWatch() {
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool ok() const { return x_ != nullptr; }

    /// The moment the first top-level window of `child` is mapped (a menu or
    /// a tooltip, which bypass a window manager, do not count); none when
    /// the process ends first or the time-out passes.
    std::optional<SteadyClock::time_point> first_map(const Child& child) {
        const auto deadline = SteadyClock::now() + kMapTimeout;
        while (SteadyClock::now() < deadline) {
            while (XPending(x_) > 0) {
                XEvent event;
                XNextEvent(x_, &event);
                const auto seen = SteadyClock::now();
                if (event.type == MapNotify && !event.xmap.override_redirect &&
                    belongs_to(event.xmap.window, child.pid)) {
                    return seen;
                }
            }
            // A child that ended stays unreaped, for reap().
            siginfo_t ended{};
            if (waitid(P_PID, static_cast<id_t>(child.pid), &ended, WEXITED | WNOHANG | WNOWAIT) !=
                    0 ||
                ended.si_pid == child.pid) {
                return std::nullopt;
            }
            pollfd fd{ConnectionNumber(x_), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        return std::nullopt;
    }

    /// Throws away what earlier processes left.
    void drain() {
        XSync(x_, False);
        while (XPending(x_) > 0) {
            XEvent event;
            XNextEvent(x_, &event);
        }
    }

private:
    /// Whether the window says it is `pid`'s (a window that says nothing is
    /// taken as the one running process's).
    bool belongs_to(Window window, pid_t pid) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) != Success ||
            data == nullptr) {
            return true;
        }
        const bool same = format == 32 && items == 1 &&
                          static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
        return same;
    }

    Display* x_;
    Atom pid_atom_ = None;
};

/// Milliseconds (or seconds) of several runs.
class Spread {
public:
    void add(double value) { values_.push_back(value); }
    bool empty() const { return values_.empty(); }
    double min() const { return *std::min_element(values_.begin(), values_.end()); }
    double max() const { return *std::max_element(values_.begin(), values_.end()); }
    double median() const {
        std::vector<double> v = values_;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    }
    void report(benchmark::State& state, const std::string& name) const {
        if (empty()) {
            return;
        }
        state.counters[name + "_min"] = min();
        state.counters[name + "_median"] = median();
        state.counters[name + "_max"] = max();
    }

private:
    std::vector<double> values_;
};

std::vector<std::string> toolkit_vars(const std::string& display) {
    return {"DISPLAY=" + display, "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory", "GDK_BACKEND=x11"};
}

std::vector<std::string> program_vars(const std::string& display, const fs::path& home,
                                      const fs::path& out) {
    auto vars = toolkit_vars(display);
    vars.insert(vars.end(), {"TAVA_SIM_HOME=" + home.string(), "TAVA_SCRIPT_OUT=" + out.string(),
                             "TAVA_SIM_TIME_SCALE=60"});
    return vars;
}

/// Starts `argv` and times it to its window's first map, then ends it.
struct Mapped {
    std::optional<double> ms;
    Finished done;
};
Mapped time_to_first_map(MapWatch& watch, const std::vector<std::string>& argv,
                         const std::vector<std::string>& vars, const fs::path& cwd) {
    watch.drain();
    Mapped m;
    Child child = start(argv, vars, cwd);
    if (child.pid < 0) {
        return m;
    }
    if (auto mapped = watch.first_map(child)) {
        m.ms = std::chrono::duration<double, std::milli>(*mapped - child.started).count();
    }
    kill(child.pid, SIGKILL);
    m.done = reap(child);
    return m;
}

/// An X server that a bare frame has reached once, so the toolkit's
/// one-off work on a fresh server is not in any timed run.
bool warm_up(const std::string& display) {
    MapWatch watch(display);
    test_support::ScratchDir dir("program-bench");
    return watch.ok() &&
           time_to_first_map(watch, {TAVA_BARE_FRAME}, toolkit_vars(display), dir.path())
               .ms.has_value();
}

/// One Xvfb for the start-to-window runs, stopped when the program exits.
const std::string& display() {
    static test_support::gui::XServer server;
    static const bool started = server.start() && warm_up(server.display());
    if (!started) {
        std::abort();
    }
    return server.display();
}

void start_to_first_map(benchmark::State& state, bool saved_details) {
    MapWatch watch(display());
    if (!watch.ok()) {
        state.SkipWithError("cannot watch the X server");
        return;
    }
    Spread program;
    Spread bare;
    long peak = 0;
    long least = 0;
    for (auto _ : state) {
        test_support::ScratchDir dir("program-bench");
        fs::create_directories(dir.path() / "cwd");
        if (saved_details) {
            // A first run that logs in leaves the details behind; the timed
            // run then starts the device-manager thread at once.
            auto vars = program_vars(display(), dir.path() / "home", dir.path() / "first");
            vars.push_back("TAVA_SCRIPT_STOP_AT=waiting");
            Finished first = reap(start({TAVA_SCRIPTED_PROGRAM}, vars, dir.path() / "cwd"));
            if (!WIFEXITED(first.status) || WEXITSTATUS(first.status) != 0) {
                state.SkipWithError("the first run did not log in");
                return;
            }
        }
        Mapped frame =
            time_to_first_map(watch, {TAVA_BARE_FRAME}, toolkit_vars(display()), dir.path());
        Mapped run = time_to_first_map(
            watch, {TAVA_PROGRAM}, program_vars(display(), dir.path() / "home", dir.path() / "out"),
            dir.path() / "cwd");
        if (!frame.ms || !run.ms) {
            state.SkipWithError(!run.ms ? "the program's window was never mapped"
                                        : "the bare frame was never mapped");
            return;
        }
        state.SetIterationTime(*run.ms / 1000.0);
        program.add(*run.ms);
        bare.add(*frame.ms);
        peak = std::max(peak, run.done.peak_rss_kib);
        least = least == 0 ? run.done.peak_rss_kib : std::min(least, run.done.peak_rss_kib);
    }
    program.report(state, "program_ms");
    bare.report(state, "bare_frame_ms");
    if (!program.empty()) {
        state.counters["ratio_of_medians"] = program.median() / bare.median();
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["least_peak_rss_MiB"] = static_cast<double>(least) / 1024.0;
}

void BM_StartToFirstMap_Login(benchmark::State& state) {
    start_to_first_map(state, false);
}
void BM_StartToFirstMap_SavedDetails(benchmark::State& state) {
    start_to_first_map(state, true);
}

/// The calling thread, and what it starts from then on, in a network
/// namespace of its own with its loopback up, for the object's life; then
/// back on the machine's network.
class OwnNetwork {
public:
    OwnNetwork() {
        int outer = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (outer < 0) {
            return;
        }
        if (unshare(CLONE_NEWNET) != 0) {
            close(outer);
            return;
        }
        outer_ = outer;
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            return;
        }
        ifreq lo{};
        std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
        if (ioctl(s, SIOCGIFFLAGS, &lo) == 0) {
            lo.ifr_flags |= IFF_UP;
            up_ = ioctl(s, SIOCSIFFLAGS, &lo) == 0;
        }
        close(s);
    }
    ~OwnNetwork() {
        if (outer_ >= 0) {
            setns(outer_, CLONE_NEWNET);
            close(outer_);
        }
    }
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;

    /// Whether the namespace was made (false: the machine's network).
    bool own() const { return outer_ >= 0; }
    bool loopback_up() const { return up_; }

private:
    int outer_ = -1;
    bool up_ = false;
};

/// The stand-in service, serving once it has said so.
class StandIn {
public:
    explicit StandIn(const fs::path& reports) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            execl(TAVA_STANDIN, TAVA_STANDIN, "--reports", reports.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        output_ = out[0];
        char c = 0;
        while (read(output_, &c, 1) == 1 && c != '\n') {
            first_line_ += c;
        }
    }
    ~StandIn() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            close(output_);
        }
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool serving() const { return first_line_.starts_with("Serving on "); }
    /// What it said first (where it serves, or why it does not).
    const std::string& first_line() const { return first_line_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;  // open while it runs, so that it can still write
    std::string first_line_;
};

void BM_WholeHdmiUpdateRun(benchmark::State& state) {
    OwnNetwork network;
    if (network.own() && !network.loopback_up()) {
        state.SkipWithError("the run's own network has no loopback");
        return;
    }
    // The server of the start-to-window runs listens on the machine's
    // network (an abstract socket): the runs here get one of their own.
    test_support::gui::XServer server;
    if (!server.start() || !warm_up(server.display())) {
        state.SkipWithError("no X server");
        return;
    }
    Spread seconds;
    long peak = 0;
    for (auto _ : state) {
        test_support::ScratchDir dir("program-bench");
        fs::create_directories(dir.path() / "cwd");
        fs::create_directories(dir.path() / "reports");
        StandIn standin(dir.path() / "reports");
        if (!standin.serving()) {
            const std::string why = "the stand-in service did not start: " + standin.first_line();
            state.SkipWithError(why.c_str());
            return;
        }
        Finished done =
            reap(start({TAVA_SCRIPTED_PROGRAM},
                       program_vars(server.display(), dir.path() / "home", dir.path() / "out"),
                       dir.path() / "cwd"));
        if (!WIFEXITED(done.status) || WEXITSTATUS(done.status) != 0) {
            state.SkipWithError("the whole run failed");
            return;
        }
        // The run's report reached this stand-in, not a service elsewhere.
        if (fs::is_empty(dir.path() / "reports")) {
            state.SkipWithError("the stand-in service received no report");
            return;
        }
        state.SetIterationTime(done.seconds);
        seconds.add(done.seconds);
        peak = std::max(peak, done.peak_rss_kib);
    }
    seconds.report(state, "run_s");
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["own_network"] = network.own() ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_StartToFirstMap_Login)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_StartToFirstMap_SavedDetails)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_WholeHdmiUpdateRun)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(5);
