#pragma once
// The PC keyboard as DOS reads it: the character codes that the BIOS puts in its type-ahead
// buffer for a key press, given the key's place on the keyboard, the character its keyboard
// layout gives it and the shift state. Each backend names its keys in its own terms (SDL's
// scancodes, the browser's KeyboardEvent codes) and maps them to these places.
#include <cstdint>

namespace sphere::pc {

struct KeyCodes {
    std::uint8_t count = 0;  // 0: the press gives no code (a modifier, or its character is
                             // typed text)
    std::uint8_t codes[2] = {0, 0};

    friend bool operator==(const KeyCodes&, const KeyCodes&) = default;
};

// The code of Ctrl-C, which Ctrl-Break gives too: a break where the program tests for a key.
inline constexpr std::uint8_t ctrlC = 3;

constexpr KeyCodes character(std::uint8_t code) { return {1, {code, 0}}; }
// An extended key: 0, then the BIOS scan code.
constexpr KeyCodes extended(std::uint8_t scanCode) { return {2, {0, scanCode}}; }

// The places on the keyboard whose codes the keyboard itself decides.
// clang-format off
enum class Key : std::uint8_t {
    Other,  // a key that only types text, or a modifier
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
    Enter, KeypadEnter, Backspace, Tab, Escape, Pause,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod,
    Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0, Minus, Equals,
    Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket,
    A, S, D, F, G, H, J, K, L, Semicolon, Apostrophe, Grave,
    Backslash, Z, X, C, V, B, N, M, Comma, Period, Slash,
};
// clang-format on

struct KeyPress {
    Key place;
    // What the key types in the keyboard layout without Shift, as ASCII ('a' for the key at
    // A on a QWERTY layout); 0 when it is no ASCII character.
    std::uint8_t character;
    bool shift, ctrl, alt;
    bool altGr;    // the layout's third level: its characters are typed text
    bool numLock;  // the keypad types digits (typed text) rather than moving the cursor
};

// The codes of a key press that the keyboard itself decides: Enter, Escape, Tab, Backspace,
// function and cursor keys with Shift, Ctrl or Alt, Ctrl with a letter, Alt with a letter,
// digit or punctuation key. Printable characters are typed text instead.
KeyCodes translateKeyPress(const KeyPress& press);

}  // namespace sphere::pc
