// The window backend on SDL's dummy video driver, with key and window events pushed into
// SDL's queue: when the drawing stops, and how the program ends.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "core/lens_tables.h"
#include "core/profile.h"
#include "core/program.h"
#include "core/renderer.h"
#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/palette.h"
#include "platform/sdl/key_calls.h"
#include "platform/sdl/testing.h"
#include "platform/video.h"

namespace sphere {
namespace {

// Where keys are pressed: after every row the renderer finishes, before the key test looks at
// the events (a key event pushed there stands for a key pressed while that row was drawn), and
// as the closing wait begins.
void (*keyTestHook)() = nullptr;
void (*keyWaitHook)() = nullptr;

}  // namespace

// This test's own key calls, in place of the programs' (platform/sdl/key_calls.h).
bool keyAvailable() {
    if (keyTestHook != nullptr) keyTestHook();
    return sdl::testForKey();
}

std::int16_t readKey() {
    if (keyWaitHook != nullptr) keyWaitHook();
    return sdl::waitForKey();
}

namespace {

const Profile& profile = sphere320Profile;  // the shorter drawing
LensTables tables;

void pushKey(SDL_Scancode position, SDL_Keycode symbol, std::uint16_t modifiers,
             const char* text = nullptr) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym = {position, symbol, modifiers, 0};
    SDL_PushEvent(&event);
    if (text == nullptr) return;
    event = {};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
}

void pushLetterA() { pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a"); }
void pushEscape() { pushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE); }
void pushCtrlC() { pushKey(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL); }
// 0 and then 27: the second code of an extended key, not Escape
void pushAltRightBracket() {
    pushKey(SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, KMOD_LALT, "]");
}
void pushWindowClose() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}
void raiseTerminate() { std::raise(SIGTERM); }
void raiseInterrupt() { std::raise(SIGINT); }

// Presses the key once the renderer has finished pressRow rows: during row pressRow.
int rowsFinished = 0;
int pressRow = 0;
void (*press)() = nullptr;

void countRowsAndPress() {
    if (++rowsFinished == pressRow) press();
}

void pressOnce() {
    if (press == nullptr) return;
    press();
    press = nullptr;
}

class DummyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        sdl::testing::useDummyVideoDriver();
        keyTestHook = nullptr;
        keyWaitHook = nullptr;
        buildLensTables(profile, tables);
    }

    // The picture as the program shows it at its closing wait, drawn with the key (if any)
    // pressed during row pressAt.
    std::vector<std::uint8_t> draw(void (*key)(), int pressAt) {
        rowsFinished = 0;
        pressRow = pressAt;
        press = key;
        keyTestHook = key != nullptr ? countRowsAndPress : nullptr;
        setVideoMode(profile.videoMode);
        programPalette(profile.palette);
        renderScene(profile, tables);
        keyTestHook = nullptr;
        const vga::Adapter& screen = vga::adapter();
        return {screen.frame.begin(), screen.frame.begin() + screen.width * screen.height};
    }
};

TEST_F(DummyWindow, AKeyDuringARowStopsTheDrawingAfterThatRowAndWaitsToBeRead) {
    const std::vector<std::uint8_t> whole = draw(nullptr, 0);
    const std::size_t width = static_cast<std::size_t>(profile.screenWidth);
    for (const int row : {1, 2, 117, 199}) {
        const std::vector<std::uint8_t> part = draw(pushLetterA, row);
        EXPECT_EQ(rowsFinished, row);
        const std::size_t drawn = static_cast<std::size_t>(row) * width;
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(drawn),
                               whole.begin()))
            << "rows before " << row;
        EXPECT_TRUE(std::all_of(part.begin() + static_cast<std::ptrdiff_t>(drawn), part.end(),
                                [](std::uint8_t value) { return value == 0; }))
            << "rows from " << row << " must be left as the mode set cleared them";
        EXPECT_TRUE(keyAvailable());
        EXPECT_EQ(readKey(), 'a');
        EXPECT_FALSE(keyAvailable());
    }
}

// The colour the window shows at the adapter's pixel (column, row).
vga::Rgb shownColour(int column, int row) {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl::testing::shownWindow());
    const int scale = surface->w / profile.screenWidth;
    const auto* line = static_cast<const std::uint8_t*>(surface->pixels) +
                       static_cast<std::ptrdiff_t>(row * scale) * surface->pitch;
    Uint32 pixel = 0;
    std::memcpy(&pixel, line + column * scale * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    vga::Rgb colour{};
    SDL_GetRGB(pixel, surface->format, &colour.red, &colour.green, &colour.blue);
    return colour;
}

bool operator==(const vga::Rgb& a, const vga::Rgb& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST_F(DummyWindow, ADacChangeShowsAtOnceOnEveryPixelThatSelectsIt) {
    setVideoMode(profile.videoMode);
    programPalette(profile.palette);
    const std::int16_t changed = 200, kept = 100;
    for (std::int16_t column = 0; column < profile.screenWidth; ++column) {
        putPixel(column, 10, column % 2 == 0 ? changed : kept);
        putPixel(column, 190, changed);
    }
    pushLetterA();
    readKey();  // the window shows the adapter before a key is read
    const vga::Rgb grey = vga::seenColour(vga::adapter(), changed);
    EXPECT_TRUE(shownColour(0, 10) == grey);

    setDacRegister(changed, 63, 0, 0);
    pushLetterA();
    readKey();
    const vga::Rgb red{255, 0, 0};
    const vga::Rgb keptGrey = vga::seenColour(vga::adapter(), kept);
    for (int column = 0; column < profile.screenWidth; ++column) {
        EXPECT_TRUE(shownColour(column, 10) == (column % 2 == 0 ? red : keptGrey)) << column;
        EXPECT_TRUE(shownColour(column, 190) == red) << column;
    }
}

// What ends the program, and when: status and exit, with the whole program running.
struct Ending {
    const char* name;
    void (*event)();
    int pressRow;  // 0: at the closing wait
    int status;
};

const Ending endings[] = {
    {"letter during the drawing", pushLetterA, 40, 0},
    {"Escape during the drawing", pushEscape, 40, escapeStatus},
    {"Ctrl-C during the drawing is a break", pushCtrlC, 40, 130},
    {"window closed during the drawing", pushWindowClose, 40, 1},
    {"SIGTERM during the drawing", raiseTerminate, 40, 1},
    {"SIGINT during the drawing", raiseInterrupt, 40, 1},
    {"Ctrl-C at the closing wait is code 3", pushCtrlC, 0, 0},
    {"Alt+] at the closing wait is read whole", pushAltRightBracket, 0, 0},
    {"window closed at the closing wait", pushWindowClose, 0, 1},
    {"SIGTERM at the closing wait", raiseTerminate, 0, 1},
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class DummyWindowEnding : public DummyWindow, public ::testing::WithParamInterface<Ending> {};

TEST_P(DummyWindowEnding, EndsWithItsStatus) {
    // each program from its start, SDL's video not yet up (under a cross build's emulator,
    // which cannot start the test program again, a fork of this one, whose SDL is not up yet)
#ifdef SPHERE_CROSS_EMULATED
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    const Ending& ending = GetParam();
    EXPECT_EXIT(
        {
            rowsFinished = 0;
            pressRow = ending.pressRow;
            press = ending.event;
            if (ending.pressRow > 0) keyTestHook = countRowsAndPress;
            if (ending.pressRow == 0) keyWaitHook = pressOnce;
            std::exit(runProgram(profile));
        },
        ::testing::ExitedWithCode(ending.status), "")
        << ending.name;
}

INSTANTIATE_TEST_SUITE_P(Endings, DummyWindowEnding, ::testing::ValuesIn(endings));

}  // namespace
}  // namespace sphere
