#include "platform/sdl/key_translation.h"

namespace sphere::sdl {

namespace {

constexpr KeyCodes noCodes{};
constexpr std::uint8_t ctrlC = 3;  // Ctrl-Break reads as Ctrl-C

// Keys with a code of their own in each shift state, as the PC BIOS gives them. The keys
// located by position (SDL scancode), as the BIOS's scan codes are.
struct ShiftStates {
    SDL_Scancode key;
    KeyCodes plain, shifted, withCtrl, withAlt;
};

constexpr ShiftStates shiftStateKeys[] = {
    {SDL_SCANCODE_F1, extended(59), extended(84), extended(94), extended(104)},
    {SDL_SCANCODE_F2, extended(60), extended(85), extended(95), extended(105)},
    {SDL_SCANCODE_F3, extended(61), extended(86), extended(96), extended(106)},
    {SDL_SCANCODE_F4, extended(62), extended(87), extended(97), extended(107)},
    {SDL_SCANCODE_F5, extended(63), extended(88), extended(98), extended(108)},
    {SDL_SCANCODE_F6, extended(64), extended(89), extended(99), extended(109)},
    {SDL_SCANCODE_F7, extended(65), extended(90), extended(100), extended(110)},
    {SDL_SCANCODE_F8, extended(66), extended(91), extended(101), extended(111)},
    {SDL_SCANCODE_F9, extended(67), extended(92), extended(102), extended(112)},
    {SDL_SCANCODE_F10, extended(68), extended(93), extended(103), extended(113)},
    {SDL_SCANCODE_F11, extended(133), extended(135), extended(137), extended(139)},
    {SDL_SCANCODE_F12, extended(134), extended(136), extended(138), extended(140)},
    {SDL_SCANCODE_HOME, extended(71), extended(71), extended(119), extended(151)},
    {SDL_SCANCODE_UP, extended(72), extended(72), extended(141), extended(152)},
    {SDL_SCANCODE_PAGEUP, extended(73), extended(73), extended(132), extended(153)},
    {SDL_SCANCODE_LEFT, extended(75), extended(75), extended(115), extended(155)},
    {SDL_SCANCODE_RIGHT, extended(77), extended(77), extended(116), extended(157)},
    {SDL_SCANCODE_END, extended(79), extended(79), extended(117), extended(159)},
    {SDL_SCANCODE_DOWN, extended(80), extended(80), extended(145), extended(160)},
    {SDL_SCANCODE_PAGEDOWN, extended(81), extended(81), extended(118), extended(161)},
    {SDL_SCANCODE_INSERT, extended(82), extended(82), extended(146), extended(162)},
    {SDL_SCANCODE_DELETE, extended(83), extended(83), extended(147), extended(163)},
    {SDL_SCANCODE_RETURN, character(13), character(13), character(10), extended(28)},
    {SDL_SCANCODE_KP_ENTER, character(13), character(13), character(10), extended(166)},
    {SDL_SCANCODE_BACKSPACE, character(8), character(8), character(127), extended(14)},
    {SDL_SCANCODE_TAB, character(9), extended(15), extended(148), extended(165)},
    {SDL_SCANCODE_ESCAPE, character(27), character(27), character(27), extended(1)},
};

// With Num Lock off the keypad is the cursor block.
struct KeypadKey {
    SDL_Scancode key;
    SDL_Scancode cursorKey;
};

constexpr KeypadKey keypadCursorKeys[] = {
    {SDL_SCANCODE_KP_7, SDL_SCANCODE_HOME},   {SDL_SCANCODE_KP_8, SDL_SCANCODE_UP},
    {SDL_SCANCODE_KP_9, SDL_SCANCODE_PAGEUP}, {SDL_SCANCODE_KP_4, SDL_SCANCODE_LEFT},
    {SDL_SCANCODE_KP_6, SDL_SCANCODE_RIGHT},  {SDL_SCANCODE_KP_1, SDL_SCANCODE_END},
    {SDL_SCANCODE_KP_2, SDL_SCANCODE_DOWN},   {SDL_SCANCODE_KP_3, SDL_SCANCODE_PAGEDOWN},
    {SDL_SCANCODE_KP_0, SDL_SCANCODE_INSERT}, {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_DELETE},
};

// Alt with a key of the typewriter block gives 0 and that key's scan code; the digit row and
// its two neighbours give 120–131 instead.
struct AltKey {
    SDL_Scancode key;
    std::uint8_t scanCode;
};

constexpr AltKey altKeys[] = {
    // the digit row
    {SDL_SCANCODE_1, 120}, {SDL_SCANCODE_2, 121}, {SDL_SCANCODE_3, 122}, {SDL_SCANCODE_4, 123},
    {SDL_SCANCODE_5, 124}, {SDL_SCANCODE_6, 125}, {SDL_SCANCODE_7, 126}, {SDL_SCANCODE_8, 127},
    {SDL_SCANCODE_9, 128}, {SDL_SCANCODE_0, 129}, {SDL_SCANCODE_MINUS, 130},
    {SDL_SCANCODE_EQUALS, 131},
    // Q to ]
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    // A to `
    {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32}, {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    // \ to /
    {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50}, {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
};

// Ctrl with a key that is not a letter: the ASCII control characters above 26. The keys
// located by what they type (SDL keycode), so the keyboard layout counts.
struct CtrlKey {
    SDL_Keycode key;
    KeyCodes codes;
};

constexpr CtrlKey ctrlKeys[] = {
    {SDLK_LEFTBRACKET, character(27)},
    {SDLK_BACKSLASH, character(28)},
    {SDLK_RIGHTBRACKET, character(29)},
    {SDLK_6, character(30)},      // Ctrl-^
    {SDLK_MINUS, character(31)},  // Ctrl-_
    {SDLK_2, extended(3)},        // Ctrl-@, the NUL character
};

SDL_Scancode asCursorKey(SDL_Scancode key, std::uint16_t modifiers) {
    if ((modifiers & KMOD_NUM) != 0) return key;  // the keypad types digits: text input
    for (const KeypadKey& keypad : keypadCursorKeys) {
        if (keypad.key == key) return keypad.cursorKey;
    }
    return key;
}

}  // namespace

KeyCodes translateKeyPress(const SDL_Keysym& key) {
    const bool alt = (key.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool shift = (key.mod & KMOD_SHIFT) != 0;

    const SDL_Scancode position = asCursorKey(key.scancode, key.mod);
    for (const ShiftStates& entry : shiftStateKeys) {
        if (entry.key != position) continue;
        if (alt) return entry.withAlt;
        if (ctrl) return entry.withCtrl;
        return shift ? entry.shifted : entry.plain;
    }
    if (key.scancode == SDL_SCANCODE_PAUSE && ctrl) return character(ctrlC);  // Ctrl-Break

    // AltGr types characters of the layout: those come as text input
    if ((key.mod & KMOD_MODE) != 0 || alt == ctrl) return noCodes;
    if (alt) {
        for (const AltKey& entry : altKeys) {
            if (entry.key == key.scancode) return extended(entry.scanCode);
        }
        return noCodes;
    }
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        return character(static_cast<std::uint8_t>(key.sym - SDLK_a + 1));  // Ctrl-A is 1
    }
    for (const CtrlKey& entry : ctrlKeys) {
        if (entry.key == key.sym) return entry.codes;
    }
    return noCodes;
}

std::vector<std::uint8_t> translateText(const char* utf8) {
    std::vector<std::uint8_t> codes;
    // bytes of multi-byte characters are 128 or more: characters beyond ASCII are skipped
    for (const char* next = utf8; *next != '\0'; ++next) {
        const auto byte = static_cast<unsigned char>(*next);
        if (byte >= 32 && byte <= 126) codes.push_back(byte);
    }
    return codes;
}

std::vector<std::uint8_t> KeyTranslator::translate(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        const KeyCodes codes = translateKeyPress(event.key.keysym);
        pressGaveCodes = codes.count > 0;
        return {codes.codes, codes.codes + codes.count};
    }
    if (event.type == SDL_TEXTINPUT) {
        if (pressGaveCodes) {
            pressGaveCodes = false;
            return {};
        }
        return translateText(event.text.text);
    }
    return {};
}

}  // namespace sphere::sdl
