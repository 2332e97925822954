#pragma once
// What the window backend adds to SDL's X11 driver: Xlib's handlers for a broken connection and
// for protocol errors, which by default end the process from inside the failing call with a
// message of Xlib's. Xlib is the one SDL loaded. Built only where X11 is.
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

namespace sphere::sdl::x11 {

// Called from inside an Xlib call, with what went wrong. Xlib cannot go on after a broken
// connection, nor may the call return: connectionLost ends the process.
struct Handlers {
    void (*connectionLost)(const char* reason);
    void (*windowError)(const char* reason);
};

// Before SDL's X11 driver starts: loads Xlib and installs the handlers. False if Xlib cannot
// be loaded; SDL's driver then fails too.
bool handleErrors(const Handlers& handlers);

// Once SDL's X11 driver has started: asks SDL for the window system's own events, among them
// the window's destruction. False if it cannot.
bool watchWindow();

// The event is the X server's notice that window has been destroyed.
bool isDestruction(const SDL_Event& event, SDL_Window* window);

}  // namespace sphere::sdl::x11
