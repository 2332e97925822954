// The keyboard and process end of the window backend: SDL's key events fill a type-ahead
// buffer of DOS character codes, which keyAvailable tests and readKey empties. Both calls also
// hand the screen's changes to the window thread and end the program once the window closes.
#include <chrono>
#include <csignal>
#include <deque>
#include <span>

#include <SDL2/SDL.h>

#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/posix/break_key.h"
#include "platform/posix/process_status.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/posix/standard_output.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/teletype.h"
#include "platform/sdl/testing.h"
#include "platform/sdl/window_thread.h"
#include "platform/video.h"

namespace sphere {

namespace {

constexpr std::size_t typeAheadLimit = 32;  // codes held; the BIOS buffer takes 15 keys
// How long a wait for a key sleeps before it looks at the key events again.
constexpr auto waitSlice = std::chrono::milliseconds(10);

volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void noteStopSignal(int) { stopSignalled = 1; }

struct Keyboard {
    std::deque<std::uint8_t> typeAhead;  // codes of keys pressed and not yet read
    sdl::KeyTranslator translator;
    sdl::testing::KeyTestHook keyTestHook = nullptr;
    sdl::testing::KeyWaitHook keyWaitHook = nullptr;
};

Keyboard keyboard;

// Text written to a terminal shows on the graphics screen too, as on a PC.
void showConsoleText(const char* text, std::size_t length) {
    vga::Adapter& screen = vga::adapter();
    sdl::writeOnScreen(screen, text, length);
    sdl::handOver(screen);
}

// Set up before main: descriptors 0–2 open before the X connection or anything else takes one
// of their numbers. SIGINT and SIGTERM end the program as closing the window does; standard
// output is written out when the process ends, also after the normal return of main.
struct ProcessLife {
    ProcessLife() {
        posix::openStandardDescriptors();
        posix::setConsoleEcho(showConsoleText);
        struct sigaction action {};
        action.sa_handler = noteStopSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    ~ProcessLife() { posix::flushStandardOutput(); }
};

ProcessLife processLife;

bool stopRequested() { return stopSignalled != 0; }

// The key events the window thread has queued, into the type-ahead. Ends the process if the
// window system or the window has failed.
void takeKeys() {
    if (!sdl::windowSystemReady()) return;
    SDL_Event events[16];
    int count = 0;
    while ((count = sdl::libsdl.PeepEvents(events, 16, SDL_GETEVENT, SDL_KEYDOWN,
                                           SDL_MOUSEMOTION - 1)) > 0) {
        for (const SDL_Event& event : std::span(events, static_cast<std::size_t>(count))) {
            for (const std::uint8_t code : keyboard.translator.translate(event)) {
                if (keyboard.typeAhead.size() < typeAheadLimit) keyboard.typeAhead.push_back(code);
            }
        }
    }
}

[[noreturn]] void endAsClosed() {
    setVideoMode(textMode);
    terminate(posix::closedStatus);
}

void endIfClosed() {
    if (sdl::windowClosed() || stopRequested()) endAsClosed();
}

}  // namespace

void sdl::testing::setKeyTestHook(KeyTestHook hook) { keyboard.keyTestHook = hook; }

void sdl::testing::setKeyWaitHook(KeyWaitHook hook) { keyboard.keyWaitHook = hook; }

bool keyAvailable() {
    if (keyboard.keyTestHook != nullptr) keyboard.keyTestHook();
    sdl::handOver(vga::adapter());
    takeKeys();
    endIfClosed();
    posix::endOnBreak(keyboard.typeAhead);
    return !keyboard.typeAhead.empty();
}

std::int16_t readKey() {
    // without a window nothing can be typed: end as if it had been closed
    const bool windowSystemUp = sdl::awaitWindowSystem(stopRequested);
    endIfClosed();
    if (!windowSystemUp || !sdl::graphicsModeSet()) endAsClosed();
    sdl::awaitPictureShown(vga::adapter(), stopRequested);  // the drawing has ended: show all of it
    if (keyboard.typeAhead.empty() && keyboard.keyWaitHook != nullptr) keyboard.keyWaitHook();
    takeKeys();
    endIfClosed();
    while (keyboard.typeAhead.empty()) {
        sdl::waitForKeys(waitSlice);
        takeKeys();
        endIfClosed();
    }
    const std::uint8_t code = keyboard.typeAhead.front();
    keyboard.typeAhead.pop_front();
    return code;
}

void terminate(std::uint8_t status) {
    posix::flushStandardOutput();
    sdl::endProcess(status);  // the window goes with SDL as the process ends
}

}  // namespace sphere
