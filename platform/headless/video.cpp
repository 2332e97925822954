// The video BIOS of the headless backend: the emulated adapter, and a copy of the graphics
// screen kept when the program switches back to text mode, so it can be saved afterwards.
#include "platform/adapter/adapter.h"
#include "platform/headless/headless.h"
#include "platform/video.h"

namespace sphere {

namespace {

vga::Adapter screenAtTextMode;
bool screenKept = false;

}  // namespace

void setVideoMode(std::uint8_t mode) {
    vga::Adapter& live = vga::adapter();
    if (!vga::isGraphicsMode(mode) && vga::isGraphicsMode(live.mode)) {
        screenAtTextMode = live;
        screenKept = true;
    }
    vga::loadMode(live, mode);
}

void setDacRegister(std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
    vga::writeDac(vga::adapter(), colourRegister, red, green, blue);
}

void putPixel(std::int16_t column, std::int16_t row, std::int16_t colour) {
    vga::writePixel(vga::adapter(), column, row, static_cast<std::uint8_t>(colour & 0xFF));
}

const vga::Adapter& headless::keptScreen() {
    return screenKept ? screenAtTextMode : vga::adapter();
}

}  // namespace sphere
