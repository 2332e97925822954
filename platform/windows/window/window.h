#pragma once
// The window that shows the emulated adapter: opened for a graphics mode at the largest whole
// scale that fits the desktop's work area, closed by text mode. The frame of pixel values is
// a palettized DIB, its colour table the colours the values show, put on the window by
// StretchDIBits. Everything runs on the program's own thread: the drawing pumps the window's
// messages at each key test, so the window never waits for more than a row.
#include <cstdint>
#include <deque>

#include "platform/adapter/adapter.h"

namespace sphere::windows {

// The program's name, the window's title: each executable defines it.
extern const char* const programName;

// Before the program's first mode set, its first call: takes the console it was started from
// for standard output, shows that output's text on the screen, and writes out what is held
// when the process ends. Later calls do nothing.
void takeConsole();

// Opens the window for the adapter's mode, or closes it in text mode.
void followModeSet(const vga::Adapter& screen);

// The drawing starts after a mode set: its rows are paced from now.
void startDrawing(const vga::Adapter& screen);

// The title says that the program waits for the closing key.
void showClosingWait();

// Shows what changed on the adapter since the last call, and clears its marks.
void showChanges(vga::Adapter& screen);

// Handles the window's waiting messages, putting the codes of key presses into typeAhead.
void takeMessages(std::deque<std::uint8_t>& typeAhead);

// Sleeps until a message comes or milliseconds pass.
void waitForMessages(std::uint32_t milliseconds);

// The user closed the window (or the console it was started from).
bool windowClosed();
void noteClosed();

// Fails with status 2 and says why, where the program cannot work.
[[noreturn]] void failWithoutWindow(const char* what);

}  // namespace sphere::windows
