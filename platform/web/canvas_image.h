#pragma once
// The picture that the page's canvas shows, as RGBA bytes at the screen's own size: the
// graphics screen in the colours the DAC gives it, or the text screen of mode 03h.
#include <array>
#include <cstdint>

#include "platform/adapter/adapter.h"
#include "platform/web/text_screen.h"

namespace sphere::web {

// Mode 03h as 8 × 16 cells: each row of the project's 8 × 8 font shown twice.
inline constexpr int textCellHeight = 16;
inline constexpr int textScreenWidth = textColumns * 8;
inline constexpr int textScreenHeight = textRows * textCellHeight;

struct CanvasImage {
    std::int16_t width = 0, height = 0;
    std::array<std::uint8_t, vga::maxWidth * vga::maxHeight * 4> rgba{};  // row-major, opaque
    // The rows painted since the page last took them (none when changedFirst > changedLast):
    // the page copies only those.
    int changedFirst = 0, changedLast = -1;
};

// The rows of the graphics screen that changed since the last call (all of them after a
// change of colours), and clears the adapter's record of changes; the image's changed rows
// take them in.
void paintChanges(vga::Adapter& screen, CanvasImage& image);

// The whole text screen: black, the text light grey as DOS's attribute 07h shows it (all its
// rows changed).
void paintTextScreen(const TextScreen& text, CanvasImage& image);

}  // namespace sphere::web
