// The keyboard and process end of the web backend. The page's keydowns fill a type-ahead
// buffer of DOS character codes, which keyAvailable tests and readKey empties. The program runs
// on the page's one thread, so it gives the browser its turns: keyAvailable, after each row,
// shows the screen and lets the browser draw it and deliver keys (at the pace's delay, or at
// once when a turn is due), and readKey waits for a key press.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/keyboard/pc_keyboard.h"
#include "platform/posix/process_status.h"
#include "platform/web/display.h"
#include "platform/web/key_translation.h"
#include "platform/web/keyboard.h"
#include "platform/web/page.h"

namespace sphere {

namespace {

constexpr std::size_t typeAheadLimit = 32;  // codes held; the BIOS buffer takes 15 keys
// Drawing time between the browser's turns at full speed: the longest task that still leaves
// the page responsive (a key is seen within it). A turn costs a few milliseconds (the screen
// copied to the canvas, a frame drawn), too much to take every frame.
constexpr double turnIntervalMs = 50.0;
// The shortest wait worth a timer: a browser makes a repeated shorter one last 4 ms.
constexpr double shortestWaitMs = 4.0;

enum Modifier { shiftKey = 1, ctrlKey = 2, altKey = 4, altGraphKey = 8 };

struct Keyboard {
    std::array<std::uint8_t, typeAheadLimit> typeAhead{};  // codes pressed and not yet read
    std::size_t waiting = 0;
    std::int32_t keyTests = 0;
    double pace = 0;        // rows per second, 0 for full speed
    double lastTurn = 0;    // when the browser last had its turn
    double nextRowDue = 0;  // at a pace: when the next key test is due
};

Keyboard keyboard;
char keyText[2 * web::keyTextCapacity];  // a keydown's code, then its key

void push(std::uint8_t code) {
    if (keyboard.waiting < typeAheadLimit) keyboard.typeAhead[keyboard.waiting++] = code;
}

std::uint8_t pop() {
    const std::uint8_t code = keyboard.typeAhead[0];
    std::copy(keyboard.typeAhead.begin() + 1,
              keyboard.typeAhead.begin() + static_cast<std::ptrdiff_t>(keyboard.waiting),
              keyboard.typeAhead.begin());
    --keyboard.waiting;
    return code;
}

void takeTurn(double delayMs) {
    web::showScreen(keyboard.keyTests);
    web::page::takeTurn(delayMs);
    keyboard.lastTurn = web::page::now();
}

// The browser's turn after a finished row: at a pace, once the row's time is up; at full
// speed, when the drawing has had the page long enough.
void turnAfterRow() {
    const double now = web::page::now();
    if (keyboard.pace > 0) {
        const double interval = 1000.0 / keyboard.pace;
        keyboard.nextRowDue = std::max(keyboard.nextRowDue + interval, now);
        // a wait shorter than the browser's timers keep is made up for by a later one
        if (keyboard.nextRowDue - now >= shortestWaitMs) {
            takeTurn(keyboard.nextRowDue - now);
            return;
        }
    }
    if (now - keyboard.lastTurn >= turnIntervalMs) {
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
    for (std::uint8_t i = 0; i < codes.count; ++i) push(codes.codes[i]);
    return codes.count;
}

extern "C" EMSCRIPTEN_KEEPALIVE void sphereSetPace(double rowsPerSecond) {
    keyboard.pace = rowsPerSecond > 0 ? rowsPerSecond : 0;  // NaN too: full speed
    keyboard.nextRowDue = web::page::now();
    // the page sets the pace in a turn of its own, just before the program runs: at full
    // speed the drawing has the page for a turn's time from now
    keyboard.lastTurn = keyboard.nextRowDue;
}

bool keyAvailable() {
    ++keyboard.keyTests;
    turnAfterRow();
    if (keyboard.waiting > 0 && keyboard.typeAhead[0] == pc::ctrlC) {
        terminate(posix::breakStatus);  // DOS's default break handling
    }
    return keyboard.waiting > 0;
}

std::int16_t readKey() {
    if (keyboard.waiting == 0) {
        web::showScreen(keyboard.keyTests);
        web::page::announceKeyWait();
        while (keyboard.waiting == 0) web::page::awaitKeyPress();
    }
    return pop();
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
