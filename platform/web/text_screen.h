#pragma once
// The 80 × 25 text screen of mode 03h as the page shows it: the console's text of the run, as
// a terminal keeps it, with carriage return, line feed and backspace moving the cursor and a
// line feed on the last row scrolling up one row. A bell is a sound, not a character.
#include <array>
#include <cstddef>
#include <cstdint>

namespace sphere::web {

inline constexpr int textColumns = 80;
inline constexpr int textRows = 25;

struct TextScreen {
    std::array<std::uint8_t, textColumns * textRows> cells{};  // character codes, 0 blank
    int column = 0, row = 0;                                   // the cursor
};

void writeOnTextScreen(TextScreen& screen, const char* text, std::size_t length);

}  // namespace sphere::web
