// The web backend's pieces that need no browser: the browser's key presses as DOS reads them,
// the canvas image of the graphics screen and the text screen of mode 03h.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adapter/adapter.h"
#include "platform/web/canvas_image.h"
#include "platform/web/key_translation.h"
#include "platform/web/text_screen.h"

namespace sphere::web {
namespace {

using Codes = std::vector<std::uint8_t>;

Codes codesOf(const pc::KeyCodes& codes) { return {codes.codes, codes.codes + codes.count}; }

struct KeyDown {
    const char* name;
    const char* code;
    const char* key;
    bool shift, ctrl, alt, altGraph;
    Codes codes;
};

// KeyboardEvent code and key as Chromium reports them on a US layout unless named otherwise.
// clang-format off
const KeyDown keyDowns[] = {
    {"a", "KeyA", "a", false, false, false, false, {'a'}},
    {"Shift+A", "KeyA", "A", true, false, false, false, {'A'}},
    {"space", "Space", " ", false, false, false, false, {' '}},
    {"Shift+1", "Digit1", "!", true, false, false, false, {'!'}},
    {"Enter", "Enter", "Enter", false, false, false, false, {13}},
    {"keypad Enter", "NumpadEnter", "Enter", false, false, false, false, {13}},
    {"Escape", "Escape", "Escape", false, false, false, false, {27}},
    {"Backspace", "Backspace", "Backspace", false, false, false, false, {8}},
    {"Tab", "Tab", "Tab", false, false, false, false, {9}},
    {"Shift+Tab", "Tab", "Tab", true, false, false, false, {0, 15}},
    {"Ctrl+C", "KeyC", "c", false, true, false, false, {3}},
    {"Ctrl+Shift+Z", "KeyZ", "Z", true, true, false, false, {26}},
    {"Ctrl+Break", "Pause", "Cancel", false, true, false, false, {3}},
    {"Ctrl+[", "BracketLeft", "[", false, true, false, false, {27}},
    {"Ctrl+2", "Digit2", "2", false, true, false, false, {0, 3}},
    {"Ctrl+Q on AZERTY, the key at A", "KeyA", "q", false, true, false, false, {17}},
    {"F1", "F1", "F1", false, false, false, false, {0, 59}},
    {"F12", "F12", "F12", false, false, false, false, {0, 134}},
    {"Shift+F1", "F1", "F1", true, false, false, false, {0, 84}},
    {"Alt+F12", "F12", "F12", false, false, true, false, {0, 140}},
    {"Up", "ArrowUp", "ArrowUp", false, false, false, false, {0, 72}},
    {"Ctrl+Left", "ArrowLeft", "ArrowLeft", false, true, false, false, {0, 115}},
    {"Del", "Delete", "Delete", false, false, false, false, {0, 83}},
    {"keypad 8 with Num Lock off", "Numpad8", "ArrowUp", false, false, false, false, {0, 72}},
    {"keypad 8 with Num Lock on", "Numpad8", "8", false, false, false, false, {'8'}},
    {"keypad . with Num Lock off", "NumpadDecimal", "Delete", false, false, false, false,
     {0, 83}},
    {"Alt+A", "KeyA", "a", false, false, true, false, {0, 30}},
    {"Alt+] (second code 27)", "BracketRight", "]", false, false, true, false, {0, 27}},
    {"Alt+1", "Digit1", "1", false, false, true, false, {0, 120}},
    {"AltGr+Q on a German layout", "KeyQ", "@", false, false, false, true, {'@'}},
    {"AltGr reported as Ctrl+Alt", "KeyQ", "@", false, true, true, false, {'@'}},
    {"é", "Digit2", "\xC3\xA9", false, false, false, false, {}},
    {"a dead key", "BracketLeft", "Dead", false, false, false, false, {}},
    {"Ctrl+1", "Digit1", "1", false, true, false, false, {}},
    {"Shift alone", "ShiftLeft", "Shift", true, false, false, false, {}},
    {"Ctrl alone", "ControlLeft", "Control", false, true, false, false, {}},
    {"Pause without Ctrl", "Pause", "Pause", false, false, false, false, {}},
};
// clang-format on

TEST(WebKeyTranslation, KeyDownsGiveThePcKeyboardsCodes) {
    for (const KeyDown& press : keyDowns) {
        EXPECT_EQ(codesOf(translateKeyDown(
                      {press.code, press.key, press.shift, press.ctrl, press.alt, press.altGraph})),
                  press.codes)
            << press.name;
    }
}

// sphere640's sixteen pixel values in the red levels of RedRamp64 seen through mode 12h's
// attribute map: 4·p, except 6, which shows the level of 4.
TEST(WebCanvasImage, PaintsEachPixelValueInTheColourTheScreenShows) {
    vga::Adapter screen;
    vga::loadMode(screen, 0x12);
    for (std::uint16_t k = 0; k < 64; ++k) {
        vga::writeDac(screen, k, static_cast<std::uint8_t>(4 * k), 0, 0);  // red byte 4·k
    }
    for (std::uint8_t value = 0; value < 16; ++value) vga::writePixel(screen, value, 7, value);
    CanvasImage image;
    paintChanges(screen, image);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    const std::uint8_t redLevels[16] = {0,  4,  8,  12, 16, 20, 16, 28,
                                        32, 36, 40, 44, 48, 52, 56, 60};
    for (std::size_t value = 0; value < 16; ++value) {
        const std::uint8_t* pixel = &image.rgba[(7 * 640 + value) * 4];
        EXPECT_EQ(pixel[0], vga::widenLevel(redLevels[value])) << "pixel value " << value;
        EXPECT_EQ(pixel[1], 0);
        EXPECT_EQ(pixel[2], 0);
        EXPECT_EQ(pixel[3], 255);
    }
    // the first paint is the whole screen; the page takes it
    EXPECT_EQ(image.changedFirst, 0);
    EXPECT_EQ(image.changedLast, 479);
    image.changedFirst = 0;
    image.changedLast = -1;
    // a later pixel shows once painted again, and its row alone is new to the page; the rows
    // painted before keep their colours
    vga::writePixel(screen, 0, 300, 15);
    paintChanges(screen, image);
    EXPECT_EQ(image.rgba[(300 * 640) * 4], vga::widenLevel(60));
    EXPECT_EQ(image.rgba[(7 * 640 + 15) * 4], vga::widenLevel(60));
    EXPECT_EQ(image.changedFirst, 300);
    EXPECT_EQ(image.changedLast, 300);
    // rows painted before the page takes them add up
    vga::writePixel(screen, 0, 12, 1);
    paintChanges(screen, image);
    EXPECT_EQ(image.changedFirst, 12);
    EXPECT_EQ(image.changedLast, 300);
}

bool litAt(const CanvasImage& image, int x, int y) {
    return image.rgba[static_cast<std::size_t>(y * image.width + x) * 4] != 0;
}

// The cell of a character (column, row) has some lit pixel.
bool cellLit(const CanvasImage& image, int column, int row) {
    for (int y = 0; y < textCellHeight; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (litAt(image, column * 8 + x, row * textCellHeight + y)) return true;
        }
    }
    return false;
}

TEST(WebTextScreen, ShowsTheConsolesTextFromTheTopLeft) {
    TextScreen text;
    const std::string startLine = "refrac = 1962";
    writeOnTextScreen(text, startLine.data(), startLine.size());
    CanvasImage image;
    paintTextScreen(text, image);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    for (int column = 0; column < static_cast<int>(startLine.size()); ++column) {
        EXPECT_EQ(cellLit(image, column, 0), startLine[column] != ' ') << "column " << column;
    }
    EXPECT_FALSE(cellLit(image, static_cast<int>(startLine.size()), 0));
    EXPECT_FALSE(cellLit(image, 0, 1));
    // light grey on black, the colour of DOS's attribute 07h
    const std::uint8_t grey = vga::widenLevel(42);
    bool sawGrey = false;
    for (std::size_t i = 0; i < std::size_t{640} * 16 * 4; i += 4) {
        const std::uint8_t level = image.rgba[i];
        EXPECT_TRUE(level == 0 || level == grey) << "byte " << i;
        sawGrey = sawGrey || level == grey;
    }
    EXPECT_TRUE(sawGrey);
}

TEST(WebTextScreen, ControlCharactersMoveTheCursorAndTheLastLineFeedScrolls) {
    TextScreen text;
    const char moves[] = "ab\bc\rd\x07";  // BEL is a sound, not a character
    writeOnTextScreen(text, moves, std::strlen(moves));
    EXPECT_EQ(text.cells[0], 'd');
    EXPECT_EQ(text.cells[1], 'c');
    EXPECT_EQ(text.cells[2], 0);
    EXPECT_EQ(text.column, 1);
    std::string lines = "\r\n";
    for (int row = 1; row < textRows; ++row) lines += "x\r\n";
    writeOnTextScreen(text, lines.data(), lines.size());
    EXPECT_EQ(text.row, textRows - 1);
    EXPECT_EQ(text.cells[0], 'x');  // the first line has gone up and off the screen
    EXPECT_EQ(text.cells[(textRows - 1) * textColumns], 0);
}

}  // namespace
}  // namespace sphere::web
