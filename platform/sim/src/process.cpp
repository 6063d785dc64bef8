// The process family on the simulated machine: the programs of the machine's
// table run on threads of their own, their standard output and error go
// through bounded pipes (a writer blocks while the pipe is full, as on
// Windows), and the handles are tracked by the machine like every other.

#include "platform/process.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/utf.hpp"
#include "file_handles.hpp"
#include "host_process.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace sim {

namespace {

// The default buffer size of an anonymous pipe, small enough that a test
// writing more than it finds a reader that does not keep up.
constexpr size_t kPipeCapacity = 4096;

// A bounded byte queue shared by both ends of a pipe and by any child threads that write to it.
// writers counts the open write ends: the handle from CreatePipe plus one for each child that
// inherited it. A reader sees the end of data only once the buffer is empty and writers has
// reached zero. reader_open turns false when the read handle is closed, which releases every
// blocked writer.
struct Pipe {
    std::mutex m;
    std::condition_variable cv;
    std::string buffer;
    size_t capacity = kPipeCapacity;
    int writers = 0;
    bool reader_open = true;

    // Writes in pieces as room appears. With a capacity of 4096 and 3000 bytes buffered, a
    // 2000-byte write appends 1096 bytes, wakes the readers, waits for them to drain, then appends
    // the other 904.
    void write(std::string_view data) {
        std::unique_lock lock(m);
        while (!data.empty()) {
            cv.wait(lock, [&] { return buffer.size() < capacity || !reader_open; });
            if (!reader_open) {
                return;  // broken pipe: the rest is lost
            }
            size_t n = std::min(data.size(), capacity - buffer.size());
            buffer.append(data.substr(0, n));
            data.remove_prefix(n);
            cv.notify_all();
        }
    }
    // Called when a child's program returns. Waking the readers lets one blocked on an empty
    // buffer notice that writers has reached zero and fail with a broken pipe.
    void drop_writer() {
        std::lock_guard lock(m);
        --writers;
        cv.notify_all();
    }
};

// One handle's view of a pipe: which end it is and whether a child may inherit it. Both ends point
// to the same Pipe.
struct PipeEnd {
    PipeEnd(std::shared_ptr<Pipe> p, bool w, bool i) : pipe(std::move(p)), write(w), inherit(i) {}
    std::shared_ptr<Pipe> pipe;
    bool write = false;
    /// Set by SetHandleInformation while another thread may start a process.
    std::atomic<bool> inherit = false;
};

// Shared by the process handle, the thread handle and the program's own thread. done and exit_code
// change together under m, and cv wakes waiters when the program returns.
struct Process {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    DWORD exit_code = kStillActive;
    /// A process of the host that OpenProcess opened (not one the machine
    /// started): its state is the host's, asked when needed. It is opened
    /// for queries only, so it cannot be waited on.
    int host_pid = 0;
};

// The processes the machine started, by id, while anything holds them (a
// handle, or their own running thread): OpenProcess finds them by their id.
std::mutex started_mutex;
// Weak pointers, so this map never keeps a process alive; expired entries are removed on each
// CreateProcessW.
std::map<DWORD, std::weak_ptr<Process>> started_by_id;

// Kind names under which these objects are opened in the machine's handle table and later looked
// up or taken again.
constexpr std::string_view kPipe = "pipe";
constexpr std::string_view kProcess = "process";
constexpr std::string_view kThread = "thread";

// Only ASCII letters are lowered; any other byte, including the bytes of UTF-8 sequences, is kept
// as is.
std::string lower(std::string s) {
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// The program's table name from the name it was started by.
std::string program_key(std::string name) {
    // C:\Tools\DxDiag.EXE becomes dxdiag: everything up to the last slash of either kind is cut,
    // the rest is lowered and .exe is dropped. A name that is only .exe keeps it, since its size
    // is not above 4.
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    name = lower(std::move(name));
    if (name.size() > 4 && name.ends_with(".exe")) {
        name.resize(name.size() - 4);
    }
    return name;
}

std::shared_ptr<PipeEnd> pipe_end(Machine& m, HANDLE h) {
    return std::static_pointer_cast<PipeEnd>(m.handles().get(h, kPipe));
}

// The pipe a child writes to through an inherited handle; null when the
// handle is no inheritable write end (its output goes nowhere).
std::shared_ptr<Pipe> inherited_writer(Machine& m, HANDLE h) {
    auto end = pipe_end(m, h);
    if (!end || !end->write || !end->inherit) {
        return nullptr;
    }
    // Every child that inherits the end counts as one more writer. The reader therefore sees the
    // end of data only after the parent has closed its write handle and every such child has
    // ended.
    std::lock_guard lock(end->pipe->m);
    ++end->pipe->writers;
    return end->pipe;
}

}  // namespace

// Outside quotes, spaces and tabs separate arguments. A quote toggles quoting and is dropped.
// Backslashes are literal unless a quote follows them.
std::vector<std::string> split_command_line(std::string_view s) {
    std::vector<std::string> args;
    std::string cur;
    bool in_quotes = false;
    // has_arg lets an empty quoted pair count as an argument: a b "" gives three arguments, the
    // last one empty.
    bool has_arg = false;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (!in_quotes && (c == ' ' || c == '\t')) {
            if (has_arg) {
                args.push_back(std::move(cur));
                cur.clear();
                has_arg = false;
            }
            ++i;
            continue;
        }
        has_arg = true;
        // A run of k backslashes followed by a quote gives k/2 backslashes. When k is odd, the
        // quote becomes a literal char; when k is even, the quote is left to toggle quoting. Three
        // backslashes and a quote give one backslash and a quote. A run that no quote follows is
        // copied whole.
        if (c == '\\') {
            size_t k = 0;
            while (i + k < s.size() && s[i + k] == '\\') {
                ++k;
            }
            if (i + k < s.size() && s[i + k] == '"') {
                cur.append(k / 2, '\\');
                if (k % 2 == 1) {
                    cur += '"';
                    i += k + 1;
                } else {
                    i += k;  // the quote is read next
                }
            } else {
                cur.append(k, '\\');
                i += k;
            }
            continue;
        }
        if (c == '"') {
            // Inside quotes, a doubled quote gives one literal quote and quoting stays on.
            if (in_quotes && i + 1 < s.size() && s[i + 1] == '"') {
                cur += '"';
                i += 2;
                continue;
            }
            in_quotes = !in_quotes;
            ++i;
            continue;
        }
        cur += c;
        ++i;
    }
    if (has_arg) {
        args.push_back(std::move(cur));
    }
    return args;
}

// With exit code 0, the program needs /x followed by a file name and writes a fixed XML report
// there. It returns 1 with a message on stderr when the name is missing or the file cannot be
// written. After that, or at once for any other code, it writes the configured output texts and
// returns the configured code.
Program dxdiag_program(DxdiagSetup setup) {
    return [setup](ProgramRun& run) -> DWORD {
        if (setup.exit_code == 0) {
            auto x = std::find(run.argv.begin(), run.argv.end(), "/x");
            if (x == run.argv.end() || x + 1 == run.argv.end()) {
                run.write_stderr("dxdiag: /x needs a file name\r\n");
                return 1;
            }
            // The argument's bytes are taken as UTF-8, so a non-ASCII name reaches the file system
            // intact.
            std::u8string name(x[1].begin(), x[1].end());
            std::ofstream out(std::filesystem::path(name), std::ios::binary | std::ios::trunc);
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<DxDiag>\r\n"
                   "  <SystemInformation>\r\n"
                   "    <OperatingSystem>Windows 10 Pro 64-bit (10.0, Build 19045)"
                   "</OperatingSystem>\r\n"
                   "    <Processor>Simulated CPU @ 3.00GHz (8 CPUs)</Processor>\r\n"
                   "  </SystemInformation>\r\n"
                   "</DxDiag>\r\n";
            out.close();
            // Checking the stream after close catches a failed open as well as a failed write or
            // flush.
            if (!out) {
                run.write_stderr("dxdiag: cannot write the report\r\n");
                return 1;
            }
        }
        run.write_stdout(setup.stdout_text);
        run.write_stderr(setup.stderr_text);
        return setup.exit_code;
    };
}

}  // namespace sim

BOOL CreatePipe(HANDLE* read_pipe, HANDLE* write_pipe, const SECURITY_ATTRIBUTES* attributes,
                DWORD size) {
    if (read_pipe == nullptr || write_pipe == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    auto machine = sim::Machine::current();
    auto pipe = std::make_shared<sim::Pipe>();
    // A size of 0 keeps the default capacity of 4096 bytes.
    if (size != 0) {
        pipe->capacity = size;
    }
    // One writer for the write handle made here; children that inherit it add their own.
    pipe->writers = 1;
    // Both ends start with the same inherit flag; SetHandleInformation can change either one
    // later.
    bool inherit = attributes != nullptr && attributes->bInheritHandle != 0;
    *read_pipe = machine->handles().open(std::string(sim::kPipe),
                                         std::make_shared<sim::PipeEnd>(pipe, false, inherit));
    *write_pipe = machine->handles().open(std::string(sim::kPipe),
                                          std::make_shared<sim::PipeEnd>(pipe, true, inherit));
    return 1;
}

BOOL SetHandleInformation(HANDLE object, DWORD mask, DWORD flags) {
    auto end = sim::pipe_end(*sim::Machine::current(), object);
    // Only pipe ends are known here; any other handle fails as invalid.
    if (!end) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    // Only the inherit bit is honoured; other bits in the mask are ignored.
    if ((mask & kHandleFlagInherit) != 0) {
        end->inherit = (flags & kHandleFlagInherit) != 0;
    }
    return 1;
}

BOOL CreateProcessW(const char16_t* application_name, char16_t* command_line,
                    SECURITY_ATTRIBUTES* /*process_attributes*/,
                    SECURITY_ATTRIBUTES* /*thread_attributes*/, BOOL inherit_handles,
                    DWORD /*creation_flags*/, void* /*environment*/,
                    const char16_t* /*current_directory*/, STARTUPINFOW* startup_info,
                    PROCESS_INFORMATION* information) {
    // Either the application name or the command line must be given.
    if (startup_info == nullptr || information == nullptr ||
        (application_name == nullptr && command_line == nullptr)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    std::string line = command_line != nullptr ? common::utf16_to_utf8(command_line) : "";
    auto argv = sim::split_command_line(line);
    // The table key comes from the application name when one is given, else from the first
    // argument. With neither, the name is empty.
    std::string name = application_name != nullptr ? common::utf16_to_utf8(application_name)
                       : argv.empty()              ? std::string()
                                                   : argv.front();
    std::string key = sim::program_key(name);

    auto machine = sim::Machine::current();
    auto found = machine->programs().find(key);
    if (!found) {
        SetLastError(found.error());
        return 0;
    }
    sim::Program program = std::move(found->program);
    // A host program is started before this call returns. It gets the arguments without the first
    // one, and its run only waits for it to end, so its exit code becomes this process's code.
    if (found->host) {
        // A real process: it exists once this call returns.
        auto pid = sim::spawn_host_process(
            *found->host,
            std::vector<std::string>(argv.empty() ? argv.end() : argv.begin() + 1, argv.end()));
        if (!pid) {
            SetLastError(kErrorFileNotFound);
            return 0;
        }
        program = [pid = *pid](sim::ProgramRun&) { return sim::wait_host_process(pid); };
    }
    // Only starts whose program was found are recorded.
    machine->programs().record_start({line, argv});

    std::shared_ptr<sim::Pipe> out;
    std::shared_ptr<sim::Pipe> err;
    // Output is captured only when inheritance is asked for and the start info names standard
    // handles; otherwise the child's writes are dropped.
    if (inherit_handles != 0 && (startup_info->dwFlags & kStartfUsestdhandles) != 0) {
        out = sim::inherited_writer(*machine, startup_info->hStdOutput);
        err = sim::inherited_writer(*machine, startup_info->hStdError);
    }
    auto process = std::make_shared<sim::Process>();
    // Ids are shared by every machine in the process. Each start takes two: the first call gives
    // process 0x1004 and thread 0x1008.
    static std::atomic<DWORD> next_id{0x1000};
    information->hProcess = machine->handles().open(std::string(sim::kProcess), process);
    // The thread handle holds the same Process object, so either handle can be waited on.
    information->hThread = machine->handles().open(std::string(sim::kThread), process);
    information->dwProcessId = next_id += 4;
    information->dwThreadId = next_id += 4;
    {
        std::lock_guard started_lock(sim::started_mutex);
        std::erase_if(sim::started_by_id, [](const auto& p) { return p.second.expired(); });
        sim::started_by_id[information->dwProcessId] = process;
    }

    // The detached thread's captures keep the Process and the pipes alive until the program
    // returns, even if every handle has been closed.
    std::thread([program = std::move(program), argv = std::move(argv), out, err,
                 process]() mutable {
        sim::ProgramRun run;
        run.argv = std::move(argv);
        run.write_stdout = [out](std::string_view s) {
            if (out) {
                out->write(s);
            }
        };
        run.write_stderr = [err](std::string_view s) {
            if (err) {
                err->write(s);
            }
        };
        DWORD code = program(run);
        // The process's handles close when it ends.
        if (out) {
            // Writers are dropped only after the program returns, so a reader cannot see the end
            // of data while the program may still write.
            out->drop_writer();
        }
        if (err) {
            err->drop_writer();
        }
        // The exit code is stored before done, under the same lock, so a waiter woken by done
        // always reads the final code.
        std::lock_guard lock(process->m);
        process->exit_code = code;
        process->done = true;
        process->cv.notify_all();
    }).detach();
    return 1;
}

namespace {
// Accepts either a process handle or a thread handle, since both hold the same Process.
std::shared_ptr<sim::Process> process_of(HANDLE h) {
    auto machine = sim::Machine::current();
    auto object = machine->handles().get(h, sim::kProcess);
    if (!object) {
        object = machine->handles().get(h, sim::kThread);
    }
    return std::static_pointer_cast<sim::Process>(object);
}
}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto process = process_of(handle);
    if (!process) {
        SetLastError(kErrorInvalidHandle);
        return kWaitFailed;
    }
    // A process opened from the host is for queries only and cannot be waited on.
    if (process->host_pid != 0) {
        SetLastError(kErrorAccessDenied);
        return kWaitFailed;
    }
    std::unique_lock lock(process->m);
    // kInfinite waits with no limit; any other value waits at most that many milliseconds, and 0
    // only checks.
    if (milliseconds == kInfinite) {
        process->cv.wait(lock, [&] { return process->done; });
        return kWaitObject0;
    }
    bool done = process->cv.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                     [&] { return process->done; });
    return done ? kWaitObject0 : kWaitTimeout;
}

BOOL GetExitCodeProcess(HANDLE process_handle, DWORD* exit_code) {
    auto machine = sim::Machine::current();
    auto process = std::static_pointer_cast<sim::Process>(
        machine->handles().get(process_handle, sim::kProcess));
    if (!process || exit_code == nullptr) {
        // A bad handle reports an invalid handle even when exit_code is also null.
        SetLastError(process ? kErrorInvalidParameter : kErrorInvalidHandle);
        return 0;
    }
    if (process->host_pid != 0) {
        // The exit code of a host process this one did not start is not
        // known; it reads 0 once the process has ended.
        *exit_code = sim::host_process_runs(process->host_pid) ? kStillActive : 0;
        return 1;
    }
    std::lock_guard lock(process->m);
    *exit_code = process->exit_code;
    return 1;
}

HANDLE OpenProcess(DWORD /*desired_access*/, BOOL /*inherit_handle*/, DWORD process_id) {
    std::shared_ptr<sim::Process> process;
    {
        std::lock_guard started_lock(sim::started_mutex);
        // Processes this machine started are found first; only ids not found here are checked
        // against the host.
        if (auto it = sim::started_by_id.find(process_id); it != sim::started_by_id.end()) {
            process = it->second.lock();
        }
    }
    // Any other id is the host's: the program's own process and every other
    // process on the machine run there.
    if (!process && process_id <= static_cast<DWORD>(std::numeric_limits<int>::max()) &&
        sim::host_process_runs(static_cast<int>(process_id))) {
        process = std::make_shared<sim::Process>();
        process->host_pid = static_cast<int>(process_id);
    }
    if (!process) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    // Each call opens a new handle on the same Process object.
    return sim::Machine::current()->handles().open(std::string(sim::kProcess), process);
}

// Blocks until bytes are buffered or no writer remains, then returns at most size bytes of what is
// buffered at that moment, which may be fewer than asked.
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* bytes_read, OVERLAPPED* overlapped) {
    if (bytes_read != nullptr) {
        *bytes_read = 0;
    }
    auto end = sim::pipe_end(*sim::Machine::current(), file);
    if (!end) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    if (end->write) {
        SetLastError(kErrorAccessDenied);
        return 0;
    }
    if (overlapped != nullptr || (buffer == nullptr && size != 0)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    auto& pipe = *end->pipe;
    std::unique_lock lock(pipe.m);
    pipe.cv.wait(lock, [&] { return !pipe.buffer.empty() || pipe.writers <= 0; });
    // An empty buffer after the wait means every writer is gone, so the end of data is reported as
    // a broken pipe.
    if (pipe.buffer.empty()) {
        SetLastError(kErrorBrokenPipe);
        return 0;
    }
    size_t n = std::min<size_t>(size, pipe.buffer.size());
    std::copy_n(pipe.buffer.data(), n, static_cast<char*>(buffer));
    pipe.buffer.erase(0, n);
    // Wakes writers blocked on a full pipe now that room has been freed.
    pipe.cv.notify_all();
    if (bytes_read != nullptr) {
        *bytes_read = static_cast<DWORD>(n);
    }
    return 1;
}

namespace sim {
// CloseHandle (fileapi.cpp) hands every handle that is no file handle here.
BOOL close_machine_handle(HANDLE object) {
    // Tries each handle kind in turn: pipe ends, then process and thread handles, then power
    // requests. A handle none of them owns is counted as a bad close and fails.
    auto machine = Machine::current();
    auto& handles = machine->handles();
    if (auto end = std::static_pointer_cast<sim::PipeEnd>(handles.take(object, sim::kPipe))) {
        std::lock_guard pipe_lock(end->pipe->m);
        // Closing a write end lowers the writer count. Closing the read end marks the reader gone,
        // so blocked writers return and their remaining data is dropped.
        if (end->write) {
            --end->pipe->writers;
        } else {
            end->pipe->reader_open = false;
        }
        end->pipe->cv.notify_all();
        return 1;
    }
    if (handles.take(object, sim::kProcess) || handles.take(object, sim::kThread)) {
        return 1;
    }
    if (machine->power().close(object)) {
        return 1;
    }
    handles.close(object, "handle");  // counted as a bad close
    SetLastError(kErrorInvalidHandle);
    return 0;
}
}  // namespace sim

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* time_zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local) {
    using namespace std::chrono;
    // Only a null time zone is accepted. The machine's fixed UTC offset is then added, with no
    // daylight saving rules.
    if (time_zone != nullptr || utc == nullptr || local == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    year_month_day date{year(utc->wYear), month(utc->wMonth), day(utc->wDay)};
    // year_month_day::ok rejects impossible days such as a 30th of February. The fields are
    // checked against the SYSTEMTIME ranges, with 1601 as the lowest year.
    if (!date.ok() || utc->wYear < 1601 || utc->wHour > 23 || utc->wMinute > 59 ||
        utc->wSecond > 59 || utc->wMilliseconds > 999) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const minutes offset = sim::Machine::current()->programs().utc_offset();
    auto t = sys_days(date) + hours(utc->wHour) + minutes(utc->wMinute) + seconds(utc->wSecond) +
             milliseconds(utc->wMilliseconds) + offset;
    // floor keeps negative offsets right across midnight: 00:30 with an offset of -60 minutes
    // gives 23:30 on the day before, and the month and year roll back as needed.
    auto days = floor<std::chrono::days>(t);
    year_month_day ld(days);
    hh_mm_ss tod(t - days);
    local->wYear = static_cast<WORD>(static_cast<int>(ld.year()));
    local->wMonth = static_cast<WORD>(static_cast<unsigned>(ld.month()));
    local->wDay = static_cast<WORD>(static_cast<unsigned>(ld.day()));
    // c_encoding counts Sunday as 0, matching wDayOfWeek.
    local->wDayOfWeek = static_cast<WORD>(weekday(days).c_encoding());
    local->wHour = static_cast<WORD>(tod.hours().count());
    local->wMinute = static_cast<WORD>(tod.minutes().count());
    local->wSecond = static_cast<WORD>(tod.seconds().count());
    local->wMilliseconds = static_cast<WORD>(duration_cast<milliseconds>(tod.subseconds()).count());
    return 1;
}

}  // namespace platform
