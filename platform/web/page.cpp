// The page's functions, called from the module through Emscripten's EM_JS; takeTurn,
// awaitKeyPress and stopForGood suspend the program with Asyncify until the page wakes it.
#include "platform/web/page.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, spherePageShow, (const std::uint8_t* rgba, int width, int height, int first,
                            int last, int rows), {
    Module.spherePage.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                           first, last, rows);
});
EM_JS(void, spherePageKeepPicture, (), { Module.spherePage.keepPicture(); });
// slice copies the bytes out of the module's memory, so what the page receives stays unchanged
// when the caller reuses its buffer.
EM_JS(void, spherePageWriteConsole, (const char* text, int length), {
    Module.spherePage.writeConsole(HEAPU8.slice(text, text + length));
});
EM_JS(void, spherePageAnnounceKeyWait, (), { Module.spherePage.announceKeyWait(); });
EM_JS(void, spherePageAnnounceEnd, (int status), { Module.spherePage.announceEnd(status); });
// handleSleep unwinds the C++ stack and returns to the browser; calling wakeUp rewinds it, and the
// program goes on after this call.
EM_JS(void, spherePageTakeTurn, (double delayMs), {
    return Asyncify.handleSleep(function(wakeUp) { Module.spherePage.takeTurn(delayMs, wakeUp); });
});
EM_JS(void, spherePageAwaitKeyPress, (), {
    return Asyncify.handleSleep(function(wakeUp) { Module.spherePage.awaitKeyPress(wakeUp); });
});
// wakeUp is dropped uncalled, so the suspended stack is not resumed.
EM_JS(void, spherePageStopForGood, (), {
    return Asyncify.handleSleep(function(wakeUp) {});
});
// clang-format on

}  // namespace

namespace sphere::web {

void page::show(const std::uint8_t* rgba, int width, int height, int firstChanged, int lastChanged,
                std::int32_t rowsFinished) {
    // The page gets a view of the module's memory, not a copy, so later drawing shows through it.
    // rgba must hold four bytes a pixel: 640 × 480 makes 1,228,800.
    spherePageShow(rgba, width, height, firstChanged, lastChanged, rowsFinished);
}

void page::keepPicture() { spherePageKeepPicture(); }

void page::writeConsole(const char* text, std::size_t length) {
    // The length travels with the text, so no terminating zero is needed.
    spherePageWriteConsole(text, static_cast<int>(length));
}

void page::announceKeyWait() { spherePageAnnounceKeyWait(); }

void page::announceEnd(std::uint8_t status) { spherePageAnnounceEnd(status); }

void page::takeTurn(double delayMs) { spherePageTakeTurn(delayMs); }

void page::awaitKeyPress() { spherePageAwaitKeyPress(); }

void page::stopForGood() {
    // The imported function is an ordinary void one to the compiler; the loop keeps the
    // [[noreturn]] promise even if it came back.
    for (;;) spherePageStopForGood();
}

double page::now() { return emscripten_get_now(); }

}  // namespace sphere::web
