#pragma once
// The palettes loaded into the DAC right after the graphics mode is set.
#include <cstdint>

namespace sphere {

enum class Palette : std::uint8_t {
    RedRamp64,    // registers 0–63: red byte 4·k, as an 8-bit value
    GreyRamp256,  // registers 0–255: grey byte k / 4
};

struct DacBytes {
    std::uint8_t red, green, blue;
};

// How many registers the palette writes, from register 0 up.
std::uint16_t paletteRegisterCount(Palette palette);

// The bytes handed to setDacRegister for one register of the palette.
DacBytes paletteBytes(Palette palette, std::uint16_t colourRegister);

// One setDacRegister call per register of the palette, in increasing register order.
void programPalette(Palette palette);

}  // namespace sphere
