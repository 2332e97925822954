#pragma once
// keyAvailable and readKey of the window backend (platform/console.h) are these two:
// key_calls.cpp, which defines nothing else, makes them so in each program. A test of the
// backend defines keyAvailable and readKey itself, pressing keys at a row or at the closing
// wait before it calls these; the linker then leaves key_calls.cpp out, so nothing a test
// needs lies in the programs' path.
#include <cstdint>

namespace sphere::sdl {

// keyAvailable: serves the window and keeps the pace after a row, then tests for a key.
bool testForKey();

// readKey: shows the whole screen, then waits for a key, serving the window.
std::int16_t waitForKey();

}  // namespace sphere::sdl
