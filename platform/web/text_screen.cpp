/*
 * Keeps a grid of character codes up to date as text is written: teletypeWrite interprets the text
 * and calls back to store or scroll.
 */
#include "platform/web/text_screen.h"

#include <algorithm>

#include "platform/teletype.h"

namespace sphere::web {

namespace {

void newLine(TextScreen& screen) {
    if (screen.row + 1 < textRows) {
        ++screen.row;
        return;
    }
    // Rows 1 to 24 move up one; the overlapping copy works because it runs forwards.
    std::copy(screen.cells.begin() + textColumns, screen.cells.end(), screen.cells.begin());
    std::fill(screen.cells.end() - textColumns, screen.cells.end(), std::uint8_t{0});
}

}  // namespace

void writeOnTextScreen(TextScreen& screen, const char* text, std::size_t length) {
    teletypeWrite(
        screen, textColumns, text, length,
        [&screen](std::uint8_t code) {
            screen.cells[static_cast<std::size_t>(screen.row * textColumns + screen.column)] = code;
        },
        [&screen] { newLine(screen); });
}

}  // namespace sphere::web
