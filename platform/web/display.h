#pragma once
// What the page shows of the emulated PC: the screen on the canvas and the console's text.
#include <cstdint>

namespace sphere::web {

// Shows the live screen: the graphics screen's changes since the last call, or the text screen.
void showScreen(std::int32_t rowsFinished);

// A mode set: the canvas follows the mode (a graphics mode at the next showScreen), and
// leaving graphics keeps the picture for saving.
void showModeSet(std::uint8_t mode, std::int32_t rowsFinished);

}  // namespace sphere::web
