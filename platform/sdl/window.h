#pragma once
// The window that shows the emulated adapter: opened by a graphics mode set, closed by text
// mode, scaled by a whole factor with the picture centred in black borders.
#include <SDL2/SDL_events.h>

#include "platform/adapter/adapter.h"

namespace sphere::sdl {

// The program's name, the window's title: each executable defines it.
extern const char* const programName;

// Opens the window for the adapter's graphics mode, or resizes the one that is open; while the
// window system is still starting, the window opens at the first present after it is up.
// Without a window system the process ends with status 2 and a message on standard error.
void showAdapter(const vga::Adapter& screen);

// Text mode: the terminal the program runs in shows it, so the window goes.
void closeWindow();

// A graphics mode is set: the window is open, or opens once the window system is up.
bool windowShown();

// Shows the rows the adapter marks as changed, every row after a colour change, and resets
// the adapter's change marks. Call once the window system is ready.
void present(vga::Adapter& screen);

// The same while the picture is drawn, at most once in presentInterval.
void presentIfDue(vga::Adapter& screen);

// Exposure and size changes of the window.
void handleWindowEvent(const SDL_WindowEvent& event, vga::Adapter& screen);

}  // namespace sphere::sdl
