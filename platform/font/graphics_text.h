#pragma once
// Text on the graphics screen, as the BIOS's teletype output puts the console's text there:
// each character a cell of the font at the cursor, which then moves on; carriage return,
// line feed and backspace only move it, and a line feed on the last text row scrolls the
// screen up one row of cells. The picture drawn later covers the text.
#include <cstddef>
#include <cstdint>

#include "platform/adapter/adapter.h"

namespace sphere::font {

inline constexpr std::uint8_t textColour = 7;  // DOS's console attribute 07h, light grey

void writeOnScreen(vga::Adapter& screen, const char* text, std::size_t length);

// A mode set puts the cursor at the top-left.
void homeTextCursor();

}  // namespace sphere::font
