// SDL key events as DOS reads them: the codes of the PC keyboard, checked against the BIOS's
// own tables, and the text input that typed characters arrive as.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sdl/key_translation.h"

namespace sphere::sdl {
namespace {

using Codes = std::vector<std::uint8_t>;

// The event starts zeroed, so only the three keysym fields tell one press from another. The
// position and the symbol are given separately because a layout can pair them differently, as the
// row with the key at A and the symbol Q does.
SDL_Event keyDown(SDL_Scancode position, SDL_Keycode symbol, std::uint16_t modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = position;
    event.key.keysym.sym = symbol;
    event.key.keysym.mod = modifiers;
    return event;
}

// SDL's text field is an array of fixed size: snprintf cuts a longer text to fit and still ends it
// with a null. The "%s" keeps a percent sign in the text from being read as a format.
SDL_Event textInput(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    return event;
}

// Copies the first count codes into a vector, which gtest can compare and print. A count of 0
// gives an empty vector, the value the tables write as {}.
Codes codesOf(const KeyCodes& codes) { return {codes.codes, codes.codes + codes.count}; }

// One key event and the codes it must give by itself. Empty codes mean that the key event adds
// nothing, either because the key has no code or because its character comes with the text input
// that follows.
struct KeyPress {
    const char* name;
    SDL_Scancode position;
    SDL_Keycode symbol;
    std::uint16_t modifiers;
    Codes codes;
};

// With Ctrl a letter gives its place in the alphabet, taken from the symbol: the key at A that
// types Q gives 17, not 1. Alt gives 0 and then a second code, 30 for A. F1 gives 59, or 84, 94
// and 104 with Shift, Ctrl and Alt; F10 ends the plain run at 68, and F11 jumps to 133. The
// keypad's symbol stays SDLK_KP_8 whatever Num Lock says, so KMOD_NUM alone decides between the
// arrow's 0, 72 and a typed 8.
const KeyPress keyPresses[] = {
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, {13}},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, {13}},
    {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, {10}},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, {8}},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, {9}},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, {0, 15}},
    {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, {27}},
    {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, {1}},
    {"Ctrl+Shift+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, {26}},
    {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, {3}},
    {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, {3}},
    {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL, {27}},
    {"Ctrl+Q on a layout where the key at A types Q", SDL_SCANCODE_A, SDLK_q, KMOD_LCTRL, {17}},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, {0, 59}},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, {0, 68}},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, {0, 133}},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, {0, 134}},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_RSHIFT, {0, 84}},
    {"Ctrl+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LCTRL, {0, 94}},
    {"Alt+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, {0, 104}},
    {"Alt+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LALT, {0, 140}},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, {0, 71}},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, {0, 72}},
    {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, {0, 73}},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, {0, 75}},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, {0, 77}},
    {"End", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, {0, 79}},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, {0, 80}},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, {0, 82}},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, {0, 83}},
    {"Shift+Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LSHIFT, {0, 72}},
    {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, {0, 115}},
    {"Ctrl+Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LCTRL, {0, 119}},
    {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL, {0, 132}},
    {"Alt+Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LALT, {0, 160}},
    {"keypad 8 with Num Lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, {0, 72}},
    {"keypad . with Num Lock off", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, {0, 83}},
    {"keypad 8 with Num Lock on types 8", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, {}},
    {"Alt+A", SDL_SCANCODE_A, SDLK_a, KMOD_LALT, {0, 30}},
    {"Alt+Q", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, {0, 16}},
    {"Alt+M", SDL_SCANCODE_M, SDLK_m, KMOD_LALT, {0, 50}},
    {"Alt+]", SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, KMOD_LALT, {0, 27}},
    {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, {0, 120}},
    {"Alt+0", SDL_SCANCODE_0, SDLK_0, KMOD_LALT, {0, 129}},
    {"Alt+=", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LALT, {0, 131}},
    {"A alone types text", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, {}},
    {"Shift+A types text", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, {}},
    {"AltGr+Q types the layout's character", SDL_SCANCODE_Q, SDLK_q, KMOD_MODE, {}},
    {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, {}},
    {"Ctrl alone", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, {}},
    {"Alt alone", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, {}},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, {}},
    {"Pause without Ctrl", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, {}},
};

// Only the keysym goes in, with no text event and no translator kept between rows, so the rows can
// stand in any order.
TEST(KeyTranslation, KeyPressesGiveThePcKeyboardsCodes) {
    for (const KeyPress& press : keyPresses) {
        const SDL_Event event = keyDown(press.position, press.symbol, press.modifiers);
        // The name is printed on failure, since the codes alone would not tell which row broke.
        EXPECT_EQ(codesOf(translateKeyPress(event.key.keysym)), press.codes) << press.name;
    }
}

// SDL's text input comes as UTF-8, Windows' WM_CHAR as UTF-16 code units.
TEST(KeyTranslation, TextInputGivesItsAsciiCharacters) {
    using pc::printableAscii;
    using namespace std::literals;
    EXPECT_EQ(printableAscii("a"sv), Codes{'a'});
    EXPECT_EQ(printableAscii("A"sv), Codes{'A'});
    // Space (20h) and tilde (7Eh) are the two ends of the printable range, so both must be kept.
    EXPECT_EQ(printableAscii(" ~"sv), (Codes{' ', '~'}));
    // 1Fh and 7Fh lie just outside that range, one on each side.
    EXPECT_EQ(printableAscii("\x1F\x7F"sv), Codes{});  // control characters are keys' codes
    EXPECT_EQ(printableAscii("\xC3\xA9"sv), Codes{});  // é: beyond ASCII
    // The euro sign is three bytes in UTF-8, each of them 80h or above. All three must go while
    // the letters on both sides stay.
    EXPECT_EQ(printableAscii("x\xE2\x82\xAC"
                             "y"sv),
              (Codes{'x', 'y'}));  // the euro sign
    // U+1F600 takes two UTF-16 units, D83D and DE00. Cutting units down to their low byte before
    // the range check would turn D83D into 3Dh, an equals sign, so the whole unit has to be
    // compared.
    EXPECT_EQ(printableAscii(u"x\u00E9\u20AC\U0001F600y"sv), (Codes{'x', 'y'}));
}

// The events in the order SDL reports one press: the key, then the text it types.
TEST(KeyTranslation, EachPressGivesItsCodesOnce) {
    // The events go through one translator in this order, and codes holds what they give together.
    struct Press {
        const char* name;
        std::vector<SDL_Event> events;
        Codes codes;
    };
    // After Alt+A the text "a" must give nothing, or the press would count twice. That holds only
    // for the text of the same press: after Ctrl+A the "b" of the next key still counts, and so
    // does the "!" typed after Enter and a Shift press. Text with no key before it is kept whole.
    const Press presses[] = {
        {"Shift+A", {keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), textInput("A")}, {'A'}},
        {"Alt+A", {keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LALT), textInput("a")}, {0, 30}},
        {"Ctrl+A, then B",
         {keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), keyDown(SDL_SCANCODE_B, SDLK_b, 0),
          textInput("b")},
         {1, 'b'}},
        {"Enter, then Shift and 1",
         {keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, 0),
          keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
          keyDown(SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT), textInput("!")},
         {13, '!'}},
        {"text of an input method, no key", {textInput("ok")}, {'o', 'k'}},
    };
    for (const Press& press : presses) {
        // A new translator for each row, because what it remembers of the last key decides whether
        // the next text counts. Sharing one would let a row's last key affect the following row.
        KeyTranslator translator;
        Codes codes;
        for (const SDL_Event& event : press.events) {
            // An event without codes gives an empty list and adds nothing, so the joined list
            // shows both lost and doubled codes.
            const Codes more = translator.translate(event);
            codes.insert(codes.end(), more.begin(), more.end());
        }
        EXPECT_EQ(codes, press.codes) << press.name;
    }
}

}  // namespace
}  // namespace sphere::sdl
