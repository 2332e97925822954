#pragma once
// The SDL functions of the window backend, from libSDL2 as the first graphics mode loads it.
// Without SDL the program can still say so and end with its status; linked to the program, the
// loader would refuse to start it.
#include <SDL2/SDL.h>

namespace sphere::sdl {

// clang-format off
#define SPHERE_SDL_FUNCTIONS(X)                                                               \
    X(ConvertPixels) X(CreateRenderer) X(CreateRGBSurfaceWithFormat) X(CreateTexture)         \
    X(CreateWindow) X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) X(EventState)       \
    X(FillRect) X(FreeSurface) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds)             \
    X(GetError) X(GetRendererOutputSize) X(GetWindowSurface) X(InitSubSystem)  \
    X(LockSurface) X(PeepEvents) X(PumpEvents) X(Quit) X(RenderCopy) X(RenderPresent)         \
    X(SetError) X(SetHint) X(SetHintWithPriority) X(SetWindowMinimumSize) X(SetWindowSize) X(SetWindowTitle)    \
    X(ShowWindow) X(StartTextInput) X(UnionRect) X(UnlockSurface) X(UpdateTexture) X(UpdateWindowSurface)   \
    X(UpdateWindowSurfaceRects) X(WaitEventTimeout)
// clang-format on

// libsdl.CreateWindow is SDL_CreateWindow, and so on.
struct Library {
#define SPHERE_SDL_ENTRY(name) decltype(&::SDL_##name) name = nullptr;
    SPHERE_SDL_FUNCTIONS(SPHERE_SDL_ENTRY)
#undef SPHERE_SDL_ENTRY
};

// Filled by loadLibrary; read-only afterwards.
extern Library libsdl;

// Loads libSDL2 and finds each function above. False if it cannot: the dynamic loader's
// reason is then in reason.
bool loadLibrary(const char*& reason);

}  // namespace sphere::sdl
