#pragma once
// Standard output as DOS gives it: straight through on a terminal, through a 512-byte buffer
// when redirected. Failed writes and closed pipes are ignored. Defines writeStandardOutput,
// which writeText hands its text to.
#include <cstddef>

namespace sphere::posix {

// True when text went to a terminal and no line end followed it: a message to the same terminal
// then starts on a line of its own.
bool terminalLineOpen();

// Writes out what the buffer still holds (terminate and the normal end call it).
void flushStandardOutput();

// A backend whose screen shows what goes to the console, as a PC's does, is handed each text
// written to a terminal, after it is written there.
using ConsoleEcho = void (*)(const char* text, std::size_t length);
void setConsoleEcho(ConsoleEcho echo);

// A reader that left makes a write to its pipe fail, as any other failed write, instead of
// ending the process (SIGPIPE ignored). Done before the first write to standard output.
void treatClosedPipesAsFailedWrites();

}  // namespace sphere::posix
