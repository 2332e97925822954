// sphere640 or sphere320 in its window, ended by Enter the moment the finished picture is
// shown and the program waits for its closing key. That moment goes to standard error, in
// microseconds of the system clock, so that window_timing.sh can set the time from start to the
// finished picture beside the whole run of sphere-render. Like the programs, it does not link
// SDL: the first mode set loads it, and Enter goes in through the library it loaded.
#include <chrono>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

#include <SDL2/SDL.h>

#include "core/program.h"
#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/sdl/display.h"
#include "platform/sdl/key_calls.h"

namespace {

void pressEnter() {
    const auto shown = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(stderr, "%lld\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::microseconds>(shown).count()));
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_RETURN;
    event.key.keysym.sym = SDLK_RETURN;
    void* const library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    const auto push = reinterpret_cast<decltype(&SDL_PushEvent)>(dlsym(library, "SDL_PushEvent"));
    push(&event);
}

}  // namespace

// The programs' key calls (platform/sdl/key_calls.h), but that readKey presses Enter once the
// whole picture is shown.
bool sphere::keyAvailable() { return sdl::testForKey(); }

std::int16_t sphere::readKey() {
    sdl::showScreen(vga::adapter());
    pressEnter();
    return sdl::waitForKey();
}

int main(int argc, char** argv) {
    const bool small = argc > 1 && std::strcmp(argv[1], "sphere320") == 0;
    return sphere::runProgram(small ? sphere::sphere320Profile : sphere::sphere640Profile);
}
