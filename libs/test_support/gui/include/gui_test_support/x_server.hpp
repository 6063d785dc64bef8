#pragma once
// An Xvfb of this process, for the window's tests and the program's
// benchmark. The server picks a free display number and writes it to a pipe
// (-displayfd), so programs running at once never meet.

#include <sys/types.h>

#include <string>

namespace test_support::gui {

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    /// Starts the server and points DISPLAY at it; false when it cannot.
    bool start();
    /// ":N", once started.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace test_support::gui
