// The video BIOS of the web backend: the services drive the emulated adapter, and the page's
// canvas shows it.
#include "platform/adapter/adapter.h"
#include "platform/video.h"
#include "platform/web/display.h"
#include "platform/web/keyboard.h"

namespace sphere {

void setVideoMode(std::uint8_t mode) { web::showModeSet(mode, web::rowsFinished()); }

void setDacRegister(std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
    vga::writeDac(vga::adapter(), colourRegister, red, green, blue);
}

void putPixel(std::int16_t column, std::int16_t row, std::int16_t colour) {
    vga::writePixel(vga::adapter(), column, row, static_cast<std::uint8_t>(colour & 0xFF));
}

}  // namespace sphere
