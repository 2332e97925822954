#pragma once
// The project's own 8 × 8 font for text on the graphics screen: printable ASCII.
#include <array>
#include <cstdint>

namespace sphere::font {

inline constexpr int glyphWidth = 8;
inline constexpr int glyphHeight = 8;
inline constexpr std::uint8_t firstGlyph = 32;  // space
inline constexpr std::uint8_t lastGlyph = 126;  // tilde

// One byte a row from the top, the leftmost pixel in bit 7. Codes outside the font are blank.
const std::array<std::uint8_t, glyphHeight>& glyphOf(std::uint8_t code);

}  // namespace sphere::font
