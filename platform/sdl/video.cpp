// The video BIOS of the window backend: the services drive the emulated adapter, and the
// window shows it.
#include "platform/adapter/adapter.h"
#include "platform/font/graphics_text.h"
#include "platform/sdl/display.h"
#include "platform/video.h"

namespace sphere {

void setVideoMode(std::uint8_t mode) {
    vga::Adapter& screen = vga::adapter();
    vga::loadMode(screen, mode);
    font::homeTextCursor();
    sdl::followModeSet(screen);
}

}  // namespace sphere
