#pragma once
// The PC keyboard as DOS reads it, from a window's key messages: WM_KEYDOWN and WM_SYSKEYDOWN
// carry the PC's own scan code (lParam bits 16–23, bit 24 for the extended keys), which names
// the key's place; WM_CHAR carries the text the layout types. platform/keyboard decides codes.
#include <cstdint>
#include <vector>

#include "platform/keyboard/pc_keyboard.h"

namespace sphere::windows {

// The place of the key whose scan code (set 1) a key message's lParam carries.
pc::Key placeOfScanCode(std::uint8_t scanCode, bool extendedKey);

// Windows reports a key press and then, for the same press, the text it types. A press that
// gave codes of its own (Alt+A, Ctrl+C, Enter) must not also type its text.
class KeyTranslator {
public:
    // A key press, with the character the key types without Shift (0 if none) and the state of
    // the modifiers at the time.
    std::vector<std::uint8_t> keyDown(const pc::KeyPress& press);
    // A character typed: its code if it is printable ASCII (32–126), nothing otherwise.
    std::vector<std::uint8_t> character(wchar_t typed);

private:
    bool pressGaveCodes = false;  // the text that follows belongs to a translated press
};

}  // namespace sphere::windows
