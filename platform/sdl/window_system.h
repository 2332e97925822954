#pragma once
// SDL's video, limited to real window systems: without one the program would run invisibly
// and wait for a key that cannot be typed. Connecting to the window system takes longer than
// drawing the smaller picture, so it starts on a thread of its own while the program fills
// its lens tables and draws into the adapter; the window opens as soon as it is ready.

namespace sphere::sdl {

// Begins to start SDL's video (X11, else Wayland) and returns at once.
void startWindowSystem();

// True once SDL's video is up; from then on SDL is used on this thread only. If it could not
// start, the process ends here with status 2 and says why on standard error.
bool windowSystemReady();

// Waits for the start to finish, with the same outcome. False if it was never begun.
bool awaitWindowSystem();

// Ends the process with status 2: says what failed and why.
[[noreturn]] void failWithoutWindow(const char* what, const char* reason);

}  // namespace sphere::sdl
