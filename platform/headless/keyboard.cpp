// The keyboard and process end of the headless backend: keys come from a script, each pressed
// once a given number of rows are finished; the renderer's key test after every row is the
// clock.
#include <cstdlib>
#include <utility>

#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/standard_output.h"
#include "platform/type_ahead.h"

namespace sphere {

namespace {

struct Keyboard {
    std::vector<headless::ScriptedKey> script;
    std::size_t nextScripted = 0;
    TypeAhead typeAhead{TypeAhead::noLimit};
    std::int32_t keyTests = 0;
    headless::EndHook endHook = nullptr;
};

// Made at its first use, in main: its type-ahead allocates, and an allocation that fails before
// main cannot be reported.
Keyboard& theKeyboard() {
    static Keyboard keyboard;
    return keyboard;
}

void press(const headless::ScriptedKey& key) {
    Keyboard& keyboard = theKeyboard();
    for (const std::uint8_t code : key.codes) keyboard.typeAhead.push(code);
}

void pressKeysDueBy(std::int32_t rowsFinished) {
    Keyboard& keyboard = theKeyboard();
    while (keyboard.nextScripted < keyboard.script.size() &&
           keyboard.script[keyboard.nextScripted].afterRows < rowsFinished) {
        press(keyboard.script[keyboard.nextScripted++]);
    }
}

}  // namespace

void headless::setKeyScript(std::vector<ScriptedKey> keys) {
    Keyboard& keyboard = theKeyboard();
    keyboard.script = std::move(keys);
    keyboard.nextScripted = 0;
    keyboard.typeAhead.clear();
    keyboard.keyTests = 0;
}

void headless::setEndHook(EndHook hook) { theKeyboard().endHook = hook; }

void headless::endProcess(std::uint8_t status) {
    standard_output::flush();
    if (const EndHook hook = theKeyboard().endHook; hook != nullptr) hook(status);
    std::exit(status);
}

bool keyAvailable() {
    Keyboard& keyboard = theKeyboard();
    // a key pressed while row n is drawn is waiting at the test after row n
    pressKeysDueBy(++keyboard.keyTests);
    keyboard.typeAhead.endOnBreak();
    return !keyboard.typeAhead.empty();
}

std::int16_t readKey() {
    Keyboard& keyboard = theKeyboard();
    // waiting for a key lets the script's next key be pressed
    if (keyboard.typeAhead.empty() && keyboard.nextScripted < keyboard.script.size()) {
        press(keyboard.script[keyboard.nextScripted++]);
    }
    if (keyboard.typeAhead.empty()) return headless::enterKey;
    return keyboard.typeAhead.pop();
}

void terminate(std::uint8_t status) { headless::endProcess(status); }

}  // namespace sphere
