#pragma once
// The PC keyboard as DOS reads it, from a window's key messages: WM_KEYDOWN and WM_SYSKEYDOWN
// carry the PC's own scan code (lParam bits 16–23, bit 24 for the extended keys), which names
// the key's place; WM_CHAR carries the text the layout types. platform/keyboard decides codes.
#include <cstdint>

#include "platform/keyboard/key_translator.h"

namespace sphere::windows {

// The place of the key whose scan code (set 1) a key message's lParam carries.
pc::Key placeOfScanCode(std::uint8_t scanCode, bool extendedKey);

// The codes of WM_KEYDOWN and of the WM_CHAR that follows it (see pc::KeyTranslator).
using pc::KeyTranslator;

}  // namespace sphere::windows
