#pragma once
// SDL's video, limited to real window systems: without one the program would run invisibly
// and wait for a key that cannot be typed.

namespace sphere::sdl {

// Starts SDL's video once (X11, else Wayland). Without either the process ends with status 2
// and says why on standard error.
void startWindowSystem();

bool windowSystemStarted();

// Ends the process with status 2: says what failed, with SDL's reason.
[[noreturn]] void failWithoutWindow(const char* what);

}  // namespace sphere::sdl
