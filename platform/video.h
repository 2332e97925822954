#pragma once
// The three video BIOS services (interrupt 10h) that the program uses. Nothing is read back.
#include <cstdint>

namespace sphere {

inline constexpr std::uint8_t textMode = 0x03;  // 80 × 25 colour text

// AH = 00h: sets the mode, clears the screen and reloads the mode's default colours.
void setVideoMode(std::uint8_t mode);

// AH = 10h, AL = 10h: one DAC register; the DAC keeps the low 6 bits of each byte.
void setDacRegister(std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue);

// AH = 0Ch: one pixel on page 0; the low 8 bits of colour are the colour index.
void putPixel(std::int16_t column, std::int16_t row, std::int16_t colour);

}  // namespace sphere
