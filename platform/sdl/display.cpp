#include "platform/sdl/display.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include <unistd.h>

#include <SDL2/SDL.h>

#include "platform/pace.h"
#include "platform/process_status.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/stop_signals.h"
#include "platform/sdl/testing.h"
#include "platform/sdl/window.h"
#include "platform/standard_output.h"
#if SPHERE_SDL_WITH_WAYLAND
#include "platform/sdl/wayland_seat.h"
#endif
#if SPHERE_SDL_WITH_X11
#include "platform/sdl/x11_connection.h"
#endif

namespace sphere::sdl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto frameInterval = std::chrono::milliseconds(16);  // a frame of a 60 Hz display
// The window system's events are fetched at most this often: at full speed a row takes far
// less, and fetching them after each would take longer than the drawing. A key still stops
// the drawing within the millisecond; events already in SDL's queue are read after every row.
constexpr auto pumpInterval = std::chrono::milliseconds(1);

struct Display {
    std::string videoDrivers;  // empty: chosen from the environment
    bool started = false;      // SDL's video is up
    bool graphicsMode = false;
    bool closed = false;  // the user closed the window
    // The connection broke, or the window went from under SDL: nothing more may be asked of
    // them. SDL's teardown would wait for the lost window's answers (its unmapping) for ever.
    bool lost = false;
    bool ending = false;  // requests that still name a closed window are no fault
    // What failed, reported by the next key test or wait, after the program's text of its
    // start; failureReason says why.
    const char* failure = nullptr;
    std::string failureReason;
    Clock::time_point lastPumped{};
    Clock::time_point lastShown{};
    Clock::duration showing{};  // what showing the last frame took
    double rowsPerSecond = 0;   // 0: full speed
    Clock::time_point paceStart{};
    std::int64_t rowsPaced = 0;
};

Display display;

// The drivers of the window systems the environment names; SDL's own choice would try Wayland
// without one named, and fall back to its offscreen and dummy drivers.
std::string videoDriversNamed() {
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    std::string drivers = named("DISPLAY") ? "x11" : "";
    if (named("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

// The first failure is kept: what follows from it says less.
void recordFailure(const char* what, const char* reason) {
    if (display.ending || display.failure != nullptr) return;
    display.failure = what;
    display.failureReason = reason;
}

void failIfFailed() {
    if (display.failure != nullptr) {
        failWithoutWindow(display.failure, display.failureReason.c_str());
    }
}

#if SPHERE_SDL_WITH_X11
[[noreturn]] void loseConnection(const char* reason) {
    display.lost = true;
    failWithoutWindow("the display was lost", reason);
}

// A refused request: the window has gone from under SDL.
void loseWindow(const char* reason) {
    if (display.ending) return;
    display.lost = true;
    recordFailure("the window was lost", reason);
}
#endif

void quitWindowSystem() {
    if (!display.started || display.lost) return;
    const InsideWindowSystem inside;
    display.ending = true;
    closeWindow();
    libsdl.Quit();
}

constexpr const char* noDisplay = "cannot open a window: no X11 or Wayland display to show it on";

// Starts SDL's video with one driver. False if it cannot: what and reason then say why.
bool startVideo(const std::string& driver, const char*& what, std::string& reason) {
    // The keyboard gives ASCII, which needs no compose sequences; without a compose file of the
    // user's choosing, Xlib would read the locale's table of thousands of them. Wayland's
    // keyboard library would refuse that file with a message: there it is the locale's table.
    static bool composeFileSet = false;
    if (driver == "x11" && std::getenv("XCOMPOSEFILE") == nullptr) {
        setenv("XCOMPOSEFILE", "/dev/null", 1);
        composeFileSet = true;
    } else if (driver != "x11" && composeFileSet) {
        unsetenv("XCOMPOSEFILE");
        composeFileSet = false;
    }
#if SPHERE_SDL_WITH_X11
    // Xlib's own handlers would end the process with a message of their own
    if (driver == "x11") x11::handleErrors({loseConnection, loseWindow});
#endif
#if SPHERE_SDL_WITH_WAYLAND
    const char* noSeat = nullptr;
    if (driver == "wayland" && !wayland::offersSeat(noSeat)) {
        what = "cannot open a window: the Wayland display has no keyboard";
        reason = noSeat;
        return false;
    }
#endif
    // the variable SDL_VIDEODRIVER must not pick another driver
    libsdl.SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    if (libsdl.InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    what = noDisplay;
    reason = libsdl.GetError();
    return false;
}

// Loads SDL and starts its video, limited to real window systems, the first of them that
// starts. False if it cannot.
bool startWindowSystem() {
    const char* reason = nullptr;
    if (!loadLibrary(reason)) {
        recordFailure("cannot open a window: SDL 2 cannot be loaded", reason);
        return false;
    }
    if (display.videoDrivers.empty()) display.videoDrivers = videoDriversNamed();
    if (display.videoDrivers.empty()) {
        recordFailure(noDisplay, "neither DISPLAY nor WAYLAND_DISPLAY is set");
        return false;
    }
    // Nor does the keyboard need an input method, for which SDL would reach the session bus:
    // where none is named, that means forking a launcher that would start a bus for the display
    // and leave it running.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    // SIGINT and SIGTERM are the program's: they end it as Escape does
    libsdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // a picture waiting for a key is no game: the screen saver may run, the compositor stays
    libsdl.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    libsdl.SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    libsdl.SetHint(SDL_HINT_POLL_SENTINEL, "0");
    const char* what = noDisplay;
    std::string why;
    for (std::size_t from = 0; !display.started && from < display.videoDrivers.size();) {
        const std::size_t comma = std::min(display.videoDrivers.find(',', from),
                                           display.videoDrivers.size());
        display.started = startVideo(display.videoDrivers.substr(from, comma - from), what, why);
        from = comma + 1;
    }
    if (!display.started) {
        recordFailure(what, why.c_str());
        return false;
    }
    std::atexit(quitWindowSystem);
    // X11 shows a window's surface with the X server's own image transfer; a texture would
    // load the OpenGL driver first. Wayland has nothing but the texture.
    if (std::strcmp(libsdl.GetCurrentVideoDriver(), "x11") == 0) {
        libsdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#if SPHERE_SDL_WITH_X11
        x11::watchWindow();
#endif
    }
    return true;
}

void takeEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) display.closed = true;
    if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) display.closed = true;
        handleWindowEvent(event.window);
    }
    if (event.type >= SDL_KEYDOWN && event.type < SDL_MOUSEMOTION) takeKeyEvent(event);
#if SPHERE_SDL_WITH_X11
    if (x11::isDestruction(event, sdlWindow())) loseWindow("another program destroyed it");
#endif
}

// At most once a frame, and where showing one takes longer (a software renderer on a loaded
// machine), never more than half the time: the drawing goes on between.
Clock::time_point nextFrame() {
    return display.lastShown + std::max<Clock::duration>(frameInterval, display.showing);
}

bool somethingToShow(const vga::Adapter& screen) {
    return !screen.changedRows.empty() || screen.coloursChanged || windowNeedsDrawing();
}

// Waits for an event, at most until time (none: without limit).
void waitForEvent(std::optional<Clock::time_point> time) {
    const double milliseconds =
        time ? std::chrono::duration<double, std::milli>(*time - Clock::now()).count() : -1;
    const InsideWindowSystem inside;
    libsdl.WaitEventTimeout(nullptr,
                            time ? static_cast<int>(std::ceil(std::max(milliseconds, 0.0))) : -1);
}

void show(vga::Adapter& screen) {
    if (!prepareDrawing()) {
        recordFailure("cannot show the picture in a window", libsdl.GetError());
        failIfFailed();
    }
    const Clock::time_point begun = Clock::now();
    drawChanges(screen);
    presentDrawn();
    display.lastShown = Clock::now();
    display.showing = display.lastShown - begun;
}

}  // namespace

void testing::useDummyVideoDriver() { display.videoDrivers = "dummy"; }

void followModeSet(vga::Adapter& screen) {
    const InsideWindowSystem inside;
    display.graphicsMode = vga::isGraphicsMode(screen.mode);
    if (!display.graphicsMode) {
        if (display.started && !display.lost) closeWindow();
        return;
    }
    if (!display.started && !startWindowSystem()) return;
    if (!openWindow(screen.width, screen.height)) {
        recordFailure("cannot open a window", libsdl.GetError());
        return;
    }
    display.rowsPerSecond = rowsPerSecond(paceSetting(), screen.height);
    display.paceStart = Clock::now();
    display.rowsPaced = 0;
    // the first frame a frame later: at full speed the whole picture, shown once
    display.lastShown = display.paceStart;
}

bool windowOpen() { return display.started && display.graphicsMode && sdlWindow() != nullptr; }

void serveWindow(vga::Adapter& screen) {
    failIfFailed();
    if (!windowOpen()) return;
    const InsideWindowSystem inside;
    const Clock::time_point now = Clock::now();
    if (now - display.lastPumped >= pumpInterval) {
        libsdl.PumpEvents();
        display.lastPumped = now;
    }
    SDL_Event events[16];
    int count = 0;
    while ((count = libsdl.PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) >
           0) {
        for (const SDL_Event& event : std::span(events, static_cast<std::size_t>(count))) {
            takeEvent(event);
        }
    }
    failIfFailed();
    if (somethingToShow(screen) && now >= nextFrame()) show(screen);
}

void paceRow(vga::Adapter& screen, bool (*stopWaiting)()) {
    serveWindow(screen);
    if (!windowOpen() || display.rowsPerSecond <= 0) return;
    ++display.rowsPaced;
    const auto due = rowDue(display.paceStart, display.rowsPaced, display.rowsPerSecond);
    for (auto now = Clock::now(); now < due && !stopWaiting(); now = Clock::now()) {
        // until the row's time, or the next frame's if the window has changes to show
        waitForEvent(somethingToShow(screen) ? std::min(due, nextFrame()) : due);
        serveWindow(screen);
    }
}

void showScreen(vga::Adapter& screen) {
    failIfFailed();
    if (!windowOpen()) return;
    const InsideWindowSystem inside;
    show(screen);
}

void showWaitingForKey() {
    if (!windowOpen()) return;
    const InsideWindowSystem inside;
    titleAsFinished();
}

void awaitEvent(vga::Adapter& screen) {
    if (!windowOpen()) return;
    // a window exposed or resized just after a frame is drawn anew at the next
    waitForEvent(somethingToShow(screen) ? std::optional(nextFrame()) : std::nullopt);
    serveWindow(screen);
}

bool windowClosed() { return display.closed; }

void failWithoutWindow(const char* what, const char* reason) {
    standard_output::flush();
    // the message starts a line of its own where it follows text on the same terminal
    const bool afterText = standard_output::terminalLineOpen() && isatty(STDERR_FILENO) == 1;
    std::fprintf(stderr,
                 "%s%s: %s (%s).\n"
                 "sphere-render draws the picture to a PNG file without a display.\n",
                 afterText ? "\n" : "", programName, what, reason);
    endProcess(cannotWorkStatus);
}

void endProcess(std::uint8_t status) {
    standard_output::flush();
    // the libraries' exit handlers, and SDL's teardown, would use what was lost
    if (display.lost) ::_exit(status);
    std::exit(status);
}

}  // namespace sphere::sdl
