// The video BIOS of the web backend: the services drive the emulated adapter, and the page's
// canvas shows it.
#include "platform/adapter/adapter.h"
#include "platform/video.h"
#include "platform/web/display.h"
#include "platform/web/keyboard.h"

namespace sphere {

void setVideoMode(std::uint8_t mode) { web::showModeSet(mode, web::rowsFinished()); }

}  // namespace sphere
