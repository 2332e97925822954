#pragma once
// The window that shows the picture: opened for a graphics mode, closed by text mode, scaled by
// a whole factor with the picture centred in black borders. The picture is drawn into the
// window's own surface; where SDL has none in the display's pixel format (30-bit colour), into
// a surface of the picture's format that a renderer converts as it shows it.
#include <SDL2/SDL_events.h>

#include "platform/adapter/adapter.h"

namespace sphere::sdl {

// The program's name, the window's title: each executable defines it.
extern const char* const programName;

// Opens a window for a screen of width × height at the largest whole scale that fits the
// desktop, or resizes the open one. False if it cannot open: SDL_GetError says why.
bool openWindow(int width, int height);

void closeWindow();

// The open window, or none.
SDL_Window* sdlWindow();

// The window must be drawn whole: it has just opened, been resized or lost its surface.
bool windowNeedsDrawing();

// Makes sure the window has a surface of its present size to draw into, which may wait for the
// window system. False if it has none: SDL_GetError says why.
bool prepareDrawing();

// Draws into the surface prepared the rows of the screen that changed, every row after a
// colour change or when the window needs it whole, and clears the screen's marks. Nothing
// shows before presentDrawn. Makes no call to the window system.
void drawChanges(vga::Adapter& screen);

// Shows what drawChanges drew.
void presentDrawn();

// Titles the window "NAME — press a key": the picture is finished, and the program waits for
// the closing key. The same words as the other window backends'.
void titleAsFinished();

// Exposure and size changes of the window: it is drawn whole again.
void handleWindowEvent(const SDL_WindowEvent& event);

}  // namespace sphere::sdl
