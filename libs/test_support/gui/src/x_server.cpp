/*
 * Starts a private Xvfb in a child process and learns its display number through a pipe. The
 * server writes the number it picked to the write end given by -displayfd, and the parent reads it
 * up to a newline. The destructor ends the server with SIGTERM and reaps it.
 */
#include "gui_test_support/x_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace test_support::gui {

bool XServer::start() {
    int fds[2];
    if (::pipe(fds) != 0) {
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server ends with this process, also when a test crashes and
        // no destructor runs.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        // Output goes to /dev/null so the server's messages stay out of the test log.
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-nolisten", "unix", "-noreset", nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        return false;
    }
    // The parent's write end is closed, so if the child exits without writing, the read meets end
    // of file and number stays empty.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        return false;
    }
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

XServer::~XServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace test_support::gui
