#include "platform/sdl/window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/sdl/testing.h"
#include "platform/sdl/window_system.h"

namespace sphere::sdl {

namespace {

constexpr Uint64 presentInterval = 16;  // ms: about one frame of a 60 Hz display
constexpr int titleBarAllowance = 32;   // pixels of the desktop a window manager's title takes
constexpr Uint32 pictureFormat = SDL_PIXELFORMAT_RGB888;  // one 32-bit word a pixel, 0x00RRGGBB

struct Window {
    SDL_Window* window = nullptr;
    int width = 0, height = 0;  // the adapter's screen in its own pixels
    int scale = 1;
    int originX = 0, originY = 0;  // where the picture's top-left lies in the window
    bool wholeWindowStale = true;  // borders and picture must be drawn anew
    std::array<std::uint32_t, vga::dacRegisterCount> colours{};  // of each pixel value
    std::vector<std::uint32_t> scaledRow;
    Uint64 lastPresent = 0;
    bool pending = false;  // a graphics mode is set, the window not yet open
};

Window shown;

// The largest whole factor at which the screen fits the desktop.
int fittingScale(int width, int height) {
    SDL_Rect desktop{};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) return 1;
    const int scale = std::min(desktop.w / width, (desktop.h - titleBarAllowance) / height);
    return std::max(scale, 1);
}

void layOut(const SDL_Surface& surface) {
    shown.scale = std::max(1, std::min(surface.w / shown.width, surface.h / shown.height));
    shown.originX = (surface.w - shown.width * shown.scale) / 2;
    shown.originY = (surface.h - shown.height * shown.scale) / 2;
}

void takeColours(const vga::Adapter& screen) {
    for (std::uint16_t value = 0; value < vga::dacRegisterCount; ++value) {
        const vga::Rgb colour = vga::seenColour(screen, static_cast<std::uint8_t>(value));
        shown.colours[value] =
            std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
    }
}

// Draws the adapter's rows first–last into the window's surface, each pixel scale × scale;
// whatever falls outside a window smaller than the picture is cut off.
SDL_Rect drawRows(const vga::Adapter& screen, SDL_Surface& surface, int first, int last) {
    const int rowWidth = shown.width * shown.scale;
    shown.scaledRow.resize(static_cast<std::size_t>(rowWidth));
    const int left = std::max(shown.originX, 0);
    const int right = std::min(shown.originX + rowWidth, surface.w);
    const int top = std::max(shown.originY + first * shown.scale, 0);
    const int bottom = std::min(shown.originY + (last + 1) * shown.scale, surface.h);
    if (left >= right || top >= bottom) return {0, 0, 0, 0};

    const bool samePixels = surface.format->format == pictureFormat;
    auto* const pixels = static_cast<std::uint8_t*>(surface.pixels);
    for (int row = first; row <= last; ++row) {
        const std::uint8_t* values = &screen.frame[static_cast<std::size_t>(row) * shown.width];
        std::uint32_t* out = shown.scaledRow.data();
        for (int column = 0; column < shown.width; ++column) {
            out = std::fill_n(out, shown.scale, shown.colours[values[column]]);
        }
        const std::uint32_t* visible = shown.scaledRow.data() + (left - shown.originX);
        for (int copy = 0; copy < shown.scale; ++copy) {
            const int y = shown.originY + row * shown.scale + copy;
            if (y < top || y >= bottom) continue;
            std::uint8_t* target = pixels + static_cast<std::ptrdiff_t>(y) * surface.pitch +
                                   left * surface.format->BytesPerPixel;
            if (samePixels) {
                std::memcpy(target, visible, static_cast<std::size_t>(right - left) * 4);
            } else {
                SDL_ConvertPixels(right - left, 1, pictureFormat, visible, rowWidth * 4,
                                  surface.format->format, target, surface.pitch);
            }
        }
    }
    return {left, top, right - left, bottom - top};
}

void forgetChanges(vga::Adapter& screen) {
    screen.firstChangedRow = 0;
    screen.lastChangedRow = -1;
    screen.coloursChanged = false;
}

void openWindow() {
    const int scale = fittingScale(shown.width, shown.height);
    if (shown.window == nullptr) {
        shown.window =
            SDL_CreateWindow(programName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             shown.width * scale, shown.height * scale, SDL_WINDOW_RESIZABLE);
        if (shown.window == nullptr) failWithoutWindow("cannot open a window", SDL_GetError());
        SDL_StartTextInput();
    } else {
        SDL_SetWindowSize(shown.window, shown.width * scale, shown.height * scale);
    }
    SDL_SetWindowMinimumSize(shown.window, shown.width, shown.height);
    shown.wholeWindowStale = true;
    shown.pending = false;
}

}  // namespace

void showAdapter(const vga::Adapter& screen) {
    startWindowSystem();
    const bool sameSize = shown.width == screen.width && shown.height == screen.height;
    shown.width = screen.width;
    shown.height = screen.height;
    shown.wholeWindowStale = true;
    if (shown.window != nullptr && sameSize) return;
    shown.pending = true;
    if (windowSystemReady()) openWindow();
}

void closeWindow() {
    shown.pending = false;
    if (shown.window == nullptr) return;
    SDL_DestroyWindow(shown.window);
    shown.window = nullptr;
}

SDL_Window* testing::shownWindow() { return shown.window; }

bool windowShown() { return shown.window != nullptr || shown.pending; }

void present(vga::Adapter& screen) {
    if (shown.pending && windowSystemReady()) openWindow();
    shown.lastPresent = SDL_GetTicks64();
    // the adapter's changes wait for a window still to come
    if (shown.window == nullptr) return;
    SDL_Surface* surface = SDL_GetWindowSurface(shown.window);
    if (surface == nullptr) return forgetChanges(screen);

    int first = screen.firstChangedRow;
    int last = screen.lastChangedRow;
    if (screen.coloursChanged) {
        takeColours(screen);  // a DAC change shows on every pixel that selects the register
        first = 0;
        last = shown.height - 1;
    }
    const bool whole = shown.wholeWindowStale;
    if (whole) {
        layOut(*surface);
        const bool bordered =
            shown.width * shown.scale != surface->w || shown.height * shown.scale != surface->h;
        if (bordered) SDL_FillRect(surface, nullptr, 0);
        first = 0;
        last = shown.height - 1;
        shown.wholeWindowStale = false;
    }
    forgetChanges(screen);
    if (first > last) return;

    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const SDL_Rect changed = drawRows(screen, *surface, first, last);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(shown.window);
    } else if (changed.w > 0) {
        SDL_UpdateWindowSurfaceRects(shown.window, &changed, 1);
    }
}

void presentIfDue(vga::Adapter& screen) {
    if (shown.pending || SDL_GetTicks64() - shown.lastPresent >= presentInterval) {
        present(screen);
        // the interval counts from the end of a present, so the drawing keeps most of the time
        shown.lastPresent = SDL_GetTicks64();
    }
}

void handleWindowEvent(const SDL_WindowEvent& event, vga::Adapter& screen) {
    if (shown.window == nullptr || event.windowID != SDL_GetWindowID(shown.window)) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:  // a new surface, the picture centred anew
            shown.wholeWindowStale = true;
            present(screen);
            break;
        case SDL_WINDOWEVENT_EXPOSED:  // the surface still holds the picture: show it again
            if (shown.wholeWindowStale) {
                present(screen);
            } else {
                SDL_UpdateWindowSurface(shown.window);
            }
            break;
        default:
            break;
    }
}

}  // namespace sphere::sdl
