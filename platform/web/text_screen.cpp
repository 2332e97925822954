#include "platform/web/text_screen.h"

#include <algorithm>

namespace sphere::web {

namespace {

constexpr char bell = 7, backspace = 8, lineFeed = 10, carriageReturn = 13;

void newLine(TextScreen& screen) {
    if (screen.row + 1 < textRows) {
        ++screen.row;
        return;
    }
    std::copy(screen.cells.begin() + textColumns, screen.cells.end(), screen.cells.begin());
    std::fill(screen.cells.end() - textColumns, screen.cells.end(), std::uint8_t{0});
}

}  // namespace

void writeOnTextScreen(TextScreen& screen, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        switch (text[i]) {
            case bell:
                break;
            case backspace:
                screen.column = std::max(screen.column - 1, 0);
                break;
            case lineFeed:
                newLine(screen);
                break;
            case carriageReturn:
                screen.column = 0;
                break;
            default:
                screen.cells[static_cast<std::size_t>(screen.row * textColumns + screen.column)] =
                    static_cast<std::uint8_t>(text[i]);
                if (++screen.column == textColumns) {
                    screen.column = 0;
                    newLine(screen);
                }
                break;
        }
    }
}

}  // namespace sphere::web
