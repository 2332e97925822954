#include "platform/windows/window/key_translation.h"

namespace sphere::windows {

namespace {

using pc::Key;

// clang-format off
// The places of the main block, by scan code from 01h (Escape) to 58h (F12); Other for none.
constexpr Key mainBlock[] = {
    Key::Other, Key::Escape,
    Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4, Key::Digit5, Key::Digit6, Key::Digit7,
    Key::Digit8, Key::Digit9, Key::Digit0, Key::Minus, Key::Equals, Key::Backspace, Key::Tab,
    Key::Q, Key::W, Key::E, Key::R, Key::T, Key::Y, Key::U, Key::I, Key::O, Key::P,
    Key::LeftBracket, Key::RightBracket, Key::Enter, Key::Other,  // 1Dh: Ctrl
    Key::A, Key::S, Key::D, Key::F, Key::G, Key::H, Key::J, Key::K, Key::L, Key::Semicolon,
    Key::Apostrophe, Key::Grave, Key::Other,  // 2Ah: left Shift
    Key::Backslash, Key::Z, Key::X, Key::C, Key::V, Key::B, Key::N, Key::M, Key::Comma,
    Key::Period, Key::Slash, Key::Other, Key::Other, Key::Other,  // 36h Shift, 37h *, 38h Alt
    Key::Other, Key::Other,  // 39h space (text), 3Ah Caps Lock
    Key::F1, Key::F2, Key::F3, Key::F4, Key::F5, Key::F6, Key::F7, Key::F8, Key::F9, Key::F10,
    Key::Other, Key::Other,  // 45h Num Lock, 46h Scroll Lock
    Key::Keypad7, Key::Keypad8, Key::Keypad9, Key::Other,  // 4Ah keypad −
    Key::Keypad4, Key::Keypad5, Key::Keypad6, Key::Other,  // 4Eh keypad +
    Key::Keypad1, Key::Keypad2, Key::Keypad3, Key::Keypad0, Key::KeypadPeriod,
    Key::Other, Key::Other, Key::Other,  // 54h–56h
    Key::F11, Key::F12,
};
// clang-format on

// The keypad's keys that, as extended keys, are the cursor block's.
Key cursorBlock(Key keypad) {
    switch (keypad) {
        case Key::Keypad7:
            return Key::Home;
        case Key::Keypad8:
            return Key::Up;
        case Key::Keypad9:
            return Key::PageUp;
        case Key::Keypad4:
            return Key::Left;
        case Key::Keypad6:
            return Key::Right;
        case Key::Keypad1:
            return Key::End;
        case Key::Keypad2:
            return Key::Down;
        case Key::Keypad3:
            return Key::PageDown;
        case Key::Keypad0:
            return Key::Insert;
        case Key::KeypadPeriod:
            return Key::Delete;
        case Key::Enter:
            return Key::KeypadEnter;
        default:
            return Key::Other;  // the extended Ctrl, Alt, / and the rest
    }
}

}  // namespace

pc::Key placeOfScanCode(std::uint8_t scanCode, bool extendedKey) {
    if (scanCode >= sizeof mainBlock / sizeof mainBlock[0]) return Key::Other;
    const Key place = mainBlock[scanCode];
    return extendedKey ? cursorBlock(place) : place;
}

}  // namespace sphere::windows
