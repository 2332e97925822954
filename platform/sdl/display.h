#pragma once
// The window system, served on the program's one thread between the rows it draws. A graphics
// mode set starts SDL's video and opens the window; after each row the key test takes the
// events that came (pumping SDL's queue), shows the changes at most once a frame and waits
// out the pace's time for the row; the closing wait blocks in SDL's wait for an event. A
// display that stops answering holds the program inside a call, as it holds any client of it:
// SIGINT and SIGTERM still end it (stop_signals.h).
#include <cstdint>

#include <SDL2/SDL_events.h>

#include "platform/adapter/adapter.h"

namespace sphere::sdl {

// Follows a mode set: a graphics mode shows the screen in a window, opened (SDL's video
// started first) or resized, and the pace starts with its first row; text mode closes it. If
// no window can show the screen, the next call below ends the process with status 2 and says
// why: the program's text of its start comes first.
void followModeSet(vga::Adapter& screen);

// A graphics mode is shown.
bool windowOpen();

// Takes the events that came, each key event through takeKeyEvent (keyboard.cpp), and shows
// the screen's changes if a frame has passed since it last did.
void serveWindow(vga::Adapter& screen);
void takeKeyEvent(const SDL_Event& event);

// After a row of the drawing: serves the window, and waits, serving it, until the pace's time
// for the row has come or stopWaiting() is true.
void paceRow(vga::Adapter& screen, bool (*stopWaiting)());

// Shows every change now.
void showScreen(vga::Adapter& screen);

// The closing wait begins with the whole picture shown: the window's title says so.
void showWaitingForKey();

// Waits for the next event, then serves the window.
void awaitEvent(vga::Adapter& screen);

// The user closed the window.
bool windowClosed();

// Ends the process with status 2: says what failed and why.
[[noreturn]] void failWithoutWindow(const char* what, const char* reason);

// Ends the process with status, standard output written out and the window closed.
[[noreturn]] void endProcess(std::uint8_t status);

}  // namespace sphere::sdl
