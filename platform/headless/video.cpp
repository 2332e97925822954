// The video BIOS of the headless backend: the emulated adapter, and the graphics screen kept as
// it stood when the program switched back to text mode, so it can be saved afterwards.
#include "platform/adapter/adapter.h"
#include "platform/headless/headless.h"
#include "platform/video.h"

namespace sphere {

namespace {

vga::Adapter spareAdapter;
vga::Adapter* notLive = &spareAdapter;      // the adapter that takes over at the next switch
const vga::Adapter* keptAdapter = nullptr;  // the graphics screen kept at the last switch

}  // namespace

void setVideoMode(std::uint8_t mode) {
    vga::Adapter& live = vga::adapter();
    if (!vga::isGraphicsMode(mode) && vga::isGraphicsMode(live.mode)) {
        // The screen is kept where it is and another adapter goes on in text mode: copying the
        // frame would add a real part to a small picture's time. The one kept before, if any, is
        // not needed any more and takes over the next time.
        keptAdapter = &live;
        vga::replaceAdapter(*notLive);
        notLive = &live;
    }
    vga::loadMode(vga::adapter(), mode);
}

const vga::Adapter& headless::keptScreen() {
    return keptAdapter != nullptr ? *keptAdapter : vga::adapter();
}

}  // namespace sphere
