#include "platform/sdl/window_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include <pthread.h>

#include <SDL2/SDL.h>

#include "platform/posix/standard_output.h"
#include "platform/sdl/picture.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/testing.h"
#include "platform/sdl/window.h"

namespace sphere::sdl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int noDisplayStatus = 2;
constexpr auto presentInterval = std::chrono::milliseconds(16);  // a frame of a 60 Hz display
// How often the window thread looks at the window's events. SDL's own wait for an event would
// wake itself with a message sent over a second X connection, which can reach the window after
// it has been closed: an X error, which ends the process.
constexpr auto eventInterval = std::chrono::milliseconds(8);
constexpr auto threadStartPause = std::chrono::microseconds(100);

enum class Stage { NotBegun, Starting, Ready, Failed };

struct WindowThread {
    // Tried in this order; SDL's own choice would fall back to its offscreen and dummy drivers.
    const char* videoDrivers = "x11,wayland";
    bool startAtOnce = false;  // the mode set that starts the thread waits for SDL's video
    bool graphicsMode = false;  // as the drawing thread last set it
    std::thread thread;
    std::atomic<Stage> stage{Stage::NotBegun};
    std::atomic<bool> closed{false};

    std::mutex lock;  // guards what follows
    std::condition_variable wake;  // each side tells the other that something is to be seen
    Picture picture;
    bool modeChanged = false;  // the window must follow the picture's size
    std::uint64_t showsAsked = 0, showsDone = 0;
    bool stop = false;
    std::string failedWhat, failedReason;
};

WindowThread windowThread;

std::uint32_t packed(vga::Rgb colour) {
    return std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

// With the lock held: the adapter's changes into the picture.
void takeChanges(vga::Adapter& screen, Picture& picture) {
    const int first = screen.firstChangedRow;
    const int last = std::min<int>(screen.lastChangedRow, picture.height - 1);
    if (first <= last) {
        const auto offset = static_cast<std::size_t>(first * picture.width);
        const auto size = static_cast<std::size_t>((last - first + 1) * picture.width);
        std::copy_n(screen.frame.begin() + offset, size, picture.frame.begin() + offset);
        if (picture.firstChangedRow > picture.lastChangedRow) {
            picture.firstChangedRow = first;
            picture.lastChangedRow = last;
        } else {
            picture.firstChangedRow = std::min(picture.firstChangedRow, first);
            picture.lastChangedRow = std::max(picture.lastChangedRow, last);
        }
    }
    if (screen.coloursChanged) {
        for (std::uint16_t value = 0; value < vga::dacRegisterCount; ++value) {
            const vga::Rgb colour = vga::seenColour(screen, static_cast<std::uint8_t>(value));
            picture.colours[value] = packed(colour);
        }
        picture.coloursChanged = true;
    }
    screen.firstChangedRow = 0;
    screen.lastChangedRow = -1;
    screen.coloursChanged = false;
}

void fail(std::unique_lock<std::mutex>& guard, const char* what, const char* reason) {
    if (!guard.owns_lock()) guard.lock();
    windowThread.failedWhat = what;
    windowThread.failedReason = reason;
    windowThread.stage = Stage::Failed;
    windowThread.wake.notify_all();
}

bool startVideo() {
    // the variable SDL_VIDEODRIVER must not pick another driver
    libsdl.SetHintWithPriority(SDL_HINT_VIDEODRIVER, windowThread.videoDrivers, SDL_HINT_OVERRIDE);
    // SIGINT and SIGTERM are the console's: they end the program as Escape does
    libsdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // a picture waiting for a key is no game: the screen saver may run, the compositor stays
    libsdl.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    libsdl.SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The keyboard gives ASCII, which needs no compose sequences; without a compose file of the
    // user's choosing, Xlib would read the locale's table of thousands of them as SDL opens its
    // input method, which takes longer than drawing the smaller picture.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    // Nor an input method, for which SDL would reach the session bus: where none is named, that
    // means forking a launcher that would start a bus for the display and leave it running.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    if (libsdl.InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // X11 shows a window's surface with the X server's own image transfer; a texture would
    // load the OpenGL driver first. Wayland has nothing but the texture.
    if (std::strcmp(libsdl.GetCurrentVideoDriver(), "x11") == 0) {
        libsdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    return true;
}

// Takes the events that concern the window; key events stay queued for the drawing thread.
void takeWindowEvents() {
    libsdl.PumpEvents();
    SDL_Event events[16];
    int count = 0;
    while ((count = libsdl.PeepEvents(events, 16, SDL_GETEVENT, SDL_QUIT, SDL_SYSWMEVENT)) > 0) {
        for (const SDL_Event& event : std::span(events, static_cast<std::size_t>(count))) {
            const bool closing = event.type == SDL_QUIT ||
                                 (event.type == SDL_WINDOWEVENT &&
                                  event.window.event == SDL_WINDOWEVENT_CLOSE);
            if (closing) {
                const std::lock_guard guard(windowThread.lock);
                windowThread.closed = true;
                windowThread.wake.notify_all();
            }
            if (event.type == SDL_WINDOWEVENT) handleWindowEvent(event.window);
        }
    }
    libsdl.FlushEvents(SDL_MOUSEMOTION, SDL_LASTEVENT);  // the mouse and the rest go unread
}

void runWindowThread() {
    std::unique_lock guard(windowThread.lock, std::defer_lock);
    const char* reason = nullptr;
    if (!loadLibrary(reason)) {
        fail(guard, "cannot open a window: SDL 2 cannot be loaded", reason);
        return;
    }
    if (!startVideo()) {
        fail(guard, "cannot open a window: no X11 or Wayland display to show it on",
             libsdl.GetError());
        libsdl.TLSCleanup();  // SDL's per-thread data (its error text) would outlive the thread
        return;
    }
    guard.lock();
    windowThread.stage = Stage::Ready;
    windowThread.wake.notify_all();

    WindowThread& shared = windowThread;
    Clock::time_point lastShown{};
    while (!shared.stop) {
        if (shared.modeChanged) {
            shared.modeChanged = false;
            if (shared.picture.width == 0) {
                closeWindow();
            } else if (!openWindow(shared.picture.width, shared.picture.height)) {
                fail(guard, "cannot open a window", libsdl.GetError());
                // SDL stays up until the drawing thread, which may be reading its event
                // queue, has seen the failure and ended the process
                shared.wake.wait(guard, [&] { return shared.stop; });
                break;
            }
            shared.wake.notify_all();
        }
        const bool asked = shared.showsAsked > shared.showsDone;
        const bool due = Clock::now() - lastShown >= presentInterval;
        if (asked || windowNeedsDrawing() || (hasChanges(shared.picture) && due)) {
            const std::uint64_t shows = shared.showsAsked;
            drawChanges(shared.picture);
            guard.unlock();
            showDrawn();
            lastShown = Clock::now();
            guard.lock();
            shared.showsDone = shows;
            shared.wake.notify_all();
        }
        guard.unlock();
        takeWindowEvents();
        guard.lock();
        shared.wake.wait_for(guard, eventInterval, [&] {
            return shared.stop || shared.modeChanged || shared.showsAsked > shared.showsDone;
        });
    }
    if (guard.owns_lock()) guard.unlock();
    closeWindow();
    libsdl.Quit();
    libsdl.TLSCleanup();
}

// Runs when the process ends, however it ends: the window thread must not outlive it.
void endWindowThread() {
    // Xlib ends the process from the window thread when the display connection breaks
    if (!windowThread.thread.joinable() ||
        windowThread.thread.get_id() == std::this_thread::get_id()) {
        return;
    }
    {
        const std::lock_guard guard(windowThread.lock);
        windowThread.stop = true;
    }
    windowThread.wake.notify_all();
    windowThread.thread.join();
}

}  // namespace

void testing::useDummyVideoDriver() {
    windowThread.videoDrivers = "dummy";
    windowThread.startAtOnce = true;
}

void failWithoutWindow(const char* what, const char* reason) {
    posix::flushStandardOutput();
    std::fprintf(stderr,
                 "%s%s: %s (%s).\n"
                 "sphere-render draws the picture to a PNG file without a display.\n",
                 posix::terminalLineOpen() ? "\n" : "", programName, what, reason);
    std::exit(noDisplayStatus);
}

void startWindowThread() {
    if (windowThread.stage != Stage::NotBegun) return;
    std::atexit(endWindowThread);
    windowThread.stage = Stage::Starting;
    // the signals that end the program are the drawing thread's to see
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    windowThread.thread = std::thread(runWindowThread);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // A new thread starts on the processor of the one that made it, where it could wait
    // milliseconds for the drawing's time slice. A short sleep hands it the processor; the
    // drawing wakes up on an idle one.
    std::this_thread::sleep_for(threadStartPause);
    if (windowThread.startAtOnce) awaitWindowSystem();
}

bool windowSystemReady() {
    const Stage stage = windowThread.stage;
    if (stage == Stage::Failed) {
        failWithoutWindow(windowThread.failedWhat.c_str(), windowThread.failedReason.c_str());
    }
    return stage == Stage::Ready;
}

bool awaitWindowSystem() {
    if (windowThread.stage == Stage::NotBegun) return false;
    {
        std::unique_lock guard(windowThread.lock);
        windowThread.wake.wait(guard, [] { return windowThread.stage != Stage::Starting; });
    }
    return windowSystemReady();
}

void showMode(const vga::Adapter& screen) {
    windowThread.graphicsMode = vga::isGraphicsMode(screen.mode);
    if (windowThread.graphicsMode) startWindowThread();
    if (windowThread.stage == Stage::NotBegun) return;
    std::unique_lock guard(windowThread.lock);
    windowThread.picture.width = screen.width;
    windowThread.picture.height = screen.height;
    forgetChanges(windowThread.picture);  // the mode set marks its whole screen in the adapter
    windowThread.modeChanged = true;
    windowThread.wake.notify_all();
    if (windowThread.graphicsMode) return;
    windowThread.wake.wait(guard, [] {
        return !windowThread.modeChanged || windowThread.stage == Stage::Failed;
    });
}

bool windowShown() { return windowThread.graphicsMode; }

void handOver(vga::Adapter& screen) {
    std::unique_lock guard(windowThread.lock, std::try_to_lock);
    if (guard.owns_lock()) takeChanges(screen, windowThread.picture);
}

void showNow(vga::Adapter& screen, bool (*giveUp)()) {
    if (windowThread.stage == Stage::NotBegun || !windowThread.graphicsMode) return;
    std::unique_lock guard(windowThread.lock);
    takeChanges(screen, windowThread.picture);
    const std::uint64_t shows = ++windowThread.showsAsked;
    windowThread.wake.notify_all();
    while (windowThread.showsDone < shows && !windowThread.closed &&
           windowThread.stage != Stage::Failed && !giveUp()) {
        windowThread.wake.wait_for(guard, eventInterval);
    }
}

bool windowClosed() { return windowThread.closed; }

}  // namespace sphere::sdl
