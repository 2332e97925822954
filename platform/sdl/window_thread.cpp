// The window backend's two threads, and what they share.
//
// The drawing thread is the process's main thread. It runs the program, owns the adapter and
// the keyboard's type-ahead (console.cpp) and the fields of WindowThread marked as its own,
// and it alone ends the process. The window thread, started by the first graphics mode, loads
// SDL and starts its video; from then on everything of SDL's video is its own: the window and
// what window.cpp keeps of it, and the pumping of SDL's events. Neither thread calls the
// functions that are the other's.
//
// SDL's event queue is shared (SDL_PeepEvents may be called on any thread), split by type. The
// window thread takes SDL_QUIT to SDL_SYSWMEVENT (quit, application, display, window and
// window-system events) and flushes the mouse's and every later type unread. The drawing
// thread takes SDL_KEYDOWN to the last type before SDL_MOUSEMOTION (keys and text input), and
// only once SDL's video is up.
//
// WindowThread::lock guards the picture, the counts of mode sets and shows asked and done, and
// the failure's texts. The window thread never holds it while it calls the window system,
// which may not answer; the drawing thread holds it for a copy or one slice of a wait. The
// atomics are read without it; once the window thread runs, stage and closed change with it
// held, so that no wait misses them.
//
// One condition variable, wake, carries every wait, and whoever changes what the other side
// waits for notifies it. The window thread waits until windowThreadHasWork, at most an
// eventInterval, after which it looks at the window's events; after a failure, until
// stopAsked. The drawing thread waits only in slices (waitShared), between which it looks at
// signals, deadlines and the window thread's progress: until windowSystemSettled
// (awaitWindowSystem), modeSetFollowed (text mode at the end, followModeSet) and pictureShown
// (awaitPictureShown). Besides, the thread's start waits on the atomic running until the
// window thread runs, and at the end endWindowThread looks every millisecond, for closingLimit
// at most, whether the window thread has finished.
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
#include <time.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include "platform/posix/process_status.h"
#include "platform/posix/standard_output.h"
#include "platform/sdl/picture.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/testing.h"
#include "platform/sdl/window.h"
#include "platform/sdl/x11_connection.h"

namespace sphere::sdl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto presentInterval = std::chrono::milliseconds(16);  // a frame of a 60 Hz display
// How often the window thread looks at the window's events. SDL's own wait for an event would
// wake itself with a message sent over a second X connection, which can reach the window after
// it has been closed: an X error, which ends the process.
constexpr auto eventInterval = std::chrono::milliseconds(8);
// A window thread held up this long in one call to the window system, which answers a working
// client at once, waits for a display that does not answer: the program says so and ends.
constexpr auto answerLimit = std::chrono::seconds(5);
constexpr const char* answerLimitText = "no answer for 5 seconds";
// How often the idle window thread asks the X server for an answer: nothing else it does waits
// for one, so a server that stopped would go unseen.
constexpr auto answerCheckInterval = std::chrono::seconds(1);
// How long the end of the program waits for the window thread to close the window and SDL.
// Beyond it, the process ends without it: a thread inside a call to a stopped server never
// returns.
constexpr auto closingLimit = std::chrono::milliseconds(500);
// The drawing thread waits for the window thread in slices of this length, between which it
// sees signals, deadlines and whether the window thread is still making progress.
constexpr auto waitSlice = eventInterval;
// The most that one wait counts towards answerLimit, however long it took: a process stopped
// and continued has not been waiting for the display meanwhile.
constexpr auto longestCountedWait = std::chrono::milliseconds(20);
// Processor time, in nanoseconds, that the threads other than the drawing thread use within
// answerLimit only when they are at work: waiting for an answer, they use none.
constexpr std::int64_t busyTime = 10'000'000;

enum class Stage { NotBegun, Starting, Ready, Failed };

using SharedLock = std::unique_lock<std::mutex>;

struct WindowThread {
    // Set by the drawing thread before the window thread starts; the window thread's after.
    std::string videoDrivers;  // empty: chosen from the environment when the thread starts

    // Either thread's, without the lock.
    std::atomic<Stage> stage{Stage::NotBegun};
    std::atomic<bool> running{false};   // the window thread has begun to run
    std::atomic<bool> closed{false};    // the user closed the window
    std::atomic<bool> stop{false};      // the process is ending: the window thread returns
    std::atomic<bool> finished{false};  // the thread has quit SDL and is returning
    // Counted up by the window thread between its calls to the window system, from the moment
    // SDL is loaded (watched): while it stands still, the thread is inside one of them. Inside
    // one that computes or loads libraries it uses processor time; waiting for an answer, none.
    std::atomic<std::uint64_t> progress{0};
    std::atomic<bool> watched{false};
    // The X connection broke inside a call, which may not return: the thread waits for the end.
    std::atomic<bool> parked{false};

    // The drawing thread's alone.
    std::thread thread;
    bool startAtOnce = false;   // the mode set that starts the thread waits for SDL's video
    bool graphicsMode = false;  // as the program last set it
    std::uint64_t progressSeen = 0;
    std::int64_t othersTimeSeen = 0;  // processor time of the other threads, in nanoseconds
    Clock::duration waitedWithoutProgress{};
    bool stuck = false;  // the window thread was found held up: the end does not wait for it
    bool closing = false;
    Clock::time_point closingDeadline{};
    int exitStatus = 0;

    // Guards what follows.
    std::mutex lock;
    std::condition_variable wake;  // each side tells the other that something is to be seen
    Picture picture;
    std::uint64_t modeSets = 0, modeSetsFollowed = 0;  // the window follows the picture's size
    std::uint64_t showsAsked = 0, showsDone = 0;
    std::string failedWhat, failedReason;  // written once, before stage becomes Failed
};

WindowThread windowThread;

// What the waits on wake wait for, each read with the lock held.

// The window thread's: something to do before it next looks at the window's events.
bool windowThreadHasWork() {
    return windowThread.stop || windowThread.modeSets > windowThread.modeSetsFollowed ||
           windowThread.showsAsked > windowThread.showsDone;
}

// The window thread's after a failure, which the drawing thread ends the process with.
bool stopAsked() { return windowThread.stop; }

// The drawing thread's: SDL's video is up, or has failed.
bool windowSystemSettled() { return windowThread.stage != Stage::Starting; }

// The drawing thread's: the window has followed the mode set counted modeSets.
bool modeSetFollowed(std::uint64_t modeSets) {
    return windowThread.modeSetsFollowed >= modeSets || windowThread.stage == Stage::Failed;
}

// The drawing thread's: the window shows the picture as it was when show number shows was
// asked for, or never will.
bool pictureShown(std::uint64_t shows) {
    return windowThread.showsDone >= shows || windowThread.closed ||
           windowThread.stage == Stage::Failed;
}
// The window thread's hold on the shared state, for Xlib's handlers, which run inside its calls.
SharedLock* windowThreadHold = nullptr;

std::uint32_t packed(vga::Rgb colour) {
    return std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

// With the lock held: the adapter's changes into the picture.
void takeChanges(vga::Adapter& screen, Picture& picture) {
    vga::ChangedRows rows = screen.changedRows;
    rows.keepBelow(picture.height);
    if (!rows.empty()) {
        const auto width = static_cast<std::size_t>(picture.width);
        const auto offset = static_cast<std::size_t>(rows.first) * width;
        const auto size = static_cast<std::size_t>(rows.last - rows.first + 1) * width;
        std::copy_n(screen.frame.begin() + offset, size, picture.frame.begin() + offset);
        picture.changedRows.merge(rows);
    }
    if (screen.coloursChanged) {
        for (std::uint16_t value = 0; value < vga::dacRegisterCount; ++value) {
            const vga::Rgb colour = vga::seenColour(screen, static_cast<std::uint8_t>(value));
            picture.colours[value] = packed(colour);
        }
        picture.coloursChanged = true;
    }
    screen.changedRows.clear();
    screen.coloursChanged = false;
}

// On the window thread: records the first failure for the drawing thread, which ends the
// process with it. The lock is held or not afterwards as it was before.
void recordFailure(SharedLock& guard, const char* what, const char* reason) {
    const bool held = guard.owns_lock();
    if (!held) guard.lock();
    if (windowThread.stage != Stage::Failed) {
        windowThread.failedWhat = what;
        windowThread.failedReason = reason;
        windowThread.stage = Stage::Failed;
    }
    windowThread.wake.notify_all();
    if (!held) guard.unlock();
}

// Xlib's handler of a broken connection, after which this thread never leaves the call it is
// in: the drawing thread ends the process, with its held output.
void loseConnection(const char* reason) {
    windowThread.parked = true;
    if (!windowThread.stop) recordFailure(*windowThreadHold, "the display was lost", reason);
    if (windowThreadHold->owns_lock()) windowThreadHold->unlock();
}

// Xlib's handler of a refused request: the window has gone from under SDL. Once the window
// has been closed, requests that still name it are no fault.
void loseWindow(const char* reason) {
    if (windowThread.stop || sdlWindow() == nullptr) return;
    recordFailure(*windowThreadHold, "the window was lost", reason);
}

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

// Settings of the libraries below SDL, where the user has not made them. The keyboard gives
// ASCII, which needs no compose sequences; without a compose file of the user's choosing, Xlib
// would read the locale's table of thousands of them as SDL opens its input method. Nor does it
// need an input method, for which SDL would reach the session bus: where none is named, that
// means forking a launcher that would start a bus for the display and leave it running.
void setInputEnvironment() {
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

bool startVideo() {
    // the variable SDL_VIDEODRIVER must not pick another driver
    libsdl.SetHintWithPriority(SDL_HINT_VIDEODRIVER, windowThread.videoDrivers.c_str(),
                               SDL_HINT_OVERRIDE);
    // SIGINT and SIGTERM are the console's: they end the program as Escape does
    libsdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // a picture waiting for a key is no game: the screen saver may run, the compositor stays
    libsdl.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    libsdl.SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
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
            if (x11::isDestruction(event, sdlWindow())) {
                loseWindow("another program destroyed it");
            }
        }
    }
    libsdl.FlushEvents(SDL_MOUSEMOTION, SDL_LASTEVENT);  // the mouse and the rest go unread
}

void serveWindow() {
    SharedLock guard(windowThread.lock, std::defer_lock);
    windowThreadHold = &guard;
    const char* reason = nullptr;
    if (!loadLibrary(reason)) {
        recordFailure(guard, "cannot open a window: SDL 2 cannot be loaded", reason);
        return;
    }
    windowThread.watched = true;
    if (windowThread.videoDrivers.empty()) windowThread.videoDrivers = videoDriversNamed();
    if (windowThread.videoDrivers.empty()) {
        recordFailure(guard, "cannot open a window: no X11 or Wayland display to show it on",
                      "neither DISPLAY nor WAYLAND_DISPLAY is set");
        return;
    }
    // Xlib's own handlers would end the process from this thread, in the middle of a call
    if (windowThread.videoDrivers.find("x11") != std::string::npos) {
        x11::handleErrors({loseConnection, loseWindow});
    }
    if (!startVideo()) {
        recordFailure(guard, "cannot open a window: no X11 or Wayland display to show it on",
                      libsdl.GetError());
        libsdl.TLSCleanup();  // SDL's per-thread data (its error text) would outlive the thread
        return;
    }
    const bool onX11 = std::strcmp(libsdl.GetCurrentVideoDriver(), "x11") == 0 &&
                       x11::watchWindow();
    guard.lock();
    windowThread.stage = Stage::Ready;
    windowThread.wake.notify_all();

    Clock::time_point lastShown{}, lastAnswer = Clock::now();
    while (!windowThread.stop) {
        ++windowThread.progress;
        if (windowThread.modeSets > windowThread.modeSetsFollowed) {
            const std::uint64_t modeSets = windowThread.modeSets;
            const int width = windowThread.picture.width, height = windowThread.picture.height;
            guard.unlock();
            bool opened = true;
            if (width == 0) {
                closeWindow();
            } else {
                opened = openWindow(width, height);
            }
            guard.lock();
            if (!opened) {
                recordFailure(guard, "cannot open a window", libsdl.GetError());
                // SDL stays up until the drawing thread, which may be reading its event
                // queue, has seen the failure and ended the process
                while (!stopAsked()) windowThread.wake.wait_for(guard, eventInterval, stopAsked);
                break;
            }
            windowThread.modeSetsFollowed = modeSets;
            windowThread.wake.notify_all();
        }
        const bool asked = windowThread.showsAsked > windowThread.showsDone;
        const bool due = Clock::now() - lastShown >= presentInterval;
        if (asked || windowNeedsDrawing() || (hasChanges(windowThread.picture) && due)) {
            const std::uint64_t shows = windowThread.showsAsked;
            guard.unlock();
            const bool drawable = prepareDrawing();
            guard.lock();
            if (drawable) {
                drawChanges(windowThread.picture);
            } else {
                recordFailure(guard, "cannot show the picture in a window", libsdl.GetError());
            }
            guard.unlock();
            presentDrawn();
            lastShown = Clock::now();
            guard.lock();
            windowThread.showsDone = shows;
            windowThread.wake.notify_all();
        }
        guard.unlock();
        takeWindowEvents();
        if (onX11 && Clock::now() - lastAnswer >= answerCheckInterval) {
            x11::roundTrip(sdlWindow());
            lastAnswer = Clock::now();
        }
        guard.lock();
        windowThread.wake.wait_for(guard, eventInterval, windowThreadHasWork);
    }
    if (guard.owns_lock()) guard.unlock();
    closeWindow();
    libsdl.Quit();
    libsdl.TLSCleanup();
}

void runWindowThread() {
    windowThread.running = true;
    windowThread.running.notify_one();
    serveWindow();
    windowThread.finished = true;
}

std::int64_t processorTime(clockid_t clock) {
    timespec time{};
    if (clock_gettime(clock, &time) != 0) return 0;
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// On the drawing thread, for each wait on the window thread of the given length: true once the
// window thread has made no progress through a whole answerLimit of them, while the rest of the
// process (the window thread and the threads that SDL's libraries start to work for it, a
// software renderer's among them) used next to no processor time. A loaded machine slows them
// down, but does not stop them.
bool windowThreadStuck(Clock::duration waited) {
    if (!windowThread.watched || windowThread.stage == Stage::Failed || windowThread.finished)
        return false;
    const std::uint64_t progress = windowThread.progress;
    const std::int64_t othersTime = processorTime(CLOCK_PROCESS_CPUTIME_ID) -
                                    processorTime(CLOCK_THREAD_CPUTIME_ID);
    if (progress != windowThread.progressSeen ||
        othersTime - windowThread.othersTimeSeen > busyTime) {
        windowThread.progressSeen = progress;
        windowThread.othersTimeSeen = othersTime;
        windowThread.waitedWithoutProgress = {};
        return false;
    }
    windowThread.waitedWithoutProgress += std::min<Clock::duration>(waited, longestCountedWait);
    return windowThread.waitedWithoutProgress >= answerLimit;
}

[[noreturn]] void failAsStuck() {
    windowThread.stuck = true;
    failWithoutWindow("the display does not answer", answerLimitText);
}

// Waits one slice on the shared state, held on entry and on return; ends the process if the
// window thread has made no progress for too long.
template <typename Predicate>
void waitShared(SharedLock& guard, Predicate done) {
    const Clock::time_point begun = Clock::now();
    windowThread.wake.wait_for(guard, waitSlice, done);
    if (!done() && windowThreadStuck(Clock::now() - begun)) {
        guard.unlock();
        failAsStuck();
    }
}

// The program is ending: it waits for the window thread no longer than closingLimit in all.
bool closingTimeIsUp() {
    if (!windowThread.closing) {
        windowThread.closing = true;
        windowThread.closingDeadline = Clock::now() + closingLimit;
    }
    return Clock::now() >= windowThread.closingDeadline;
}

// Runs as the process ends, however it ends: the window thread must not outlive it.
void endWindowThread() {
    if (!windowThread.thread.joinable() ||
        windowThread.thread.get_id() == std::this_thread::get_id())
        return;
    windowThread.stop = true;
    windowThread.wake.notify_all();
    while (!windowThread.finished && !windowThread.parked && !windowThread.stuck &&
           !closingTimeIsUp()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (windowThread.finished) {
        windowThread.thread.join();
        return;
    }
    // The thread is inside a call to a display that does not answer, or whose connection
    // broke, and may never return: the process ends without it.
    posix::flushStandardOutput();
    ::_exit(windowThread.exitStatus);
}

}  // namespace

void testing::useDummyVideoDriver() {
    windowThread.videoDrivers = "dummy";
    windowThread.startAtOnce = true;
}

void failWithoutWindow(const char* what, const char* reason) {
    posix::flushStandardOutput();
    // the message starts a line of its own where it follows text on the same terminal
    const bool afterText = posix::terminalLineOpen() && isatty(STDERR_FILENO) == 1;
    std::fprintf(stderr,
                 "%s%s: %s (%s).\n"
                 "sphere-render draws the picture to a PNG file without a display.\n",
                 afterText ? "\n" : "", programName, what, reason);
    endProcess(posix::cannotWorkStatus);
}

void endProcess(std::uint8_t status) {
    windowThread.exitStatus = status;
    // before exit, whose first handlers free what the libraries SDL loaded registered them
    // for, and which the window thread may still be using
    endWindowThread();
    std::exit(status);
}

void startWindowThread() {
    if (windowThread.stage != Stage::NotBegun) return;
    std::atexit(endWindowThread);
    // before the window thread reads the environment: setenv is safe only with one thread
    setInputEnvironment();
    windowThread.stage = Stage::Starting;
    // the signals that end the program are the drawing thread's to see
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    windowThread.thread = std::thread(runWindowThread);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // A new thread is queued on the processor of the one that made it, where it would wait for
    // the drawing's time slice to end. Waiting until it runs hands it the processor; the
    // drawing goes on where one is free.
    windowThread.running.wait(false);
    if (windowThread.startAtOnce) awaitWindowSystem(nullptr);
}

bool windowSystemReady() {
    const Stage stage = windowThread.stage;
    if (stage == Stage::Failed) {
        failWithoutWindow(windowThread.failedWhat.c_str(), windowThread.failedReason.c_str());
    }
    return stage == Stage::Ready;
}

bool awaitWindowSystem(bool (*giveUp)()) {
    if (windowThread.stage == Stage::NotBegun) return false;
    {
        SharedLock guard(windowThread.lock);
        while (!windowSystemSettled()) {
            if (giveUp != nullptr && giveUp()) return false;
            waitShared(guard, windowSystemSettled);
        }
    }
    return windowSystemReady();
}

void followModeSet(const vga::Adapter& screen) {
    windowThread.graphicsMode = vga::isGraphicsMode(screen.mode);
    if (windowThread.graphicsMode) startWindowThread();
    if (windowThread.stage == Stage::NotBegun) return;
    SharedLock guard(windowThread.lock);
    windowThread.picture.width = screen.width;
    windowThread.picture.height = screen.height;
    forgetChanges(windowThread.picture);  // the mode set marks its whole screen in the adapter
    const std::uint64_t modeSets = ++windowThread.modeSets;
    windowThread.wake.notify_all();
    if (windowThread.graphicsMode) return;
    // text mode comes as the program ends
    const auto followed = [modeSets] { return modeSetFollowed(modeSets); };
    while (!followed() && !closingTimeIsUp()) waitShared(guard, followed);
}

bool graphicsModeSet() { return windowThread.graphicsMode; }

void handOver(vga::Adapter& screen) {
    SharedLock guard(windowThread.lock, std::try_to_lock);
    if (guard.owns_lock()) takeChanges(screen, windowThread.picture);
}

void awaitPictureShown(vga::Adapter& screen, bool (*giveUp)()) {
    if (windowThread.stage == Stage::NotBegun || !windowThread.graphicsMode) return;
    SharedLock guard(windowThread.lock);
    takeChanges(screen, windowThread.picture);
    const std::uint64_t shows = ++windowThread.showsAsked;
    windowThread.wake.notify_all();
    const auto shown = [shows] { return pictureShown(shows); };
    while (!shown() && !giveUp()) waitShared(guard, shown);
}

void waitForKeys(std::chrono::milliseconds slice) {
    const Clock::time_point begun = Clock::now();
    std::this_thread::sleep_for(slice);
    if (windowThreadStuck(Clock::now() - begun)) failAsStuck();
}

bool windowClosed() { return windowThread.closed; }

}  // namespace sphere::sdl
