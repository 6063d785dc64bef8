#pragma once
// The GUI toolkit for as long as the window or a start-up box needs it:
// started unless it already runs (a test program starts it itself), and
// stopped again by whoever started it.

namespace tava_test_gui::win32 {

class ToolkitSession {
public:
    /// Starts the toolkit when it does not run yet; false when it cannot.
    bool start();
    ~ToolkitSession();

private:
    bool started_here_ = false;
};

}  // namespace tava_test_gui::win32
