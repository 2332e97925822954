#pragma once
// The PC keyboard as DOS reads it, from the browser's key presses: a keydown's KeyboardEvent
// code (the key's place), key (what it types) and modifiers give the character codes that the
// BIOS would put in its type-ahead buffer (platform/keyboard decides them).
#include <cstdint>
#include <string_view>

#include "platform/keyboard/pc_keyboard.h"

namespace sphere::web {

struct BrowserKeyDown {
    std::string_view code;  // KeyboardEvent.code: "KeyA", "ArrowUp", "Numpad8", ...
    std::string_view key;   // KeyboardEvent.key: "a", "A", "ArrowUp", "é", "Shift", ...
    bool shift, ctrl, alt;
    bool altGraph;  // getModifierState("AltGraph")
};

// The codes of one key press: those the keyboard decides, or else its typed ASCII character.
pc::KeyCodes translateKeyDown(const BrowserKeyDown& press);

}  // namespace sphere::web
