#pragma once
// Switches for tests of the window backend; the programs never call them.

struct SDL_Window;

namespace sphere::sdl::testing {

// SDL's dummy video driver in place of a window system, started by the first mode set before
// it returns, so that events can be pushed from the first row on. Call before that mode set.
void useDummyVideoDriver();

// The window showing the adapter, if it is open.
SDL_Window* shownWindow();

// Called by keyAvailable, after every row the renderer finishes, before it looks at the
// events: a key event pushed from here stands for a key pressed while that row was drawn.
using KeyTestHook = void (*)();
void setKeyTestHook(KeyTestHook hook);

// Called by readKey when its type-ahead is empty as it begins to wait, the picture shown.
using KeyWaitHook = void (*)();
void setKeyWaitHook(KeyWaitHook hook);

}  // namespace sphere::sdl::testing
