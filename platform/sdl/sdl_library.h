#pragma once
// The SDL functions of the window backend, from libSDL2 as the window thread loads it. Linked
// to the program, SDL and the many libraries it brings (sound and its codecs among them) would
// load before main, and the drawing would wait for them; loaded by the window thread, they
// load while the picture is drawn.
#include <SDL2/SDL.h>

namespace sphere::sdl {

// clang-format off
#define SPHERE_SDL_FUNCTIONS(X)                                                               \
    X(ConvertPixels) X(CreateRenderer) X(CreateRGBSurfaceWithFormat) X(CreateTexture)         \
    X(CreateWindow) X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) X(EventState)       \
    X(FillRect) X(FlushEvents) X(FreeSurface) X(GetCurrentVideoDriver)                        \
    X(GetDisplayUsableBounds) X(GetError) X(GetRendererOutputSize) X(GetWindowID)             \
    X(GetWindowSurface) X(InitSubSystem) X(LockSurface) X(PeepEvents)      \
    X(PumpEvents) X(Quit) X(RenderCopy) X(RenderPresent) X(SetError) X(SetHint)               \
    X(SetHintWithPriority) X(SetWindowMinimumSize) X(SetWindowSize) X(StartTextInput)         \
    X(TLSCleanup) X(UnionRect) X(UnlockSurface) X(UpdateTexture) X(UpdateWindowSurface)       \
    X(UpdateWindowSurfaceRects)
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
