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

const vga::Adapter& headless::keptScreen() {
    return screenKept ? screenAtTextMode : vga::adapter();
}

}  // namespace sphere
