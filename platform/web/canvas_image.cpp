/*
 * Turns the emulated screen into RGBA bytes, by one of two paths that write the same image. The
 * graphics path repaints just the rows the adapter has recorded as changed, then clears that
 * record; the text path redraws everything from the character cells. Both leave in the image the
 * range of rows that the page still has to copy, which the caller empties once it has shown them.
 */
#include "platform/web/canvas_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/font/console_font.h"

namespace sphere::web {

namespace {

// DOS's console attribute 07h: colour 7, light grey, at its level in mode 03h's default colours
constexpr std::uint8_t textLevel = 42;

void putRgb(CanvasImage& image, std::size_t pixel, vga::Rgb colour) {
    std::uint8_t* out = image.rgba.data() + pixel * 4;
    out[0] = colour.red;
    out[1] = colour.green;
    out[2] = colour.blue;
    out[3] = 255;
}

}  // namespace

void paintChanges(vga::Adapter& screen, CanvasImage& image) {
    // Pixels already painted hold final colours at offsets that depend on the width, so a new size
    // or palette makes all of them stale, even where the frame's values are unchanged.
    if (image.width != screen.width || image.height != screen.height || screen.coloursChanged) {
        image.width = screen.width;
        image.height = screen.height;
        screen.changedRows.markAll(screen.height);
    }
    // each pixel value's RGBA bytes once, rather than through the DAC for every pixel; a
    // pixel is then one copy of four bytes
    using Rgba = std::array<std::uint8_t, 4>;
    std::array<Rgba, 256> colours{};
    // The counter is wider than a byte so that it can pass 255 and end the loop when a mode has
    // 256 values.
    for (std::uint16_t value = 0; value < vga::pixelValueCount(screen.mode); ++value) {
        const vga::Rgb colour = vga::seenColour(screen, static_cast<std::uint8_t>(value));
        colours[value] = Rgba{colour.red, colour.green, colour.blue, 255};
    }
    const auto width = static_cast<std::size_t>(screen.width);
    vga::ChangedRows rows = screen.changedRows;
    rows.keepBelow(screen.height);
    const int first = std::max(rows.first, 0);
    if (first < rows.end) {
        // Rows painted earlier and not yet taken must stay in the range, so the two are joined: 10
        // to 20 pending and 30 to 35 new give 10 to 35, the gap included.
        const bool none = image.changedFirst > image.changedLast;
        image.changedFirst = none ? first : std::min(image.changedFirst, first);
        image.changedLast = none ? rows.last() : std::max(image.changedLast, rows.last());
    }
    for (int row = first; row < rows.end; ++row) {
        const std::size_t rowStart = static_cast<std::size_t>(row) * width;
        const std::uint8_t* values = screen.frame.data() + rowStart;
        std::uint8_t* out = image.rgba.data() + rowStart * 4;
        for (std::size_t column = 0; column < width; ++column) {
            std::memcpy(out + column * 4, colours[values[column]].data(), 4);
        }
    }
    screen.changedRows.clear();
    screen.coloursChanged = false;
}

void paintTextScreen(const TextScreen& text, CanvasImage& image) {
    image.width = textScreenWidth;
    image.height = textScreenHeight;
    image.changedFirst = 0;
    image.changedLast = textScreenHeight - 1;
    const std::uint8_t level = vga::widenLevel(textLevel);
    const vga::Rgb lit{level, level, level};
    const vga::Rgb black{0, 0, 0};
    for (int y = 0; y < textScreenHeight; ++y) {
        const int row = y / textCellHeight;
        const int fontRow = (y % textCellHeight) / (textCellHeight / font::glyphHeight);
        for (int x = 0; x < textScreenWidth; ++x) {
            const std::uint8_t code =
                text.cells[static_cast<std::size_t>(row * textColumns + x / font::glyphWidth)];
            const std::uint8_t bits = font::glyphOf(code)[static_cast<std::size_t>(fontRow)];
            // The highest bit of a font row is its leftmost pixel: x = 10 is pixel 2 of column 1
            // and tests bit 5.
            const bool set = ((bits >> (font::glyphWidth - 1 - x % font::glyphWidth)) & 1) != 0;
            putRgb(image, static_cast<std::size_t>(y * textScreenWidth + x), set ? lit : black);
        }
    }
}

}  // namespace sphere::web
