#pragma once
// The DOS services (interrupt 21h) that the program uses: key test, key input, text out, exit.
#include <cstdint>

namespace sphere {

// AH = 0Bh: true while a character waits at standard input; the character stays there.
bool keyAvailable();

// AH = 07h: the next character code (0–255), waiting while there is none; no echo.
// A key with an extended code gives 0 first and its second code on the next call.
std::int16_t readKey();

// Puts the values into format ("%d" is a signed decimal integer, passed as int) and writes the
// result to standard output with no line end added. Failed writes are ignored.
void writeText(const char* format, ...);

// AH = 4Ch: writes out what standard output still holds and ends the process with status as
// its exit status, as DOS's exit does. Not std::terminate, which aborts: this is the program's
// normal way out, chosen with the backend when linking.
[[noreturn]] void terminate(std::uint8_t status);

}  // namespace sphere
