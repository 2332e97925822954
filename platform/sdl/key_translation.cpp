/*
 * Reduces SDL's key events to pc::KeyPress values and leaves the choice of character codes to the
 * pc code. A press is described twice over, by the key's place (from the scancode) and by the
 * character its layout gives it (from the keycode), with the modifiers beside them.
 * translateKeyPress converts a single press by itself; KeyTranslator::translate takes whole events
 * and passes presses and typed text to the same pressThenText member.
 */
#include "platform/sdl/key_translation.h"

namespace sphere::sdl {

namespace {

using pc::Key;

// The places of the PC keyboard's keys, by SDL's scancodes (which are places too).
struct Place {
    SDL_Scancode key;
    Key place;
};

// clang-format off
constexpr Place places[] = {
    {SDL_SCANCODE_F1, Key::F1}, {SDL_SCANCODE_F2, Key::F2}, {SDL_SCANCODE_F3, Key::F3},
    {SDL_SCANCODE_F4, Key::F4}, {SDL_SCANCODE_F5, Key::F5}, {SDL_SCANCODE_F6, Key::F6},
    {SDL_SCANCODE_F7, Key::F7}, {SDL_SCANCODE_F8, Key::F8}, {SDL_SCANCODE_F9, Key::F9},
    {SDL_SCANCODE_F10, Key::F10}, {SDL_SCANCODE_F11, Key::F11},
    {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_HOME, Key::Home}, {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_PAGEUP, Key::PageUp}, {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_RIGHT, Key::Right}, {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_DOWN, Key::Down}, {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
    {SDL_SCANCODE_INSERT, Key::Insert}, {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_RETURN, Key::Enter}, {SDL_SCANCODE_KP_ENTER, Key::KeypadEnter},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace}, {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_ESCAPE, Key::Escape}, {SDL_SCANCODE_PAUSE, Key::Pause},
    {SDL_SCANCODE_KP_0, Key::Keypad0}, {SDL_SCANCODE_KP_1, Key::Keypad1},
    {SDL_SCANCODE_KP_2, Key::Keypad2}, {SDL_SCANCODE_KP_3, Key::Keypad3},
    {SDL_SCANCODE_KP_4, Key::Keypad4}, {SDL_SCANCODE_KP_5, Key::Keypad5},
    {SDL_SCANCODE_KP_6, Key::Keypad6}, {SDL_SCANCODE_KP_7, Key::Keypad7},
    {SDL_SCANCODE_KP_8, Key::Keypad8}, {SDL_SCANCODE_KP_9, Key::Keypad9},
    {SDL_SCANCODE_KP_PERIOD, Key::KeypadPeriod},
    {SDL_SCANCODE_1, Key::Digit1}, {SDL_SCANCODE_2, Key::Digit2},
    {SDL_SCANCODE_3, Key::Digit3}, {SDL_SCANCODE_4, Key::Digit4},
    {SDL_SCANCODE_5, Key::Digit5}, {SDL_SCANCODE_6, Key::Digit6},
    {SDL_SCANCODE_7, Key::Digit7}, {SDL_SCANCODE_8, Key::Digit8},
    {SDL_SCANCODE_9, Key::Digit9}, {SDL_SCANCODE_0, Key::Digit0},
    {SDL_SCANCODE_MINUS, Key::Minus}, {SDL_SCANCODE_EQUALS, Key::Equals},
    {SDL_SCANCODE_Q, Key::Q}, {SDL_SCANCODE_W, Key::W}, {SDL_SCANCODE_E, Key::E},
    {SDL_SCANCODE_R, Key::R}, {SDL_SCANCODE_T, Key::T}, {SDL_SCANCODE_Y, Key::Y},
    {SDL_SCANCODE_U, Key::U}, {SDL_SCANCODE_I, Key::I}, {SDL_SCANCODE_O, Key::O},
    {SDL_SCANCODE_P, Key::P}, {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
    {SDL_SCANCODE_A, Key::A}, {SDL_SCANCODE_S, Key::S}, {SDL_SCANCODE_D, Key::D},
    {SDL_SCANCODE_F, Key::F}, {SDL_SCANCODE_G, Key::G}, {SDL_SCANCODE_H, Key::H},
    {SDL_SCANCODE_J, Key::J}, {SDL_SCANCODE_K, Key::K}, {SDL_SCANCODE_L, Key::L},
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon}, {SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
    {SDL_SCANCODE_GRAVE, Key::Grave},
    {SDL_SCANCODE_BACKSLASH, Key::Backslash}, {SDL_SCANCODE_Z, Key::Z},
    {SDL_SCANCODE_X, Key::X}, {SDL_SCANCODE_C, Key::C}, {SDL_SCANCODE_V, Key::V},
    {SDL_SCANCODE_B, Key::B}, {SDL_SCANCODE_N, Key::N}, {SDL_SCANCODE_M, Key::M},
    {SDL_SCANCODE_COMMA, Key::Comma}, {SDL_SCANCODE_PERIOD, Key::Period},
    {SDL_SCANCODE_SLASH, Key::Slash},
};
// clang-format on

Key placeOf(SDL_Scancode key) {
    // A key missing from the table, such as a Shift key, ends as Key::Other; its character, if it
    // has one, still reaches the translation through pressOf.
    for (const Place& entry : places) {
        if (entry.key == key) return entry.place;
    }
    return Key::Other;
}

// SDL's keycodes of the keys that type ASCII are those characters, unshifted.
std::uint8_t characterOf(SDL_Keycode key) {
    // SDL sets bit 30 in the keycodes of keys without a character, so F1 fails the upper bound and
    // gives 0, as does é (233). Enter (13), Escape (27) and Delete (127) pass as characters.
    return key > 0 && key < 128 ? static_cast<std::uint8_t>(key) : 0;
}

// Place and character can differ: on a French layout the key at the Q position gives place Q and
// character 'a'. Shift does not change the character, so Shift with that key is still 'a', with
// shift set.
pc::KeyPress pressOf(const SDL_Keysym& key) {
    // Each mask but KMOD_MODE and KMOD_NUM covers the left and right key, so either one sets the
    // flag. The right Alt key counts as altGr only where SDL reports it as KMOD_MODE; as KMOD_RALT
    // it sets alt.
    return {
        .place = placeOf(key.scancode),
        .character = characterOf(key.sym),
        .shift = (key.mod & KMOD_SHIFT) != 0,
        .ctrl = (key.mod & KMOD_CTRL) != 0,
        .alt = (key.mod & KMOD_ALT) != 0,
        .altGr = (key.mod & KMOD_MODE) != 0,
        .numLock = (key.mod & KMOD_NUM) != 0,
    };
}

}  // namespace

KeyCodes translateKeyPress(const SDL_Keysym& key) { return pc::translateKeyPress(pressOf(key)); }

// One event may yield several codes or none; a key release or any other event type gives an empty
// vector. The type is tested before a member is read because SDL_Event is a union.
std::vector<std::uint8_t> KeyTranslator::translate(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) return pressThenText.keyDown(pressOf(event.key.keysym));
    // The view runs to the terminating zero of the event's own buffer and is valid only as long as
    // the event.
    if (event.type == SDL_TEXTINPUT) return pressThenText.text(std::string_view(event.text.text));
    return {};
}

}  // namespace sphere::sdl
