/*
 * Computes each register's bytes from its number alone and sends them to the DAC in one pass,
 * keeping no state between calls.
 */
#include "platform/palette.h"

#include "platform/video.h"

namespace sphere {

std::uint16_t paletteRegisterCount(Palette palette) {
    return palette == Palette::RedRamp64 ? 64 : 256;
}

DacBytes paletteBytes(Palette palette, std::uint16_t colourRegister) {
    if (palette == Palette::RedRamp64) {
        // bytes 64–252 lose their top bits in the DAC: the ramp of 0–15 repeats in 16–63
        return {static_cast<std::uint8_t>(4 * colourRegister), 0, 0};
    }
    // Four neighbouring registers share one grey: 0–3 give 0, 252–255 give 63, which still fits
    // the DAC's six bits.
    const auto grey = static_cast<std::uint8_t>(colourRegister / 4);
    return {grey, grey, grey};
}

void programPalette(Palette palette) {
    const std::uint16_t count = paletteRegisterCount(palette);
    for (std::uint16_t k = 0; k < count; ++k) {
        const DacBytes bytes = paletteBytes(palette, k);
        setDacRegister(k, bytes.red, bytes.green, bytes.blue);
    }
}

}  // namespace sphere
