// Console text on the graphics screen: where the characters land, cell by cell, in the two
// graphics modes.
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/adapter/adapter.h"
#include "platform/font/graphics_text.h"

namespace sphere::font {
namespace {

using Cells = std::set<std::pair<int, int>>;  // (column, row) of cells with text pixels

// The cells are those with at least one pixel that is not 0. They tell where something was drawn,
// not which character it was.
struct Case {
    const char* name;
    std::uint8_t mode;
    std::string text;
    Cells cells;
};

// A count of 0 gives the empty string.
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

Cells allOfRow(int row, int columns) {
    Cells cells;
    for (int column = 0; column < columns; ++column) cells.insert({column, row});
    return cells;
}

// Mode 12h has 80 by 30 cells and mode 13h 40 by 25. In the 30-row scroll, 29 line feeds bring the
// cursor from row 0 to row 29, where B lands; one more moves B up to row 28, pushes A off the top
// and leaves row 29 for C. In the 25-row case the 25th line feed scrolls A away, and nothing is
// left.
const Case cases[] = {
    {"characters side by side", 0x12, "AB", {{0, 0}, {1, 0}}},
    {"carriage return and line feed", 0x12, "A\r\nB", {{0, 0}, {0, 1}}},
    {"a line feed keeps the column", 0x13, "A\nB", {{0, 0}, {1, 1}}},
    {"backspace: the next character takes the cell", 0x12, "A\bB", {{0, 0}}},
    {"backspace at the first column stays there", 0x13, "\b\bA", {{0, 0}}},
    {"backspace stays within its line", 0x12, "A\r\n\bB", {{0, 0}, {0, 1}}},
    {"more backspaces than characters", 0x13, "AB\b\b\bC", {{0, 0}, {1, 0}}},
    {"the bell draws nothing", 0x13, "\a", {}},
    {"a space draws nothing", 0x12, " ", {}},
    {"mode 13h has 40 columns", 0x13, repeated("X", 41),
     [] {
         // The 41st X wraps to the start of the next row.
         Cells cells = allOfRow(0, 40);
         cells.insert({0, 1});
         return cells;
     }()},
    {"mode 12h has 80 columns", 0x12, repeated("X", 80) + "Y",
     [] {
         Cells cells = allOfRow(0, 80);
         cells.insert({0, 1});
         return cells;
     }()},
    {"a line feed on the last of 30 rows scrolls",
     0x12,
     "A" + repeated("\r\n", 29) + "B\r\nC",
     {{0, 28}, {0, 29}}},
    {"a line feed on the last of 25 rows scrolls", 0x13, "A" + repeated("\r\n", 25), {}},
};

TEST(Teletype, CharactersLandInTheirCells) {
    for (const Case& c : cases) {
        vga::Adapter screen;
        vga::loadMode(screen, c.mode);
        // The call names no screen: the cursor is kept outside the Adapter, so a new Adapter alone
        // would leave it where the previous case stopped.
        homeTextCursor();
        writeOnScreen(screen, c.text.data(), c.text.size());

        // 480 lines in 30 rows make cells 16 high, 200 lines in 25 rows make them 8 high.
        const int cellHeight = c.mode == 0x12 ? 16 : 8;
        Cells cells;
        bool onlyTextColour = true;
        for (int y = 0; y < screen.height; ++y) {
            for (int x = 0; x < screen.width; ++x) {
                const std::uint8_t value =
                    screen.frame[static_cast<std::size_t>(y) * screen.width + x];
                if (value == 0) continue;
                onlyTextColour = onlyTextColour && value == textColour;
                // Pixel (9, 17) in mode 12h falls in cell (1, 1). The set keeps a cell once,
                // however many of its pixels are lit.
                cells.insert({x / 8, y / cellHeight});
            }
        }
        EXPECT_EQ(cells, c.cells) << c.name;
        EXPECT_TRUE(onlyTextColour) << c.name;
    }
}

TEST(Teletype, Mode12hShowsEachFontRowTwice) {
    vga::Adapter screen;
    vga::loadMode(screen, 0x12);
    homeTextCursor();
    writeOnScreen(screen, "A", 1);
    bool anyPixel = false;
    // Steps by two, so that each pair of screen rows comes from one row of the font.
    for (int y = 0; y < 16; y += 2) {
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t upper = screen.frame[static_cast<std::size_t>(y) * screen.width + x];
            const std::uint8_t lower =
                screen.frame[static_cast<std::size_t>(y + 1) * screen.width + x];
            EXPECT_EQ(upper, lower) << "column " << x << ", rows " << y << " and " << y + 1;
            anyPixel = anyPixel || upper != 0;
        }
    }
    // Without this, a cell left blank would pass, since its rows are equal too.
    EXPECT_TRUE(anyPixel);
}

}  // namespace
}  // namespace sphere::font
