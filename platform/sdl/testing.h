#pragma once
// Switches for tests of the window backend; the programs never call them.
#include <cstdint>

namespace sphere::sdl::testing {

// SDL's dummy video driver in place of a window system; call before the first mode set.
void useDummyVideoDriver();

// Called by keyAvailable with its count of calls so far (the rows finished), before it looks
// at the events: a test pushes key events from here to press a key during a given row.
using KeyTestHook = void (*)(std::int32_t keyTests);
void setKeyTestHook(KeyTestHook hook);

// Called by readKey when it finds no key and is about to wait for one, the picture shown.
using KeyWaitHook = void (*)();
void setKeyWaitHook(KeyWaitHook hook);

}  // namespace sphere::sdl::testing
