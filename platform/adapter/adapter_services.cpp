// The video services every backend on the emulated adapter shares: a DAC write and a pixel
// write go to the adapter alone; only the mode set differs, by what each backend shows.
#include "platform/adapter/adapter.h"
#include "platform/video.h"

namespace sphere {

void setDacRegister(std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
    vga::writeDac(vga::adapter(), colourRegister, red, green, blue);
}

void putPixel(std::int16_t column, std::int16_t row, std::int16_t colour) {
    vga::writePixel(vga::adapter(), column, row, static_cast<std::uint8_t>(colour & 0xFF));
}

}  // namespace sphere
