// The canvas image and the text screen of the web backend; the console's text goes to the page
// as it is written (the console is a character device: nothing is held back).
#include "platform/web/display.h"

#include "platform/adapter/adapter.h"
#include "platform/text_format.h"
#include "platform/web/canvas_image.h"
#include "platform/web/page.h"
#include "platform/web/text_screen.h"

namespace sphere {

namespace {

web::CanvasImage canvas;
web::TextScreen textScreen;

void paintTextMode() { web::paintTextScreen(textScreen, canvas); }

}  // namespace

void web::showScreen(std::int32_t rowsFinished) {
    vga::Adapter& screen = vga::adapter();
    if (vga::isGraphicsMode(screen.mode)) {
        paintChanges(screen, canvas);
    } else {
        paintTextMode();
    }
    page::show(canvas.rgba.data(), canvas.width, canvas.height, canvas.changedFirst,
               canvas.changedLast, rowsFinished);
    canvas.changedFirst = 0;
    canvas.changedLast = -1;
}

void web::showModeSet(std::uint8_t mode, std::int32_t rowsFinished) {
    vga::Adapter& screen = vga::adapter();
    if (vga::isGraphicsMode(screen.mode) && !vga::isGraphicsMode(mode)) {
        showScreen(rowsFinished);
        page::keepPicture();
    }
    vga::loadMode(screen, mode);
    // A new graphics screen, cleared, goes to the page at the browser's next turn, which
    // comes before the page can draw a frame: a turn, a key wait or the end shows the screen.
    // Shown now, it would be painted and copied twice before anyone sees it (the colours that
    // the program sets next change every pixel).
    if (!vga::isGraphicsMode(mode)) showScreen(rowsFinished);
}

void writeStandardOutput(const char* text, std::size_t length) {
    web::writeOnTextScreen(textScreen, text, length);
    web::page::writeConsole(text, length);
}

}  // namespace sphere
