#pragma once
// The window thread starts SDL's video, limited to real window systems, owns the window, shows
// the screen that the drawing thread hands over and takes the window's own events. The drawing
// never waits for the window system: connecting to it and showing a scaled screen take time of
// their own, which the drawing uses to draw. Key events stay in SDL's queue, which the drawing
// thread reads itself.
//
// Where the drawing thread does wait for the window thread (for the window system to start, a
// picture to be shown, the window to close), it waits in short slices and never without limit:
// a display that has stopped answering holds the window thread inside one call, perhaps for
// ever. A wait that sees the window thread make no progress for seconds ends the process with
// status 2 ("the display does not answer"); SIGINT and SIGTERM end every wait.
//
// Which thread owns what, what the lock guards, which events each thread takes and what each
// wait waits for: at the top of window_thread.cpp.
#include <chrono>
#include <cstdint>

#include "platform/adapter/adapter.h"

namespace sphere::sdl {

// Starts the window thread if it is not running; SDL's video starts on it.
void startWindowThread();

// True once SDL's video is up, and SDL's event queue may be read. If the window system could
// not start, or no window could open, the process ends here with status 2 and says why.
bool windowSystemReady();

// Waits for the start, with the same outcome. False if it was never begun, or if giveUp (if
// given) became true first.
bool awaitWindowSystem(bool (*giveUp)());

// Follows a mode set: a graphics mode wants a window of the adapter's size, opened as soon as
// the window system is up; text mode, set as the program ends, wants none, and this returns
// once the window has gone, or when the end has waited long enough.
void followModeSet(const vga::Adapter& screen);

// A graphics mode is set: the window is open, or opens once the window system is up.
bool graphicsModeSet();

// Hands the adapter's changes over and clears its marks; while the window thread is busy with
// the picture they stay marked in the adapter, for the next call.
void handOver(vga::Adapter& screen);

// Hands over every change and returns once the window shows them, or early once giveUp()
// is true or the window has been closed.
void awaitPictureShown(vga::Adapter& screen, bool (*giveUp)());

// Sleeps slice while the program waits for a key.
void waitForKeys(std::chrono::milliseconds slice);

// The user closed the window.
bool windowClosed();

// Ends the process with status 2: says what failed and why.
[[noreturn]] void failWithoutWindow(const char* what, const char* reason);

// Ends the process with status. The window thread is given a moment to close the window and
// SDL; one that is held up by the window system is left behind, and standard output written
// out before the process ends without it.
[[noreturn]] void endProcess(std::uint8_t status);

}  // namespace sphere::sdl
