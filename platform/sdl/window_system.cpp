#include "platform/sdl/window_system.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <SDL2/SDL.h>

#include "platform/posix/standard_output.h"
#include "platform/sdl/testing.h"
#include "platform/sdl/window.h"

namespace sphere::sdl {

namespace {

constexpr int noDisplayStatus = 2;

enum class Stage { NotBegun, Starting, Ready, Failed };

struct WindowSystem {
    // Tried in this order; SDL's own choice would fall back to its offscreen and dummy drivers.
    const char* videoDrivers = "x11,wayland";
    bool startAtOnce = false;  // on this thread, before the mode set returns
    Stage stage = Stage::NotBegun;
    std::thread starter;
    std::atomic<bool> startDone{false};  // the starter's results below are written
    bool started = false;
    std::string failure;  // SDL's reason, kept by the starter (SDL's errors are per thread)
};

WindowSystem windowSystem;

void startOnThisThread() {
    windowSystem.started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!windowSystem.started) windowSystem.failure = SDL_GetError();
    SDL_TLSCleanup();  // SDL's per-thread data (its error text) would outlive the thread
    windowSystem.startDone.store(true, std::memory_order_release);
}

void finishStart() {
    windowSystem.starter.join();
    if (!windowSystem.started) {
        windowSystem.stage = Stage::Failed;
        failWithoutWindow("cannot open a window: no X11 or Wayland display to show it on",
                          windowSystem.failure.c_str());
    }
    windowSystem.stage = Stage::Ready;
    // X11 shows a window's surface with the X server's own image transfer; a texture would
    // load the OpenGL driver first. Wayland has nothing but the texture.
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
}

// Runs when the process ends, however it ends: the starter must not outlive it.
void endWindowSystem() {
    if (windowSystem.stage == Stage::Starting) windowSystem.starter.join();
    if (windowSystem.stage != Stage::Failed) SDL_Quit();
}

}  // namespace

void testing::useDummyVideoDriver() {
    windowSystem.videoDrivers = "dummy";
    windowSystem.startAtOnce = true;
}

void failWithoutWindow(const char* what, const char* reason) {
    posix::flushStandardOutput();
    std::fprintf(stderr,
                 "%s%s: %s (%s).\n"
                 "sphere-render draws the picture to a PNG file without a display.\n",
                 posix::terminalLineOpen() ? "\n" : "", programName, what, reason);
    std::exit(noDisplayStatus);
}

void startWindowSystem() {
    if (windowSystem.stage != Stage::NotBegun) return;
    // the variable SDL_VIDEODRIVER must not pick another driver
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, windowSystem.videoDrivers, SDL_HINT_OVERRIDE);
    // SIGINT and SIGTERM are the console's: they end the program as Escape does
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // a picture waiting for a key is no game: the screen saver may run, the compositor stays
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    std::atexit(endWindowSystem);
    windowSystem.stage = Stage::Starting;
    windowSystem.starter = std::thread(startOnThisThread);
    if (windowSystem.startAtOnce) finishStart();
}

bool windowSystemReady() {
    if (windowSystem.stage == Stage::Starting &&
        windowSystem.startDone.load(std::memory_order_acquire)) {
        finishStart();
    }
    return windowSystem.stage == Stage::Ready;
}

bool awaitWindowSystem() {
    if (windowSystem.stage == Stage::Starting) finishStart();
    return windowSystem.stage == Stage::Ready;
}

}  // namespace sphere::sdl
