/*
 * Captures what a window shows on the X server and files it as a screenshot. pump drains the
 * toolkit's pending events, queued X events and idle work until they settle. capture_client
 * redraws the window and pumps, then reads the client area back from the server's root window
 * through a connection of its own. save_screenshot stores that picture as a PNG beside a one-line
 * caption file, then rebuilds the folder's index from every caption found there. The index is
 * written to a file named by the process id and renamed over index.md, so index.md is replaced in
 * one step.
 */
#include "gui_test_support/capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include <wx/app.h>
#include <wx/evtloop.h>

namespace test_support::gui {

// Returns after three rounds in a row that found no work, or after 200 rounds whatever happens;
// for example, work in rounds 0 and 1 and none in rounds 2, 3 and 4 ends it after round 4.
void pump() {
    auto* loop = wxEventLoopBase::GetActive();
    // Redraws and the events they cause come in waves: go on until a few
    // rounds in a row found nothing to do.
    int quiet = 0;
    for (int round = 0; round < 200 && quiet < 3; ++round) {
        bool busy = false;
        if (wxTheApp != nullptr && wxTheApp->HasPendingEvents()) {
            wxTheApp->ProcessPendingEvents();
            busy = true;
        }
        if (loop != nullptr) {
            while (loop->Pending()) {
                loop->Dispatch();
                busy = true;
            }
            // ProcessIdle returning true counts as work because it asks for more idle processing.
            if (loop->ProcessIdle()) {
                busy = true;
            }
        }
        quiet = busy ? 0 : quiet + 1;
    }
}

namespace {

// Reads the rectangle from the root window, so anything lying on screen over the window shows up
// too; when the server returns no image, the result is an invalid wxImage.
wxImage grab(Display* display, int x, int y, int width, int height) {
    wxImage image(width, height);
    XImage* shot =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        return {};
    }
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            unsigned long pixel = XGetPixel(shot, col, row);
            // Each channel is masked out of the pixel value and shifted right by 16, 8 or 0 bits
            // into one byte.
            image.SetRGB(col, row, static_cast<unsigned char>((pixel & shot->red_mask) >> 16),
                         static_cast<unsigned char>((pixel & shot->green_mask) >> 8),
                         static_cast<unsigned char>(pixel & shot->blue_mask));
        }
    }
    XDestroyImage(shot);
    return image;
}

// Invalid images, or images of different sizes, never count as the same; otherwise the RGB bytes
// are compared, 3 per pixel, e.g. 90000 bytes for 200 by 150.
bool same(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) {
        return false;
    }
    size_t bytes = static_cast<size_t>(a.GetWidth()) * static_cast<size_t>(a.GetHeight()) * 3;
    return std::equal(a.GetData(), a.GetData() + bytes, b.GetData());
}

}  // namespace

wxImage capture_client(wxWindow& window) {
    window.Refresh();
    window.Update();
    pump();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return {};
    }
    wxPoint origin = window.ClientToScreen(wxPoint(0, 0));
    wxSize size = window.GetClientSize();
    // The server may still be drawing what the toolkit sent last: read until
    // two pictures in a row agree.
    wxImage last;
    // The empty starting image never matches, so at least two reads are made; if 20 reads in a row
    // all differ, the last one is returned.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // XSync waits until the server has handled every request on this connection before the
        // pixels are read.
        XSync(display, False);
        wxImage now = grab(display, origin.x, origin.y, size.x, size.y);
        if (same(now, last)) {
            break;
        }
        last = std::move(now);
        pump();
    }
    XCloseDisplay(display);
    return last;
}

// A non-empty TAVA_SCREENSHOT_DIR wins; an unset or empty one falls back to the compiled-in
// default.
std::filesystem::path screenshot_dir() {
    const char* env = std::getenv("TAVA_SCREENSHOT_DIR");
    return env != nullptr && *env != '\0' ? std::filesystem::path(env)
                                          : std::filesystem::path(TAVA_SCREENSHOT_DEFAULT_DIR);
}

std::filesystem::path save_screenshot(wxWindow& window, std::string_view name,
                                      std::string_view what) {
    return save_screenshot(window, screenshot_dir(), name, what);
}

std::filesystem::path save_screenshot(wxWindow& window, const std::filesystem::path& dir,
                                      std::string_view name, std::string_view what) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    fs::path picture = dir / (std::string(name) + ".png");
    wxImage image = capture_client(window);
    image.SaveFile(wxString::FromUTF8(picture.string()), wxBITMAP_TYPE_PNG);
    // The caption's first line becomes this picture's line in the index.
    std::ofstream(dir / (std::string(name) + ".txt"), std::ios::trunc) << what << '\n';

    // The index lists every picture of the folder with its line, sorted by
    // name; test programs running at once each rewrite it whole.
    std::map<std::string, std::string> lines;
    // Every .txt in the folder counts, including captions written by other programs; the map keyed
    // by stem keeps the index sorted by name.
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".txt") {
            std::ifstream in(entry.path());
            std::string line;
            std::getline(in, line);
            lines[entry.path().stem().string()] = line;
        }
    }
    // Each process writes its own temporary file, so programs running at once never write into the
    // same file.
    fs::path temporary = dir / ("index.md." + std::to_string(::getpid()));
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# Screenshots of the window\n\n";
        for (const auto& [stem, line] : lines) {
            out << "- [" << stem << ".png](" << stem << ".png): " << line << '\n';
        }
    }
    fs::rename(temporary, dir / "index.md");
    return picture;
}

}  // namespace test_support::gui
