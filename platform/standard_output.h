#pragma once
// Standard output as DOS gives it: straight through on a terminal (or a Windows console), through
// a 512-byte buffer when redirected. Failed writes are ignored. Each system's backend
// (platform/posix, platform/windows) implements it and defines writeStandardOutput, which
// writeText hands its text to.
#include <cstddef>

namespace sphere::standard_output {

// True when text went to a terminal and no line end followed it: a message to the same terminal
// then starts on a line of its own.
bool terminalLineOpen();

// Writes out what the buffer still holds (terminate and the normal end call it).
void flush();

// A backend whose screen shows what goes to the console, as a PC's does, is handed each text
// written to a terminal, after it is written there.
using ConsoleEcho = void (*)(const char* text, std::size_t length);
void setConsoleEcho(ConsoleEcho echo);

}  // namespace sphere::standard_output
