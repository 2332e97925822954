#include "platform/sdl/window_system.h"

#include <cstdio>
#include <cstdlib>

#include <SDL2/SDL.h>

#include "platform/posix/standard_output.h"
#include "platform/sdl/testing.h"
#include "platform/sdl/window.h"

namespace sphere::sdl {

namespace {

constexpr int noDisplayStatus = 2;

// Tried in this order; SDL's own choice would fall back to its offscreen and dummy drivers.
const char* videoDrivers = "x11,wayland";
bool started = false;

void stopSdl() { SDL_Quit(); }

}  // namespace

void testing::useDummyVideoDriver() { videoDrivers = "dummy"; }

bool windowSystemStarted() { return started; }

void failWithoutWindow(const char* what) {
    posix::flushStandardOutput();
    std::fprintf(stderr,
                 "%s: %s (%s).\n"
                 "sphere-render draws the picture to a PNG file without a display.\n",
                 programName, what, SDL_GetError());
    std::exit(noDisplayStatus);
}

void startWindowSystem() {
    if (started) return;
    // the variable SDL_VIDEODRIVER must not pick another driver
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, videoDrivers, SDL_HINT_OVERRIDE);
    // SIGINT and SIGTERM are the console's: they end the program as Escape does
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // the X server's own image transfer: an OpenGL texture would load the GL driver first
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failWithoutWindow("cannot open a window: no X11 or Wayland display to show it on");
    }
    started = true;
    std::atexit(stopSdl);
}

}  // namespace sphere::sdl
