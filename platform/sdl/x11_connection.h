#pragma once
// What the window thread adds to SDL's X11 driver: Xlib's handlers for a broken connection and
// for protocol errors, which by default end the process from inside the failing call, and a
// round trip that finds a server which has stopped answering. Xlib is the one SDL loaded; only
// the window thread, which makes every call on SDL's connection, calls these.
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

namespace sphere::sdl::x11 {

// Called on the window thread from inside an Xlib call, with what went wrong. Xlib cannot go
// on after a broken connection, nor may the call return: after connectionLost the thread
// sleeps inside it until the process ends.
struct Handlers {
    void (*connectionLost)(const char* reason);
    void (*windowError)(const char* reason);
};

// Before SDL's X11 driver starts: loads Xlib and installs the handlers. False if Xlib cannot
// be loaded; SDL's driver then fails too.
bool handleErrors(const Handlers& handlers);

// Once SDL's X11 driver has started: asks SDL for the window system's own events, among them
// the window's destruction. False if round trips cannot be made.
bool watchWindow();

// Returns once the server has answered a request on the window's connection.
void roundTrip(SDL_Window* window);

// The event is the X server's notice that window has been destroyed.
bool isDestruction(const SDL_Event& event, SDL_Window* window);

}  // namespace sphere::sdl::x11
