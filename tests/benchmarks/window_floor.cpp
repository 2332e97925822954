// The least any window program on SDL does before its first frame shows: start SDL's video
// (without the compose table or the session bus, as the window backend starts it), open a
// window of the given size, fill its surface and show it. The moment it shows goes to standard
// error, in microseconds of the system clock, as window_finish reports its finished picture;
// window_timing.sh sets the two side by side.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <SDL2/SDL.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_floor WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("window_floor", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 128, 128, 128));
    SDL_UpdateWindowSurface(window);
    const auto shown = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(stderr, "%lld\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::microseconds>(shown).count()));
    SDL_Quit();
    return 0;
}
