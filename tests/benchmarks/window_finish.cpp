// sphere640 or sphere320 in its window, ended by Enter the moment the finished picture is
// shown and the program waits for its closing key. The time of a whole run, next to that of
// sphere-render (which reads Enter at the closing wait too), is the time from start to the
// finished picture in the window; window_timing.sh runs the two side by side.
#include <cstring>

#include <SDL2/SDL.h>

#include "core/program.h"
#include "platform/sdl/testing.h"

namespace {

void pressEnter() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_RETURN;
    event.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&event);
}

}  // namespace

int main(int argc, char** argv) {
    sphere::sdl::testing::setKeyWaitHook(pressEnter);
    const bool small = argc > 1 && std::strcmp(argv[1], "sphere320") == 0;
    return sphere::runProgram(small ? sphere::sphere320Profile : sphere::sphere640Profile);
}
