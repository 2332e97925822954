#include "platform/sdl/window.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/sdl/sdl_library.h"
#include "platform/sdl/testing.h"

namespace sphere::sdl {

namespace {

constexpr int titleBarAllowance = 32;  // pixels of the desktop a window manager's title takes
constexpr Uint32 pictureFormat = SDL_PIXELFORMAT_RGB888;  // one 32-bit word a pixel, 0x00RRGGBB

struct Window {
    SDL_Window* window = nullptr;
    // Where the window has no surface of its own: the renderer that shows canvas, through
    // texture, both of the window's size.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Surface* canvas = nullptr;
    SDL_Surface* surface = nullptr;  // drawn into: the window's own, or canvas
    int width = 0, height = 0;       // the screen in the adapter's pixels
    int scale = 1;
    int originX = 0, originY = 0;  // where the picture's top-left lies in the window
    bool wholeWindowStale = true;  // borders and picture must be drawn anew
    std::vector<std::uint32_t> scaledRow;
    std::array<std::uint32_t, vga::dacRegisterCount> colours{};  // 0x00RRGGBB of each value
    SDL_Rect drawn{0, 0, 0, 0};  // drawn into the surface, not yet shown
    bool drawnWhole = false;
    bool visible = false;
};

Window shown;

// The largest whole factor at which the screen fits the desktop.
int fittingScale(int width, int height) {
    SDL_Rect desktop{};
    if (libsdl.GetDisplayUsableBounds(0, &desktop) != 0) return 1;
    const int scale = std::min(desktop.w / width, (desktop.h - titleBarAllowance) / height);
    return std::max(scale, 1);
}

void layOut(const SDL_Surface& surface) {
    shown.scale = std::max(1, std::min(surface.w / shown.width, surface.h / shown.height));
    shown.originX = (surface.w - shown.width * shown.scale) / 2;
    shown.originY = (surface.h - shown.height * shown.scale) / 2;
}

// Draws the screen's rows first–last into the window's surface, each pixel scale × scale;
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
        const std::uint8_t* values =
            &screen.frame[static_cast<std::size_t>(row) * static_cast<std::size_t>(shown.width)];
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
                libsdl.ConvertPixels(right - left, 1, pictureFormat, visible, rowWidth * 4,
                                     surface.format->format, target, surface.pitch);
            }
        }
    }
    return {left, top, right - left, bottom - top};
}

void freeCanvas() {
    if (shown.texture != nullptr) libsdl.DestroyTexture(shown.texture);
    if (shown.canvas != nullptr) libsdl.FreeSurface(shown.canvas);
    shown.texture = nullptr;
    shown.canvas = nullptr;
}

// The canvas and texture of the renderer's size, made anew when it has changed.
SDL_Surface* renderedSurface() {
    int width = 0, height = 0;
    if (libsdl.GetRendererOutputSize(shown.renderer, &width, &height) != 0) return nullptr;
    if (shown.canvas != nullptr && shown.canvas->w == width && shown.canvas->h == height) {
        return shown.canvas;
    }
    freeCanvas();
    shown.canvas = libsdl.CreateRGBSurfaceWithFormat(0, width, height, 32, pictureFormat);
    shown.texture = libsdl.CreateTexture(shown.renderer, pictureFormat, SDL_TEXTUREACCESS_STREAMING,
                                         width, height);
    if (shown.canvas == nullptr || shown.texture == nullptr) return nullptr;
    shown.wholeWindowStale = true;
    return shown.canvas;
}

// The surface the picture is drawn into: the window's own, or where SDL cannot give one in the
// display's pixel format, the renderer's canvas.
SDL_Surface* drawingSurface() {
    if (shown.renderer == nullptr) {
        if (SDL_Surface* surface = libsdl.GetWindowSurface(shown.window)) return surface;
        const std::string surfaceError = libsdl.GetError();
        shown.renderer = libsdl.CreateRenderer(shown.window, -1, 0);
        if (shown.renderer == nullptr) {
            libsdl.SetError("%s, and no renderer can convert for it (%s)", surfaceError.c_str(),
                            libsdl.GetError());
            return nullptr;
        }
    }
    return renderedSurface();
}

}  // namespace

SDL_Window* testing::shownWindow() { return shown.window; }

SDL_Window* sdlWindow() { return shown.window; }

bool openWindow(int width, int height) {
    const bool sameSize = shown.width == width && shown.height == height;
    shown.width = width;
    shown.height = height;
    shown.wholeWindowStale = true;
    if (shown.window != nullptr && sameSize) return true;
    const int scale = fittingScale(width, height);
    if (shown.window == nullptr) {
        // hidden until it is drawn into: a renderer made for it would replace a shown window
        // with a new one, which a person sees flash and other programs see destroyed
        shown.window = libsdl.CreateWindow(programName, SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, width * scale, height * scale,
                                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
        if (shown.window == nullptr) return false;
        libsdl.StartTextInput();
    } else {
        libsdl.SetWindowSize(shown.window, width * scale, height * scale);
    }
    libsdl.SetWindowMinimumSize(shown.window, width, height);
    return true;
}

void closeWindow() {
    shown.width = shown.height = 0;
    if (shown.window == nullptr) return;
    shown.surface = nullptr;
    shown.visible = false;
    freeCanvas();
    if (shown.renderer != nullptr) libsdl.DestroyRenderer(shown.renderer);
    shown.renderer = nullptr;
    libsdl.DestroyWindow(shown.window);
    shown.window = nullptr;
}

bool windowNeedsDrawing() { return shown.window != nullptr && shown.wholeWindowStale; }

bool prepareDrawing() {
    if (shown.window == nullptr) return true;
    shown.surface = drawingSurface();
    if (shown.surface == nullptr) return false;
    if (!shown.visible) libsdl.ShowWindow(shown.window);
    shown.visible = true;
    return true;
}

void drawChanges(vga::Adapter& screen) {
    vga::ChangedRows rows = screen.changedRows;
    rows.keepBelow(shown.height);
    // a DAC change shows on every pixel that selects the register
    if (screen.coloursChanged) {
        for (std::uint16_t value = 0; value < vga::dacRegisterCount; ++value) {
            const vga::Rgb colour = vga::seenColour(screen, static_cast<std::uint8_t>(value));
            shown.colours[value] = std::uint32_t{colour.red} << 16 |
                                   std::uint32_t{colour.green} << 8 | colour.blue;
        }
        rows.markAll(shown.height);
    }
    screen.changedRows.clear();
    screen.coloursChanged = false;
    SDL_Surface* const surface = shown.surface;
    if (shown.window == nullptr || surface == nullptr) return;

    if (shown.wholeWindowStale) {
        layOut(*surface);
        const bool bordered = shown.width * shown.scale != surface->w ||
                              shown.height * shown.scale != surface->h;
        if (bordered) libsdl.FillRect(surface, nullptr, 0);
        rows.markAll(shown.height);
        shown.wholeWindowStale = false;
        shown.drawnWhole = true;
    }
    if (rows.empty()) return;

    if (SDL_MUSTLOCK(surface)) libsdl.LockSurface(surface);
    const SDL_Rect area = drawRows(screen, *surface, rows.first, rows.last());
    if (SDL_MUSTLOCK(surface)) libsdl.UnlockSurface(surface);
    libsdl.UnionRect(&shown.drawn, &area, &shown.drawn);
}

void presentDrawn() {
    const bool drawn = shown.drawnWhole || shown.drawn.w > 0;
    if (shown.texture != nullptr && drawn) {
        libsdl.UpdateTexture(shown.texture, nullptr, shown.canvas->pixels, shown.canvas->pitch);
        libsdl.RenderCopy(shown.renderer, shown.texture, nullptr, nullptr);
        libsdl.RenderPresent(shown.renderer);
    } else if (shown.window != nullptr && shown.renderer == nullptr && drawn) {
        if (shown.drawnWhole) {
            libsdl.UpdateWindowSurface(shown.window);
        } else {
            libsdl.UpdateWindowSurfaceRects(shown.window, &shown.drawn, 1);
        }
    }
    shown.drawn = {0, 0, 0, 0};
    shown.drawnWhole = false;
}

void titleAsFinished() {
    if (shown.window == nullptr) return;
    const std::string title = std::string(programName) + " — press a key";
    // SDL's X11 driver has Xlib convert the UTF-8 title by the locale's character set, which in
    // the C locale the program runs in has no dash: the title would not change.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    libsdl.SetWindowTitle(shown.window, title.c_str());
    std::setlocale(LC_CTYPE, locale.c_str());
}

void handleWindowEvent(const SDL_WindowEvent& event) {
    // a new surface, the picture centred anew; or one to show again
    if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.event == SDL_WINDOWEVENT_EXPOSED) {
        shown.wholeWindowStale = true;
    }
}

}  // namespace sphere::sdl
