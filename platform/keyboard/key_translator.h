#pragma once
// Window systems report a key press and then, for the same press, the text it types. A press
// that gave codes of its own (Alt+A, Ctrl+C, Enter) must not also type its text ('a', 3, 13):
// the SDL and the Win32 window take both through one KeyTranslator.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keyboard/pc_keyboard.h"

namespace sphere::pc {

// The printable ASCII characters (32–126) of typed text, in order, taken code unit by code
// unit: every unit of a character beyond ASCII, in UTF-8 as in UTF-16, lies above 126.
template <typename Unit>
std::vector<std::uint8_t> printableAscii(std::basic_string_view<Unit> text) {
    std::vector<std::uint8_t> codes;
    for (const Unit unit : text) {
        if (unit >= 32 && unit <= 126) codes.push_back(static_cast<std::uint8_t>(unit));
    }
    return codes;
}

class KeyTranslator {
public:
    // The codes of a key press; none when what it types comes as text.
    std::vector<std::uint8_t> keyDown(const KeyPress& press) {
        const KeyCodes codes = translateKeyPress(press);
        pressGaveCodes = codes.count > 0;
        return {codes.codes, codes.codes + codes.count};
    }

    // The printable ASCII characters of text typed; none when it is the text of a press that
    // gave codes of its own.
    template <typename Unit>
    std::vector<std::uint8_t> text(std::basic_string_view<Unit> typed) {
        if (pressGaveCodes) {
            pressGaveCodes = false;
            return {};
        }
        return printableAscii(typed);
    }

private:
    bool pressGaveCodes = false;  // the text that follows belongs to a translated press
};

}  // namespace sphere::pc
