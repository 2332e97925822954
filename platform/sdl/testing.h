#pragma once
// Switches for tests of the window backend; the programs never call them. A test presses keys
// through its own keyAvailable and readKey (key_calls.h).

struct SDL_Window;

namespace sphere::sdl::testing {

// SDL's dummy video driver in place of a window system, started by the first mode set before
// it returns, so that events can be pushed from the first row on. Call before that mode set.
void useDummyVideoDriver();

// The window showing the adapter, if it is open.
SDL_Window* shownWindow();

}  // namespace sphere::sdl::testing
