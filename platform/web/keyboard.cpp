// The keyboard and process end of the web backend. The page's keydowns fill a type-ahead
// buffer of DOS character codes, which keyAvailable tests and readKey empties. The program runs
// on the page's one thread, so it gives the browser its turns: keyAvailable, after each row,
// shows the screen and lets the browser draw it and deliver keys (at the pace's delay, or at
// once when a turn is due), and readKey waits for a key press. The pace is the window programs'
// (platform/pace.h): each row is due at its whole time from the start, so rows that fell behind
// on a slow machine are drawn in one turn until the drawing has caught up.
#include <emscripten.h>

#include <chrono>
#include <cstring>

#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/pace.h"
#include "platform/type_ahead.h"
#include "platform/web/display.h"
#include "platform/web/key_translation.h"
#include "platform/web/keyboard.h"
#include "platform/web/page.h"

namespace sphere {

namespace {

// Drawing time between the browser's turns at full speed: the longest task that still leaves
// the page responsive (a key is seen within it). A turn (the screen copied to the canvas, a
// frame drawn) costs too much to take every frame.
constexpr double turnIntervalMs = 50.0;
// The shortest wait worth a timer: the least a browser lets a repeated timer wait (the HTML
// standard's clamp), which it makes any shorter one last.
constexpr double shortestWaitMs = 4.0;

enum Modifier { shiftKey = 1, ctrlKey = 2, altKey = 4, altGraphKey = 8 };

using Clock = std::chrono::steady_clock;

struct Keyboard {
    TypeAhead typeAhead{TypeAhead::typedLimit};
    std::int32_t keyTests = 0;
    double pace = 0;              // rows per second, 0 for full speed
    double lastTurn = 0;          // when the browser last had its turn
    Clock::time_point paceStart;  // when the pace was set, and the rows finished then
    std::int32_t rowsAtPaceStart = 0;
};

Keyboard keyboard;
char keyText[2 * web::keyTextCapacity];  // a keydown's code, then its key

void takeTurn(double delayMs) {
    web::showScreen(keyboard.keyTests);
    web::page::takeTurn(delayMs);
    keyboard.lastTurn = web::page::now();
}

// The browser's turn after a finished row: at a pace, until the next row is due; when the rows
// are due already (full speed, or behind the pace), once the drawing has had the page long
// enough.
void turnAfterRow() {
    if (keyboard.pace > 0) {
        const Clock::time_point due = rowDue(
            keyboard.paceStart, keyboard.keyTests - keyboard.rowsAtPaceStart, keyboard.pace);
        const double waitMs = std::chrono::duration<double, std::milli>(due - Clock::now()).count();
        // a wait shorter than the browser's timers keep is made up for by a later one
        if (waitMs >= shortestWaitMs) {
            takeTurn(waitMs);
            return;
        }
    }
    if (web::page::now() - keyboard.lastTurn >= turnIntervalMs) {
        takeTurn(0);
    }
}

}  // namespace

std::int32_t web::rowsFinished() { return keyboard.keyTests; }

extern "C" EMSCRIPTEN_KEEPALIVE char* sphereKeyText() { return keyText; }

extern "C" EMSCRIPTEN_KEEPALIVE int sphereKeyDown(const char* code, const char* key,
                                                  int modifiers) {
    const pc::KeyCodes codes = web::translateKeyDown({
        .code = code,
        .key = key,
        .shift = (modifiers & shiftKey) != 0,
        .ctrl = (modifiers & ctrlKey) != 0,
        .alt = (modifiers & altKey) != 0,
        .altGraph = (modifiers & altGraphKey) != 0,
    });
    for (std::uint8_t i = 0; i < codes.count; ++i) keyboard.typeAhead.push(codes.codes[i]);
    return codes.count;
}

extern "C" EMSCRIPTEN_KEEPALIVE void sphereSetPace(double rowsPerSecond) {
    keyboard.pace = rowsPerSecond > 0 ? rowsPerSecond : 0;  // NaN too: full speed
    keyboard.paceStart = Clock::now();
    keyboard.rowsAtPaceStart = keyboard.keyTests;
    // the page sets the pace in a turn of its own, just before the program runs: at full
    // speed the drawing has the page for a turn's time from now
    keyboard.lastTurn = web::page::now();
}

bool keyAvailable() {
    ++keyboard.keyTests;
    turnAfterRow();
    keyboard.typeAhead.endOnBreak();
    return !keyboard.typeAhead.empty();
}

std::int16_t readKey() {
    if (keyboard.typeAhead.empty()) {
        web::showScreen(keyboard.keyTests);
        web::page::announceKeyWait();
        while (keyboard.typeAhead.empty()) web::page::awaitKeyPress();
    }
    return keyboard.typeAhead.pop();
}

// Text written before the end is already on the page: the console holds nothing back.
void terminate(std::uint8_t status) {
    web::showScreen(keyboard.keyTests);
    // after a break the program leaves its graphics screen as it stands
    if (vga::isGraphicsMode(vga::adapter().mode)) web::page::keepPicture();
    web::page::announceEnd(status);
    web::page::stopForGood();
}

}  // namespace sphere
