// The video BIOS of the window backend: the services drive the emulated adapter, and the
// window thread shows it.
#include "platform/adapter/adapter.h"
#include "platform/sdl/teletype.h"
#include "platform/sdl/window_thread.h"
#include "platform/video.h"

namespace sphere {

void setVideoMode(std::uint8_t mode) {
    vga::Adapter& screen = vga::adapter();
    vga::loadMode(screen, mode);
    sdl::homeTextCursor();
    sdl::followModeSet(screen);
}

void setDacRegister(std::uint16_t colourRegister, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
    vga::writeDac(vga::adapter(), colourRegister, red, green, blue);
}

void putPixel(std::int16_t column, std::int16_t row, std::int16_t colour) {
    vga::writePixel(vga::adapter(), column, row, static_cast<std::uint8_t>(colour & 0xFF));
}

}  // namespace sphere
