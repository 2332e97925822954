#include "platform/web/key_translation.h"

namespace sphere::web {

namespace {

using pc::Key;

// The places of the PC keyboard's keys, by the browser's KeyboardEvent codes (named for
// places on a US keyboard, whatever the layout types there).
struct Place {
    std::string_view code;
    Key place;
};

// clang-format off
constexpr Place places[] = {
    {"F1", Key::F1}, {"F2", Key::F2}, {"F3", Key::F3}, {"F4", Key::F4}, {"F5", Key::F5},
    {"F6", Key::F6}, {"F7", Key::F7}, {"F8", Key::F8}, {"F9", Key::F9}, {"F10", Key::F10},
    {"F11", Key::F11}, {"F12", Key::F12},
    {"Home", Key::Home}, {"ArrowUp", Key::Up}, {"PageUp", Key::PageUp},
    {"ArrowLeft", Key::Left}, {"ArrowRight", Key::Right}, {"End", Key::End},
    {"ArrowDown", Key::Down}, {"PageDown", Key::PageDown}, {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"Enter", Key::Enter}, {"NumpadEnter", Key::KeypadEnter}, {"Backspace", Key::Backspace},
    {"Tab", Key::Tab}, {"Escape", Key::Escape}, {"Pause", Key::Pause},
    {"Numpad0", Key::Keypad0}, {"Numpad1", Key::Keypad1}, {"Numpad2", Key::Keypad2},
    {"Numpad3", Key::Keypad3}, {"Numpad4", Key::Keypad4}, {"Numpad5", Key::Keypad5},
    {"Numpad6", Key::Keypad6}, {"Numpad7", Key::Keypad7}, {"Numpad8", Key::Keypad8},
    {"Numpad9", Key::Keypad9}, {"NumpadDecimal", Key::KeypadPeriod},
    {"Digit1", Key::Digit1}, {"Digit2", Key::Digit2}, {"Digit3", Key::Digit3},
    {"Digit4", Key::Digit4}, {"Digit5", Key::Digit5}, {"Digit6", Key::Digit6},
    {"Digit7", Key::Digit7}, {"Digit8", Key::Digit8}, {"Digit9", Key::Digit9},
    {"Digit0", Key::Digit0}, {"Minus", Key::Minus}, {"Equal", Key::Equals},
    {"KeyQ", Key::Q}, {"KeyW", Key::W}, {"KeyE", Key::E}, {"KeyR", Key::R}, {"KeyT", Key::T},
    {"KeyY", Key::Y}, {"KeyU", Key::U}, {"KeyI", Key::I}, {"KeyO", Key::O}, {"KeyP", Key::P},
    {"BracketLeft", Key::LeftBracket}, {"BracketRight", Key::RightBracket},
    {"KeyA", Key::A}, {"KeyS", Key::S}, {"KeyD", Key::D}, {"KeyF", Key::F}, {"KeyG", Key::G},
    {"KeyH", Key::H}, {"KeyJ", Key::J}, {"KeyK", Key::K}, {"KeyL", Key::L},
    {"Semicolon", Key::Semicolon}, {"Quote", Key::Apostrophe}, {"Backquote", Key::Grave},
    {"Backslash", Key::Backslash}, {"KeyZ", Key::Z}, {"KeyX", Key::X}, {"KeyC", Key::C},
    {"KeyV", Key::V}, {"KeyB", Key::B}, {"KeyN", Key::N}, {"KeyM", Key::M},
    {"Comma", Key::Comma}, {"Period", Key::Period}, {"Slash", Key::Slash},
};
// clang-format on

Key placeOf(std::string_view code) {
    for (const Place& entry : places) {
        if (entry.code == code) return entry.place;
    }
    return Key::Other;
}

// key is one character when the press types one; names of keys ("Enter") are longer, and a
// character beyond ASCII takes more than one byte of UTF-8.
bool typesAscii(std::string_view key) {
    return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 &&
           static_cast<unsigned char>(key[0]) <= 126;
}

// The browser gives the shifted character; the keyboard's own codes go by the unshifted one,
// as far as the key itself tells it (a letter's).
std::uint8_t unshiftedCharacter(std::string_view key) {
    if (!typesAscii(key)) return 0;
    const auto code = static_cast<std::uint8_t>(key[0]);
    return code >= 'A' && code <= 'Z' ? static_cast<std::uint8_t>(code - 'A' + 'a') : code;
}

bool isKeypadDigitOrPoint(Key place) {
    return (place >= Key::Keypad0 && place <= Key::Keypad9) || place == Key::KeypadPeriod;
}

}  // namespace

pc::KeyCodes translateKeyDown(const BrowserKeyDown& press) {
    const Key place = placeOf(press.code);
    const pc::KeyCodes codes = pc::translateKeyPress({
        .place = place,
        .character = unshiftedCharacter(press.key),
        .shift = press.shift,
        .ctrl = press.ctrl,
        .alt = press.alt,
        .altGr = press.altGraph,
        // the browser says what the keypad types: a digit with Num Lock on, else a cursor key
        .numLock = isKeypadDigitOrPoint(place) && typesAscii(press.key),
    });
    if (codes.count > 0) return codes;
    // Ctrl or Alt alone with a key that has no code of its own types nothing; Ctrl with Alt is
    // how some systems report AltGr, which types the layout's character
    const bool typesText = press.altGraph || press.ctrl == press.alt;
    if (typesText && typesAscii(press.key)) {
        return pc::character(static_cast<std::uint8_t>(press.key[0]));
    }
    return {};
}

}  // namespace sphere::web
