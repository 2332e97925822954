#pragma once
// The adapter's screen as the drawing thread hands it to the window thread: pixel values and
// the colours they show, as they stood at the last hand-over, and what changed since the
// window last drew them. The window thread's lock guards it.
#include <array>
#include <cstdint>

#include "platform/adapter/adapter.h"

namespace sphere::sdl {

struct Picture {
    int width = 0, height = 0;  // 0 × 0 in text mode: no window
    std::array<std::uint8_t, vga::maxWidth * vga::maxHeight> frame{};
    std::array<std::uint32_t, vga::dacRegisterCount> colours{};  // 0x00RRGGBB of each value
    vga::ChangedRows changedRows;
    bool coloursChanged = false;
};

inline bool hasChanges(const Picture& picture) {
    return picture.coloursChanged || !picture.changedRows.empty();
}

inline void forgetChanges(Picture& picture) {
    picture.changedRows.clear();
    picture.coloursChanged = false;
}

}  // namespace sphere::sdl
