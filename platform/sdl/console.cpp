// The keyboard and process end of the window backend: SDL's key events fill a type-ahead
// buffer of DOS character codes, which keyAvailable tests and readKey empties. The event
// loop runs inside these two calls, so the window also closes and redraws there.
#include <csignal>
#include <cstdlib>
#include <deque>

#include <SDL2/SDL.h>

#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/posix/process_status.h"
#include "platform/posix/standard_output.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/teletype.h"
#include "platform/sdl/testing.h"
#include "platform/sdl/window.h"
#include "platform/sdl/window_system.h"
#include "platform/video.h"

namespace sphere {

namespace {

constexpr std::size_t typeAheadLimit = 32;  // codes held; the BIOS buffer takes 15 keys
constexpr std::uint8_t closedStatus = 1;    // closing the window ends the program as Escape
// ms a wait for a key sleeps before it looks at the events again. SDL's own wait for an
// event would wake itself with a message sent over a second X connection, which can reach
// the window after the program has closed it: an X error, which ends the process.
constexpr Uint32 waitSlice = 10;

volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void noteStopSignal(int) { stopSignalled = 1; }

struct Keyboard {
    std::deque<std::uint8_t> typeAhead;  // codes of keys pressed and not yet read
    sdl::KeyTranslator translator;
    bool windowClosed = false;
    sdl::testing::KeyTestHook keyTestHook = nullptr;
    sdl::testing::KeyWaitHook keyWaitHook = nullptr;
};

Keyboard keyboard;

// Text written to a terminal shows on the graphics screen too, as on a PC.
void showConsoleText(const char* text, std::size_t length) {
    vga::Adapter& screen = vga::adapter();
    sdl::writeOnScreen(screen, text, length);
    if (sdl::windowSystemReady()) sdl::present(screen);
}

// SIGINT and SIGTERM end the program as closing the window does; standard output is written
// out when the process ends, also after the normal return of main.
struct ProcessLife {
    ProcessLife() {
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

void takeEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_TEXTINPUT:
            for (const std::uint8_t code : keyboard.translator.translate(event)) {
                if (keyboard.typeAhead.size() < typeAheadLimit) keyboard.typeAhead.push_back(code);
            }
            break;
        case SDL_QUIT:
            keyboard.windowClosed = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) keyboard.windowClosed = true;
            sdl::handleWindowEvent(event.window, vga::adapter());
            break;
        default:
            break;
    }
}

void takeEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) takeEvent(event);
}

void endIfClosed() {
    if (!keyboard.windowClosed && stopSignalled == 0) return;
    setVideoMode(textMode);
    terminate(closedStatus);
}

}  // namespace

void sdl::testing::setKeyTestHook(KeyTestHook hook) { keyboard.keyTestHook = hook; }

void sdl::testing::setKeyWaitHook(KeyWaitHook hook) { keyboard.keyWaitHook = hook; }

bool keyAvailable() {
    if (keyboard.keyTestHook != nullptr) keyboard.keyTestHook();
    if (sdl::windowSystemReady()) {
        takeEvents();
        endIfClosed();
        sdl::presentIfDue(vga::adapter());
    }
    if (!keyboard.typeAhead.empty() && keyboard.typeAhead.front() == posix::ctrlC) {
        terminate(posix::breakStatus);  // DOS's default break handling
    }
    return !keyboard.typeAhead.empty();
}

std::int16_t readKey() {
    // without a window nothing can be typed: end as if it had been closed
    if (!sdl::awaitWindowSystem() || !sdl::windowShown()) keyboard.windowClosed = true;
    endIfClosed();
    sdl::present(vga::adapter());  // the drawing has ended: show all of it
    if (keyboard.typeAhead.empty() && keyboard.keyWaitHook != nullptr) keyboard.keyWaitHook();
    takeEvents();
    endIfClosed();
    while (keyboard.typeAhead.empty()) {
        SDL_Delay(waitSlice);
        takeEvents();
        endIfClosed();
    }
    const std::uint8_t code = keyboard.typeAhead.front();
    keyboard.typeAhead.pop_front();
    return code;
}

void terminate(std::uint8_t status) {
    posix::flushStandardOutput();
    std::exit(status);  // the window goes with SDL as the process ends
}

}  // namespace sphere
