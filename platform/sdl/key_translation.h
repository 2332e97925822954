#pragma once
// The PC keyboard as DOS reads it, from SDL's key events: each key press gives the character
// codes that the BIOS would put in its type-ahead buffer (platform/keyboard decides them). No
// display is needed here.
#include <cstdint>
#include <vector>

#include <SDL2/SDL_events.h>

#include "platform/keyboard/key_translator.h"

namespace sphere::sdl {

using pc::character;
using pc::extended;
using pc::KeyCodes;

// The codes of a key press that the keyboard itself decides: Enter, Escape, Tab, Backspace,
// function and cursor keys with Shift, Ctrl or Alt, Ctrl with a letter, Alt with a letter,
// digit or punctuation key. Printable characters come as text input instead.
KeyCodes translateKeyPress(const SDL_Keysym& key);

// The codes of a key event, or of the text input that follows it (see pc::KeyTranslator).
class KeyTranslator {
public:
    std::vector<std::uint8_t> translate(const SDL_Event& event);

private:
    pc::KeyTranslator pressThenText;
};

}  // namespace sphere::sdl
