// The main of every test program of the window: its own X server, then the
// toolkit, then the tests. Listing the tests needs neither.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "gui_internal.hpp"
#include "gui_test_support/x_server.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // GTK quietly, the same on every machine: no accessibility bus, no
    // desktop settings service, X11 only.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GTK_THEME", "Adwaita", 1);
    test_support::gui::XServer server;
    if (!server.start()) {
        std::fprintf(stderr, "could not start Xvfb for the window's tests\n");
        return 1;
    }
    int wx_argc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start on the test's X server\n");
        return 1;
    }
    wxInitAllImageHandlers();
    test_support::gui::install_dialog_hook();
    int result = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return result;
}
