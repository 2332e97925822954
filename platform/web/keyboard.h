#pragma once
// The web backend's keyboard as the page drives it. The page's script calls the two functions
// below through the module's exports.
#include <cstdint>

namespace sphere::web {

// Calls to keyAvailable so far: the rows the renderer has finished.
std::int32_t rowsFinished();

inline constexpr int keyTextCapacity = 64;  // bytes of a keydown's code and key, zero included

}  // namespace sphere::web

// Where the page writes a keydown's code and key, as zero-terminated UTF-8, before it calls
// sphereKeyDown with them (the call is made while the program is suspended, so it cannot go
// through Emscripten's ccall, which would take it for a part of the suspended run).
extern "C" char* sphereKeyText();

// A keydown of the page: modifiers holds 1 for Shift, 2 Ctrl, 4 Alt, 8 AltGraph. Returns how
// many codes the press put in the type-ahead (the page then keeps the browser's own action,
// such as Ctrl-C's copy, from happening).
extern "C" int sphereKeyDown(const char* code, const char* key, int modifiers);

// The pace: rows per second (not only whole ones: the default is a picture in three seconds),
// 0 for full speed. A delay between rows; nothing else changes.
extern "C" void sphereSetPace(double rowsPerSecond);
