#include "platform/keyboard/pc_keyboard.h"

namespace sphere::pc {

namespace {

constexpr KeyCodes noCodes{};

// Keys with a code of their own in each shift state, as the PC BIOS gives them.
struct ShiftStates {
    Key key;
    KeyCodes plain, shifted, withCtrl, withAlt;
};

// clang-format off
constexpr ShiftStates shiftStateKeys[] = {
    {Key::F1, extended(59), extended(84), extended(94), extended(104)},
    {Key::F2, extended(60), extended(85), extended(95), extended(105)},
    {Key::F3, extended(61), extended(86), extended(96), extended(106)},
    {Key::F4, extended(62), extended(87), extended(97), extended(107)},
    {Key::F5, extended(63), extended(88), extended(98), extended(108)},
    {Key::F6, extended(64), extended(89), extended(99), extended(109)},
    {Key::F7, extended(65), extended(90), extended(100), extended(110)},
    {Key::F8, extended(66), extended(91), extended(101), extended(111)},
    {Key::F9, extended(67), extended(92), extended(102), extended(112)},
    {Key::F10, extended(68), extended(93), extended(103), extended(113)},
    {Key::F11, extended(133), extended(135), extended(137), extended(139)},
    {Key::F12, extended(134), extended(136), extended(138), extended(140)},
    {Key::Home, extended(71), extended(71), extended(119), extended(151)},
    {Key::Up, extended(72), extended(72), extended(141), extended(152)},
    {Key::PageUp, extended(73), extended(73), extended(132), extended(153)},
    {Key::Left, extended(75), extended(75), extended(115), extended(155)},
    {Key::Right, extended(77), extended(77), extended(116), extended(157)},
    {Key::End, extended(79), extended(79), extended(117), extended(159)},
    {Key::Down, extended(80), extended(80), extended(145), extended(160)},
    {Key::PageDown, extended(81), extended(81), extended(118), extended(161)},
    {Key::Insert, extended(82), extended(82), extended(146), extended(162)},
    {Key::Delete, extended(83), extended(83), extended(147), extended(163)},
    {Key::Enter, character(13), character(13), character(10), extended(28)},
    {Key::KeypadEnter, character(13), character(13), character(10), extended(166)},
    {Key::Backspace, character(8), character(8), character(127), extended(14)},
    {Key::Tab, character(9), extended(15), extended(148), extended(165)},
    {Key::Escape, character(27), character(27), character(27), extended(1)},
};
// clang-format on

// With Num Lock off the keypad is the cursor block.
struct KeypadKey {
    Key key;
    Key cursorKey;
};

// clang-format off
constexpr KeypadKey keypadCursorKeys[] = {
    {Key::Keypad7, Key::Home},   {Key::Keypad8, Key::Up},
    {Key::Keypad9, Key::PageUp}, {Key::Keypad4, Key::Left},
    {Key::Keypad6, Key::Right},  {Key::Keypad1, Key::End},
    {Key::Keypad2, Key::Down},   {Key::Keypad3, Key::PageDown},
    {Key::Keypad0, Key::Insert}, {Key::KeypadPeriod, Key::Delete},
};
// clang-format on

// Alt with a key of the typewriter block gives 0 and that key's scan code; the digit row and
// its two neighbours give 120–131 instead.
struct AltKey {
    Key key;
    std::uint8_t scanCode;
};

// clang-format off
constexpr AltKey altKeys[] = {
    // the digit row
    {Key::Digit1, 120}, {Key::Digit2, 121}, {Key::Digit3, 122}, {Key::Digit4, 123},
    {Key::Digit5, 124}, {Key::Digit6, 125}, {Key::Digit7, 126}, {Key::Digit8, 127},
    {Key::Digit9, 128}, {Key::Digit0, 129}, {Key::Minus, 130}, {Key::Equals, 131},
    // Q to ]
    {Key::Q, 16}, {Key::W, 17}, {Key::E, 18}, {Key::R, 19}, {Key::T, 20},
    {Key::Y, 21}, {Key::U, 22}, {Key::I, 23}, {Key::O, 24}, {Key::P, 25},
    {Key::LeftBracket, 26}, {Key::RightBracket, 27},
    // A to `
    {Key::A, 30}, {Key::S, 31}, {Key::D, 32}, {Key::F, 33}, {Key::G, 34},
    {Key::H, 35}, {Key::J, 36}, {Key::K, 37}, {Key::L, 38}, {Key::Semicolon, 39},
    {Key::Apostrophe, 40}, {Key::Grave, 41},
    // \ to /
    {Key::Backslash, 43}, {Key::Z, 44}, {Key::X, 45}, {Key::C, 46}, {Key::V, 47},
    {Key::B, 48}, {Key::N, 49}, {Key::M, 50}, {Key::Comma, 51}, {Key::Period, 52},
    {Key::Slash, 53},
};
// clang-format on

// Ctrl with a key that is not a letter: the ASCII control characters above 26. The keys
// located by what they type, so the keyboard layout counts.
struct CtrlKey {
    std::uint8_t character;
    KeyCodes codes;
};

constexpr CtrlKey ctrlKeys[] = {
    {'[', character(27)}, {'\\', character(28)},
    {']', character(29)}, {'6', character(30)},  // Ctrl-^
    {'-', character(31)},                        // Ctrl-_
    {'2', extended(3)},                          // Ctrl-@, the NUL character
};

Key asCursorKey(Key key, bool numLock) {
    if (numLock) return key;  // the keypad types digits: typed text
    for (const KeypadKey& keypad : keypadCursorKeys) {
        if (keypad.key == key) return keypad.cursorKey;
    }
    return key;
}

}  // namespace

KeyCodes translateKeyPress(const KeyPress& press) {
    const Key place = asCursorKey(press.place, press.numLock);
    for (const ShiftStates& entry : shiftStateKeys) {
        if (entry.key != place) continue;
        if (press.alt) return entry.withAlt;
        if (press.ctrl) return entry.withCtrl;
        return press.shift ? entry.shifted : entry.plain;
    }
    if (press.place == Key::Pause && press.ctrl) return character(ctrlC);  // Ctrl-Break

    // AltGr types characters of the layout: those are typed text
    if (press.altGr || press.alt == press.ctrl) return noCodes;
    if (press.alt) {
        for (const AltKey& entry : altKeys) {
            if (entry.key == press.place) return extended(entry.scanCode);
        }
        return noCodes;
    }
    if (press.character >= 'a' && press.character <= 'z') {
        return character(static_cast<std::uint8_t>(press.character - 'a' + 1));  // Ctrl-A is 1
    }
    for (const CtrlKey& entry : ctrlKeys) {
        if (entry.character == press.character) return entry.codes;
    }
    return noCodes;
}

}  // namespace sphere::pc
