// The programs' key calls; a test of the backend links its own instead (key_calls.h).
#include "platform/sdl/key_calls.h"

#include "platform/console.h"

namespace sphere {

bool keyAvailable() { return sdl::testForKey(); }

std::int16_t readKey() { return sdl::waitForKey(); }

}  // namespace sphere
