#pragma once
// Text written as the BIOS's teletype output writes it: the bell is a sound, not a character;
// backspace steps back within the line; line feed goes down a line and carriage return to the
// line's start; any other code is put at the cursor, which moves on, to the next line at the
// end of one. Where codes go (text cells, glyphs in a graphics frame) and how a screen scrolls
// are the caller's.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sphere {

// cursor has int members column and row; put(code) puts a code at the cursor; newLine() moves
// the cursor down a row, scrolling where it is on the last.
template <class Cursor, class Put, class NewLine>
void teletypeWrite(Cursor& cursor, int columns, const char* text, std::size_t length, Put put,
                   NewLine newLine) {
    constexpr char bell = 7, backspace = 8, lineFeed = 10, carriageReturn = 13;
    for (std::size_t i = 0; i < length; ++i) {
        switch (text[i]) {
            case bell:
                break;
            case backspace:
                cursor.column = std::max(cursor.column - 1, 0);
                break;
            case lineFeed:
                newLine();
                break;
            case carriageReturn:
                cursor.column = 0;
                break;
            default:
                put(static_cast<std::uint8_t>(text[i]));
                if (++cursor.column == columns) {
                    cursor.column = 0;
                    newLine();
                }
                break;
        }
    }
}

}  // namespace sphere
