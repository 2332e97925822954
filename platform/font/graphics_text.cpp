/*
 * Draws console text into the adapter's frame. writeOnScreen hands the text to teletypeWrite with
 * two callbacks: one draws a glyph at the cursor, the other moves down a row or scrolls. The
 * cursor outlives each call, so text continues where it stopped until homeTextCursor resets it.
 */
#include "platform/font/graphics_text.h"

#include <algorithm>
#include <cstring>

#include "platform/font/console_font.h"
#include "platform/teletype.h"

namespace sphere::font {

namespace {

struct Cursor {
    int column = 0, row = 0;  // in character cells
};

// A row left from mode 12h, say 29, would lie below mode 13h's 25 rows, and newLine would not
// bring it back.
Cursor cursor;

// Mode 12h has 30 rows of 8 × 16 cells, each font row shown twice; mode 13h 25 rows of 8 × 8.
int cellHeight(const vga::Adapter& screen) { return screen.mode == 0x12 ? 16 : 8; }

void scrollUp(vga::Adapter& screen) {
    const auto width = static_cast<std::size_t>(screen.width);
    const auto shift = static_cast<std::size_t>(cellHeight(screen)) * width;
    const std::size_t size = static_cast<std::size_t>(screen.height) * width;
    // Source and destination overlap, hence memmove.
    std::memmove(screen.frame.data(), screen.frame.data() + shift, size - shift);
    std::fill(screen.frame.begin() + static_cast<std::ptrdiff_t>(size - shift),
              screen.frame.begin() + static_cast<std::ptrdiff_t>(size), std::uint8_t{0});
    screen.changedRows.markAll(screen.height);
}

void newLine(vga::Adapter& screen) {
    // In mode 12h row 28 moves to 29; at 29 the screen scrolls and the row stays.
    if (cursor.row + 1 < screen.height / cellHeight(screen)) {
        ++cursor.row;
    } else {
        scrollUp(screen);
    }
}

void drawGlyph(vga::Adapter& screen, std::uint8_t code) {
    const auto& glyph = font::glyphOf(code);
    const int height = cellHeight(screen);
    const int repeat = height / font::glyphHeight;
    for (int y = 0; y < height; ++y) {
        // In mode 12h repeat is 2, so y = 5 takes font row 2.
        const std::uint8_t bits = glyph[static_cast<std::size_t>(y / repeat)];
        for (int x = 0; x < font::glyphWidth; ++x) {
            const bool set = ((bits >> (font::glyphWidth - 1 - x)) & 1) != 0;
            // Clear bits are written too, as 0, so a glyph replaces what its cell held.
            vga::writePixel(screen, static_cast<std::int16_t>(cursor.column * font::glyphWidth + x),
                            static_cast<std::int16_t>(cursor.row * height + y),
                            set ? textColour : 0);
        }
    }
}

}  // namespace

void homeTextCursor() { cursor = {}; }

void writeOnScreen(vga::Adapter& screen, const char* text, std::size_t length) {
    if (!vga::isGraphicsMode(screen.mode)) return;
    teletypeWrite(
        cursor, screen.width / font::glyphWidth, text, length,
        [&screen](std::uint8_t code) { drawGlyph(screen, code); }, [&screen] { newLine(screen); });
}

}  // namespace sphere::font
