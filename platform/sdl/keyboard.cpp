// The keyboard and process end of the window backend: SDL's key events fill a type-ahead
// buffer of DOS character codes, which keyAvailable tests and readKey empties (key_calls.h).
// Both calls also serve the window (display.h), and end the program once the window closes or a
// signal came.
#include <SDL2/SDL.h>

#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/process_status.h"
#include "platform/sdl/display.h"
#include "platform/sdl/key_calls.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/stop_signals.h"
#include "platform/type_ahead.h"
#include "platform/video.h"

namespace sphere {

namespace {

struct Keyboard {
    TypeAhead typeAhead{TypeAhead::typedLimit};
    sdl::KeyTranslator translator;
};

Keyboard keyboard;

// The program's end when the user closed the window: back in text mode, as Escape leaves it.
[[noreturn]] void endAsWindowClosed() {
    setVideoMode(textMode);
    terminate(closedStatus);
}

// SIGINT and SIGTERM end the program as closing the window does.
void endIfClosedOrStopSignalled() {
    if (sdl::windowClosed() || sdl::stopSignalled()) endAsWindowClosed();
}

// The pace's wait for a row ends early for a key, a closed window or a signal.
bool somethingToAnswer() {
    return !keyboard.typeAhead.empty() || sdl::windowClosed() || sdl::stopSignalled();
}

}  // namespace

void sdl::takeKeyEvent(const SDL_Event& event) {
    for (const std::uint8_t code : keyboard.translator.translate(event)) {
        keyboard.typeAhead.push(code);
    }
}

bool sdl::testForKey() {
    sdl::paceRow(vga::adapter(), somethingToAnswer);
    endIfClosedOrStopSignalled();
    keyboard.typeAhead.endOnBreak();
    return !keyboard.typeAhead.empty();
}

std::int16_t sdl::waitForKey() {
    sdl::showScreen(vga::adapter());  // the drawing has ended: show all of it
    endIfClosedOrStopSignalled();
    // without a window nothing can be typed: end as if it had been closed
    if (!sdl::windowOpen()) endAsWindowClosed();
    sdl::serveWindow(vga::adapter());
    endIfClosedOrStopSignalled();
    // no key has stopped the drawing: the picture is finished
    if (keyboard.typeAhead.empty()) sdl::showWaitingForKey();
    while (keyboard.typeAhead.empty()) {
        sdl::awaitEvent(vga::adapter());
        endIfClosedOrStopSignalled();
    }
    return keyboard.typeAhead.pop();
}

void terminate(std::uint8_t status) {
    sdl::endProcess(status);  // the window goes with SDL as the process ends
}

}  // namespace sphere
