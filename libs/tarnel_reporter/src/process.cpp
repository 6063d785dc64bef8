/*
 * Runs Windows programs from a UTF-8 name and argument list. command_line quotes each argument so
 * that the child splits the line back into the same arguments. run starts the child with its
 * standard output and error on two pipes from child_pipe, reads both to their end and then waits
 * for the exit code, while start_detached starts a child and returns without waiting.
 */
#include "tarnel_reporter/process.hpp"

#include <fmt/format.h>

#include <thread>
#include <utility>

#include "common/utf.hpp"
#include "platform/process.hpp"
#include "platform/scoped_handle.hpp"

namespace tarnel_reporter::process {

namespace {

// A pipe whose read end stays with this process and whose write end the
// child inherits.
[[nodiscard]] std::expected<std::pair<platform::ScopedHandle, platform::ScopedHandle>,
                            common::IoError>
child_pipe() {
    // Both ends are created inheritable; the read end's inherit flag is then cleared, so only the
    // write end reaches the child.
    platform::SECURITY_ATTRIBUTES sa{sizeof(platform::SECURITY_ATTRIBUTES), nullptr, 1};
    platform::ScopedHandle read;
    platform::ScopedHandle write;
    if (platform::CreatePipe(read.put(), write.put(), &sa, 0) == 0 ||
        platform::SetHandleInformation(read.get(), platform::kHandleFlagInherit, 0) == 0) {
        return std::unexpected(common::IoError::from_os(platform::GetLastError()));
    }
    return std::pair{std::move(read), std::move(write)};
}

// Everything the pipe delivers until its writers are gone.
std::string read_all(const platform::ScopedHandle& pipe) {
    std::string out;
    char buffer[4096];
    platform::DWORD n = 0;
    // ReadFile fails once every write end is closed, which ends the loop; a read error ends it the
    // same way, keeping what came before.
    while (platform::ReadFile(pipe.get(), buffer, sizeof(buffer), &n, nullptr) != 0) {
        out.append(buffer, n);
    }
    return out;
}

}  // namespace

std::string ExitStatus::text() const {
    return fmt::format("exit code: {}", code);
}

std::u16string quote_argument(std::u16string_view arg) {
    // A non-empty argument without blanks or quotes is passed as it is; an empty one becomes "" so
    // that it still counts as an argument.
    if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
        return std::u16string(arg);
    }
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

std::u16string command_line(std::string_view program, std::span<const std::string> args) {
    std::u16string line = quote_argument(common::utf8_to_utf16(program));
    for (const auto& a : args) {
        line += u' ';
        line += quote_argument(common::utf8_to_utf16(a));
    }
    return line;
}

[[nodiscard]] std::expected<Output, common::IoError> run(std::string_view program,
                                                         std::span<const std::string> args) {
    auto out = child_pipe();
    if (!out) {
        return std::unexpected(out.error());
    }
    auto err = child_pipe();
    if (!err) {
        return std::unexpected(err.error());
    }
    platform::STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = platform::kStartfUsestdhandles;
    si.hStdOutput = out->second.get();
    si.hStdError = err->second.get();
    platform::PROCESS_INFORMATION pi{};
    std::u16string line = command_line(program, args);
    // The 1 lets the child inherit the pipes' write ends; the command line goes in as a writable
    // buffer, which CreateProcessW requires.
    if (platform::CreateProcessW(nullptr, line.data(), nullptr, nullptr, 1,
                                 platform::kCreateNoWindow, nullptr, nullptr, &si, &pi) == 0) {
        return std::unexpected(common::IoError::from_os(platform::GetLastError()));
    }
    platform::ScopedHandle process(pi.hProcess);
    platform::ScopedHandle thread(pi.hThread);
    thread.reset();
    // Only the child holds the write ends now: the reads end when it does.
    out->second.reset();
    err->second.reset();

    Output result;
    {
        // stderr is drained on its own thread while stdout is read here, so a child that fills one
        // pipe is never left blocked while the other is read; the jthread joins at the closing
        // brace, before the wait.
        std::jthread err_reader([&] { result.stderr_bytes = read_all(err->first); });
        result.stdout_bytes = read_all(out->first);
    }
    if (platform::WaitForSingleObject(process.get(), platform::kInfinite) !=
        platform::kWaitObject0) {
        return std::unexpected(common::IoError::from_os(platform::GetLastError()));
    }
    platform::DWORD code = 0;
    if (platform::GetExitCodeProcess(process.get(), &code) == 0) {
        return std::unexpected(common::IoError::from_os(platform::GetLastError()));
    }
    result.status.code = code;
    return result;
}

[[nodiscard]] std::expected<void, common::IoError> start_detached(
    std::string_view program, std::span<const std::string> args) {
    platform::STARTUPINFOW si{};
    si.cb = sizeof(si);
    platform::PROCESS_INFORMATION pi{};
    std::u16string line = command_line(program, args);
    // No handles are inherited and no pipes are made; both handles are closed on return and the
    // child is never waited on.
    if (platform::CreateProcessW(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                                 &si, &pi) == 0) {
        return std::unexpected(common::IoError::from_os(platform::GetLastError()));
    }
    platform::ScopedHandle process(pi.hProcess);
    platform::ScopedHandle thread(pi.hThread);
    return {};
}

}  // namespace tarnel_reporter::process
