// The video BIOS of the window backend: the services drive the emulated adapter, and the
// window shows it.
#include "platform/adapter/adapter.h"
#include "platform/font/graphics_text.h"
#include "platform/video.h"
#include "platform/windows/window/window.h"

namespace sphere {

void setVideoMode(std::uint8_t mode) {
    windows::takeConsole();
    vga::Adapter& screen = vga::adapter();
    vga::loadMode(screen, mode);
    font::homeTextCursor();
    windows::followModeSet(screen);
    windows::startDrawing(screen);
}

}  // namespace sphere
