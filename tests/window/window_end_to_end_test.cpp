// sphere640 and sphere320 as a user runs them: on an X server (Xvfb), with key presses sent
// through the server (xdotool), the window compared pixel for pixel with sphere-render's
// picture. Every step has a timeout.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process.h"
#include "support/render_command.h"
#include "weston_session.h"
#include "x_session.h"

namespace sphere {
namespace {

using testing::RunningProgram;
using testing::Seconds;
using testing::TemporaryDirectory;
using testing::VirtualDisplay;
using testing::WestonDisplay;
using Image = VirtualDisplay::Image;

const Seconds toolTimeout{20};
const Seconds pictureTimeout{60};  // a sanitizer build draws slowly
const Seconds exitTimeout{30};

std::string programPath(const std::string& name) {
    return name == "sphere640" ? SPHERE640_PATH : SPHERE320_PATH;
}

// sphere-render's picture, with a key pressed at rows:code if given.
Image headlessPicture(const std::string& program, const TemporaryDirectory& directory,
                      const std::string& key = "") {
    const std::string path = directory.path(program + key + ".png");
    std::vector<std::string> command = testing::renderCommand();
    command.insert(command.end(), {program, "--png", path});
    if (!key.empty()) command.insert(command.end(), {"--key", key});
    const testing::ProcessResult run = testing::runProcess(command);
    Image picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (run.exitStatus != 0 || !png_image_begin_read_from_file(&image, path.c_str())) {
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) picture = {};
    return picture;
}

// Pixels of the window that differ from the picture drawn at a whole scale, centred in black
// borders.
long differingPixels(const Image& window, const Image& picture, int scale) {
    const int left = (window.width - picture.width * scale) / 2;
    const int top = (window.height - picture.height * scale) / 2;
    long differing = 0;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const std::uint8_t* seen =
                &window.rgb[(static_cast<std::size_t>(y) * window.width + x) * 3];
            static constexpr std::uint8_t black[3] = {0, 0, 0};
            const std::uint8_t* expected = black;
            const int column = x - left, row = y - top;
            if (column >= 0 && row >= 0 && column < picture.width * scale &&
                row < picture.height * scale) {
                expected = &picture.rgb[(static_cast<std::size_t>(row / scale) * picture.width +
                                         column / scale) *
                                        3];
            }
            differing += !std::equal(seen, seen + 3, expected);
        }
    }
    return differing;
}

// Waits for the window to show the picture at a whole scale in a window of the given size.
::testing::AssertionResult windowShows(const VirtualDisplay& display, unsigned long window,
                                       const Image& picture, int expectedWidth, int expectedHeight,
                                       int scale) {
    const auto deadline = std::chrono::steady_clock::now() + pictureTimeout;
    long differing = -1;
    Image seen;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = display.capture(window);
        if (seen.width == expectedWidth && seen.height == expectedHeight) {
            differing = differingPixels(seen, picture, scale);
            if (differing == 0) return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure()
           << "window " << seen.width << "x" << seen.height << ", expected " << expectedWidth << "x"
           << expectedHeight << " at scale " << scale << "; " << differing << " pixels differ";
}

// The program's window on the display, once it is visible; 0 if none appears. Found by the
// program's process, as its title changes once the picture is finished.
unsigned long findWindow(const VirtualDisplay& display, const RunningProgram& program) {
    const testing::ProcessResult search = display.run(
        {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(program.id())},
        toolTimeout);
    return search.exitStatus == 0 ? std::stoul(search.standardOutput) : 0;
}

// Gives the window the keyboard, waiting until it has it: a key sent before is lost. Whether
// that succeeded.
bool giveFocus(const VirtualDisplay& display, unsigned long window) {
    return display.run({"xdotool", "windowfocus", "--sync", std::to_string(window)}, toolTimeout)
               .exitStatus == 0;
}

// The window's title, as a window manager shows it (xdotool reads _NET_WM_NAME first).
std::string windowTitle(const VirtualDisplay& display, unsigned long window) {
    std::string title = display
                            .run({"xdotool", "getwindowname", std::to_string(window)}, toolTimeout)
                            .standardOutput;
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

// What the title says at the closing wait: the picture is finished.
std::string finishedTitle(const std::string& program) { return program + " — press a key"; }

// Waits for the window's title to become title; the title last seen otherwise.
::testing::AssertionResult titleBecomes(const VirtualDisplay& display, unsigned long window,
                                        const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + pictureTimeout;
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = windowTitle(display, window);
        if (seen == title) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure()
           << "the title is \"" << seen << "\", not \"" << title << "\"";
}

enum class Action { Key, Close, Terminate, ResizeThenEscape };

struct WindowRun {
    const char* program;
    int screenWidth, screenHeight;
    int scale;  // the largest whole scale at which the picture fits the screen
    Action action;
    const char* key;  // xdotool's name of the key pressed at the closing wait
    int status;
    int resizedWidth = 0, resizedHeight = 0, resizedScale = 0;  // ResizeThenEscape
    // the X screen's colour depth, and whether the program starts with standard output closed
    int depth = 24;
    bool outputClosed = false;
};

void PrintTo(const WindowRun& run, std::ostream* out) {
    *out << run.program << " on " << run.screenWidth << "x" << run.screenHeight << "x" << run.depth
         << (run.outputClosed ? " with standard output closed" : "") << ", "
         << (run.action == Action::Close              ? "close button"
             : run.action == Action::Terminate        ? "SIGTERM"
             : run.action == Action::ResizeThenEscape ? "resized, then Escape"
                                                      : run.key);
}

const WindowRun runs[] = {
    {"sphere640", 800, 600, 1, Action::Key, "Escape", 1},
    {"sphere640", 1400, 1000, 2, Action::Key, "a", 0},
    {"sphere640", 800, 600, 1, Action::Key, "alt+bracketright", 0},  // 0, 27: not Escape
    {"sphere640", 1400, 1000, 2, Action::Close, "", 1},
    {"sphere320", 400, 300, 1, Action::Key, "Up", 0},
    {"sphere320", 800, 600, 2, Action::Key, "ctrl+c", 0},
    {"sphere320", 400, 300, 1, Action::Terminate, "", 1},
    {"sphere640", 1400, 1000, 2, Action::ResizeThenEscape, "Escape", 1, 1000, 700, 1},
    // a 30-bit screen, for which SDL has no window surface: the renderer converts
    {"sphere640", 800, 600, 1, Action::Key, "a", 0, 0, 0, 0, 30},
    {"sphere320", 1400, 1000, 4, Action::ResizeThenEscape, "Escape", 1, 900, 500, 2, 30},
    // the first descriptor the program opens would otherwise be the closed standard output
    {"sphere640", 800, 600, 1, Action::Key, "Escape", 1, 0, 0, 0, 24, true},
    {"sphere640", 800, 600, 1, Action::Terminate, "", 1, 0, 0, 0, 24, true},
};

class WindowEndToEnd : public ::testing::TestWithParam<WindowRun> {};

TEST_P(WindowEndToEnd, ShowsTheHeadlessPictureAndEndsWithItsStatus) {
    const WindowRun& run = GetParam();
    TemporaryDirectory directory;
    const Image picture = headlessPicture(run.program, directory);
    ASSERT_GT(picture.width, 0) << "sphere-render gave no picture";

    VirtualDisplay display(run.screenWidth, run.screenHeight, run.depth);
    std::vector<std::string> environment = {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY",
                                            "SPHERE_PACE=0"};
    // At 30 bits the picture goes through Mesa's software OpenGL, unloaded again as SDL ends:
    // what it keeps until then, LeakSanitizer can no longer place in any library.
    if (run.depth == 30) environment.push_back("LSAN_OPTIONS=detect_leaks=0");
    RunningProgram program(programPath(run.program), environment,
                           run.outputClosed ? "" : directory.path("output"),
                           directory.path("error"));

    // what the program said, where it ended before or while it showed the picture
    const auto programError = [&] { return testing::readFile(directory.path("error")); };
    const unsigned long window = findWindow(display, program);
    ASSERT_NE(window, 0u) << "no window\n" << programError();
    ASSERT_TRUE(giveFocus(display, window));

    const auto showsPicture = [&](int expectedWidth, int expectedHeight, int scale) {
        return windowShows(display, window, picture, expectedWidth, expectedHeight, scale);
    };
    ASSERT_TRUE(showsPicture(picture.width * run.scale, picture.height * run.scale, run.scale))
        << programError();
    EXPECT_TRUE(titleBecomes(display, window, finishedTitle(run.program)));

    switch (run.action) {
        case Action::Key:
            break;
        case Action::Close:
            display.askToClose(window);
            break;
        case Action::Terminate:
            program.signal(SIGTERM);
            break;
        case Action::ResizeThenEscape: {
            // letterboxed: the whole scale that fits, the picture centred in black
            ASSERT_EQ(
                display
                    .run({"xdotool", "windowsize", std::to_string(window),
                          std::to_string(run.resizedWidth), std::to_string(run.resizedHeight)},
                         toolTimeout)
                    .exitStatus,
                0);
            EXPECT_TRUE(showsPicture(run.resizedWidth, run.resizedHeight, run.resizedScale))
                << programError();
            break;
        }
    }
    if (run.action == Action::Key || run.action == Action::ResizeThenEscape) {
        ASSERT_EQ(display.run({"xdotool", "key", run.key}, toolTimeout).exitStatus, 0);
    }

    EXPECT_EQ(program.waitForExit(exitTimeout), run.status)
        << testing::readFile(directory.path("error"));
    if (!run.outputClosed) {
        EXPECT_EQ(testing::readFile(directory.path("output")),
                  std::string(run.program) == "sphere640" ? "refrac = 1962" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, WindowEndToEnd, ::testing::ValuesIn(runs));

// The X server failing under a running program: it stops answering (SIGSTOP) or goes away. A
// signal ends the program at once, whatever call to the server it is waiting in, with its held
// output written; a server that goes away, the program says so and ends with status 2.
enum class Fault {
    StoppedBeforeStart,     // the connection is accepted, and never answered
    StoppedAtClosingWait,   // after the picture is shown
    KilledAsDrawingStarts,  // the server ends
    KilledAtClosingWait,    // the server ends
    ClientKilled,           // xkill: the server breaks the program's connection
    WindowDestroyed,        // by another client
};

struct FaultRun {
    const char* name;
    Fault fault;
    int signal;  // sent after the fault, or 0
    int status;
    const char* message;  // on standard error, after "sphere640: "; nullptr: none
};

void PrintTo(const FaultRun& run, std::ostream* out) { *out << run.name; }

const FaultRun faultRuns[] = {
    {"stopped before the start, SIGTERM", Fault::StoppedBeforeStart, SIGTERM, 1, nullptr},
    {"stopped before the start, SIGINT", Fault::StoppedBeforeStart, SIGINT, 1, nullptr},
    {"stopped at the closing wait, SIGTERM", Fault::StoppedAtClosingWait, SIGTERM, 1, nullptr},
    {"killed as the drawing starts", Fault::KilledAsDrawingStarts, 0, 2, ""},
    {"killed at the closing wait", Fault::KilledAtClosingWait, 0, 2, "the display was lost"},
    {"its client killed", Fault::ClientKilled, 0, 2, "the display was lost"},
    {"the window destroyed", Fault::WindowDestroyed, 0, 2, "the window was lost"},
};

// SIGINT and SIGTERM end the program within this, however the display fails.
const Seconds signalTimeout{2};

class DisplayFault : public ::testing::TestWithParam<FaultRun> {};

TEST_P(DisplayFault, EndsTheProgramWithItsOutputAndAStatus) {
    const FaultRun& run = GetParam();
    TemporaryDirectory directory;
    const Image picture = headlessPicture("sphere640", directory);
    ASSERT_GT(picture.width, 0) << "sphere-render gave no picture";
    // Killed before the program connects, the server frees its display number, which another
    // test's server may take before it is held: the program would show its window there, and
    // the run says nothing. It is made again, on a new server.
    constexpr int attemptsAtMost = 5;
    std::optional<VirtualDisplay> display;
    std::optional<RunningProgram> program;
    for (int attempt = 1; !program; ++attempt) {
        display.emplace(800, 600);
        if (run.fault == Fault::StoppedBeforeStart) display->stopServer();
        program.emplace(SPHERE640_PATH,
                        std::vector<std::string>{"DISPLAY=" + display->name(), "WAYLAND_DISPLAY",
                                                 "SPHERE_PACE=0"},
                        directory.path("output"), directory.path("error"));
        if (run.fault == Fault::KilledAsDrawingStarts) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!display->killServer() && attempt < attemptsAtMost) program.reset();
        }
    }

    switch (run.fault) {
        case Fault::StoppedBeforeStart:
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            break;
        case Fault::KilledAsDrawingStarts:
            break;
        default: {
            const unsigned long window = findWindow(*display, *program);
            ASSERT_NE(window, 0u) << "no window";
            ASSERT_TRUE(windowShows(*display, window, picture, 640, 480, 1));
            if (run.fault == Fault::StoppedAtClosingWait) display->stopServer();
            if (run.fault == Fault::KilledAtClosingWait) display->killServer();
            if (run.fault == Fault::WindowDestroyed) display->destroy(window);
            if (run.fault == Fault::ClientKilled) {
                ASSERT_EQ(
                    display->run({"xdotool", "windowkill", std::to_string(window)}, toolTimeout)
                        .exitStatus,
                    0);
            }
            break;
        }
    }
    if (run.signal != 0) {
        program->signal(run.signal);
        EXPECT_EQ(program->waitForExit(signalTimeout), run.status) << "not ended at once";
    } else {
        EXPECT_EQ(program->waitForExit(exitTimeout), run.status);
    }
    const std::string error = testing::readFile(directory.path("error"));
    if (run.message == nullptr) {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_EQ(error.rfind(std::string("sphere640: ") + run.message, 0), 0u) << error;
    }
    // A server stopped before the start holds the program in its first mode set, before its
    // text; one killed as the drawing starts may end it there too.
    const std::string output = testing::readFile(directory.path("output"));
    if (run.fault == Fault::StoppedBeforeStart) {
        EXPECT_EQ(output, "");
    } else if (run.fault == Fault::KilledAsDrawingStarts) {
        EXPECT_TRUE(output.empty() || output == "refrac = 1962") << output;
    } else {
        EXPECT_EQ(output, "refrac = 1962");
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DisplayFault, ::testing::ValuesIn(faultRuns));

// Under a window manager (openbox), as on a desktop, another program destroys the window (as
// `xdotool windowclose` does) while the picture is drawn or at the closing wait: the program
// says so and ends with status 2 at once, every time. SDL's own teardown would wait for ever
// for the gone window to be unmapped.
enum class Moment { Drawing, ClosingWait };

void PrintTo(Moment moment, std::ostream* out) {
    *out << (moment == Moment::Drawing ? "while drawing" : "at the closing wait");
}

class WindowDestroyedUnderAWindowManager : public ::testing::TestWithParam<Moment> {};

TEST_P(WindowDestroyedUnderAWindowManager, EndsTheProgramWithStatus2AndAMessage) {
    const bool drawing = GetParam() == Moment::Drawing;
    TemporaryDirectory directory;
    VirtualDisplay display(1024, 768);
    display.startWindowManager();
    // the largest whole scale in 1024 × 768 less a title bar: 1 for sphere640, 3 for sphere320
    const Image pictures[2] = {headlessPicture("sphere640", directory),
                               headlessPicture("sphere320", directory)};
    const int scales[2] = {1, 3};
    constexpr int runs = 10;
    for (int run = 0; run < runs; ++run) {
        const int which = run % 2;
        const std::string name = which == 0 ? "sphere640" : "sphere320";
        const Image& picture = pictures[which];
        ASSERT_GT(picture.width, 0) << "sphere-render gave no picture";
        // slow enough that the drawing is far from done when the window is destroyed
        RunningProgram program(programPath(name),
                               {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY",
                                drawing ? "SPHERE_PACE=20" : "SPHERE_PACE=0"},
                               directory.path("output"), directory.path("error"));
        const unsigned long window = findWindow(display, program);
        ASSERT_NE(window, 0u) << "run " << run << ": no window";
        if (drawing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + 40 * run));
            const Image seen = display.capture(window);
            ASSERT_EQ(seen.width, picture.width * scales[which]) << "run " << run;
            ASSERT_GT(differingPixels(seen, picture, scales[which]), 0)
                << "run " << run << ": the drawing was done";
        } else {
            ASSERT_TRUE(windowShows(display, window, picture, picture.width * scales[which],
                                    picture.height * scales[which], scales[which]))
                << "run " << run;
            ASSERT_TRUE(titleBecomes(display, window, finishedTitle(name))) << "run " << run;
        }
        display.destroy(window);
        EXPECT_EQ(program.waitForExit(signalTimeout), 2) << "run " << run << ": not ended at once";
        const std::string error = testing::readFile(directory.path("error"));
        EXPECT_EQ(error.rfind(name + ": the window was lost (", 0), 0u) << "run " << run << error;
        EXPECT_EQ(testing::readFile(directory.path("output")),
                  name == "sphere640" ? "refrac = 1962" : "")
            << "run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, WindowDestroyedUnderAWindowManager,
                         ::testing::Values(Moment::Drawing, Moment::ClosingWait),
                         [](const ::testing::TestParamInfo<Moment>& info) {
                             return info.param == Moment::Drawing ? "WhileDrawing"
                                                                  : "AtTheClosingWait";
                         });

// At the machine's own pace, as a user first sees the programs: the picture builds up from the
// top, and a key or Ctrl-C during the drawing is within reach.
class PacedWindow : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        picture = headlessPicture(GetParam(), directory);
        ASSERT_GT(picture.width, 0) << "sphere-render gave no picture";
        // a screen on which the picture shows at scale 1
        if (GetParam() == std::string("sphere640")) {
            display.emplace(800, 600);
        } else {
            display.emplace(400, 300);
        }
        program.emplace(programPath(GetParam()),
                        std::vector<std::string>{"DISPLAY=" + display->name(), "WAYLAND_DISPLAY",
                                                 "SPHERE_PACE"},
                        directory.path("output"), directory.path("error"));
        window = findWindow(*display, *program);
        ASSERT_NE(window, 0u) << "no window";
        ASSERT_TRUE(giveFocus(*display, window));
    }

    // The rows from the top that the window shows drawn: those before the first row that is
    // black in the window and not in the picture.
    int rowsShown(const Image& seen) const {
        for (int row = 0; row < picture.height; ++row) {
            const auto* shownRow = &seen.rgb[static_cast<std::size_t>(row) * seen.width * 3];
            const auto* pictureRow =
                &picture.rgb[static_cast<std::size_t>(row) * picture.width * 3];
            const bool black = std::all_of(shownRow, shownRow + seen.width * 3,
                                           [](std::uint8_t value) { return value == 0; });
            if (black && !std::equal(pictureRow, pictureRow + picture.width * 3, shownRow)) {
                return row;
            }
        }
        return picture.height;
    }

    TemporaryDirectory directory;
    std::optional<VirtualDisplay> display;
    Image picture;
    std::optional<RunningProgram> program;
    unsigned long window = 0;
};

// Titled with the program's name while it draws; at the closing wait the title says that the
// picture is finished.
TEST_P(PacedWindow, BuildsUpFromTheTopToTheHeadlessPicture) {
    const std::string drawingTitle = windowTitle(*display, window);
    const Image early = display->capture(window);
    ASSERT_EQ(early.width, picture.width);
    EXPECT_GT(differingPixels(early, picture, 1), 0) << "the whole picture at once";
    EXPECT_LT(rowsShown(early), picture.height);
    EXPECT_EQ(drawingTitle, GetParam());
    EXPECT_TRUE(windowShows(*display, window, picture, picture.width, picture.height, 1));
    EXPECT_TRUE(titleBecomes(*display, window, finishedTitle(GetParam())));
    ASSERT_EQ(display->run({"xdotool", "key", "Escape"}, toolTimeout).exitStatus, 0);
    EXPECT_EQ(program->waitForExit(exitTimeout), 1);
}

// The window closes as soon as the key ends the program: the last capture, taken just before
// the key or after it, shows the rows drawn up to then.
TEST_P(PacedWindow, AKeyWhileDrawingStopsAfterTheRowInProgress) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Image last = display->capture(window);
    ASSERT_EQ(display->run({"xdotool", "key", "a"}, toolTimeout).exitStatus, 0);
    for (Image seen = display->capture(window); !seen.rgb.empty();
         seen = display->capture(window)) {
        last = seen;
    }
    EXPECT_EQ(program->waitForExit(exitTimeout), 0);
    ASSERT_EQ(last.width, picture.width);
    const int rows = rowsShown(last);
    ASSERT_GT(rows, 0);
    ASSERT_LT(rows, picture.height) << "the key did not stop the drawing";
    // sphere-render's key after rows - 1 rows stops the drawing after the row that followed
    const Image stopped = headlessPicture(GetParam(), directory, std::to_string(rows - 1) + ":97");
    EXPECT_EQ(differingPixels(last, stopped, 1), 0) << rows << " rows";
}

TEST_P(PacedWindow, CtrlCWhileDrawingIsABreak) {
    ASSERT_EQ(display->run({"xdotool", "key", "ctrl+c"}, toolTimeout).exitStatus, 0);
    EXPECT_EQ(program->waitForExit(exitTimeout), 130);
    display->run({"xdotool", "keyup", "ctrl+c"}, toolTimeout);
}

INSTANTIATE_TEST_SUITE_P(Programs, PacedWindow, ::testing::Values("sphere640", "sphere320"));

// SIGINT and SIGTERM from the program's first instruction on: started with both blocked, the
// signal sent at once or within the first milliseconds, before its handler exists, waits until
// the handler is set and ends the program with status 1, never by the signal.
TEST(WindowEndToEnd, AnEarlySignalEndsTheProgramWithStatus1) {
    TemporaryDirectory directory;
    VirtualDisplay display(800, 600);
    constexpr int runs = 200;
    for (int run = 0; run < runs; ++run) {
        RunningProgram program(run % 4 < 2 ? SPHERE640_PATH : SPHERE320_PATH,
                               {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY"},
                               directory.path("output"), directory.path("error"),
                               {.stopSignalsBlocked = true});
        std::this_thread::sleep_for(std::chrono::microseconds(run * 8000 / runs));
        program.signal(run % 2 == 0 ? SIGINT : SIGTERM);
        ASSERT_EQ(program.waitForExit(exitTimeout), 1)
            << "run " << run << ": " << testing::readFile(directory.path("error"));
    }
}

// Started with SIGINT ignored (under nohup, as a script's background job), the program keeps it
// ignored, as POSIX programs do: after a SIGINT a key still ends it, with the key's status.
TEST(WindowEndToEnd, AnInheritedIgnoreOfSigintIsKept) {
    TemporaryDirectory directory;
    VirtualDisplay display(800, 600);
    RunningProgram program(
        SPHERE640_PATH, {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY", "SPHERE_PACE=0"},
        directory.path("output"), directory.path("error"), {.interruptIgnored = true});
    const unsigned long window = findWindow(display, program);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(giveFocus(display, window));
    program.signal(SIGINT);
    display.run({"xdotool", "key", "a"}, toolTimeout);
    EXPECT_EQ(program.waitForExit(exitTimeout), 0) << testing::readFile(directory.path("error"));
}

// A file size limit on standard output is a failed write, as a full disk is.
TEST(WindowEndToEnd, AFileSizeLimitOnTheOutputIsAFailedWrite) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime writes a file of its own as the program starts";
#endif
    TemporaryDirectory directory;
    VirtualDisplay display(800, 600);
    RunningProgram program(SPHERE640_PATH,
                           {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY", "SPHERE_PACE=0"},
                           directory.path("output"), directory.path("error"), {.noFileSize = true});
    const unsigned long window = findWindow(display, program);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(giveFocus(display, window));
    ASSERT_EQ(display.run({"xdotool", "key", "a"}, toolTimeout).exitStatus, 0);
    EXPECT_EQ(program.waitForExit(exitTimeout), 0);
    EXPECT_EQ(testing::readFile(directory.path("output")), "");
}

TEST(WindowEndToEnd, An8BitScreenIsRefusedWithAMessage) {
    TemporaryDirectory directory;
    VirtualDisplay display(800, 600, 8);  // colour-mapped: SDL has no window format for it
    RunningProgram program(SPHERE640_PATH, {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY"},
                           directory.path("output"), directory.path("error"));
    EXPECT_EQ(program.waitForExit(exitTimeout), 2);
    const std::string error = testing::readFile(directory.path("error"));
    EXPECT_EQ(error.rfind("sphere640: cannot show the picture in a window", 0), 0u) << error;
    EXPECT_EQ(testing::readFile(directory.path("output")), "refrac = 1962");
}

// What a program without a window says on standard error, and its status.
void expectNoWindow(const std::vector<std::string>& environment, const std::string& cause) {
    TemporaryDirectory directory;
    for (const char* name : {"sphere640", "sphere320"}) {
        std::vector<std::string> variables = environment;
        variables.push_back("XDG_RUNTIME_DIR=" + directory.path(""));
        RunningProgram program(programPath(name), variables, directory.path("output"),
                               directory.path("error"));
        EXPECT_EQ(program.waitForExit(exitTimeout), 2) << name;
        const std::string error = testing::readFile(directory.path("error"));
        EXPECT_NE(error.find(std::string(name) + ": cannot open a window: " + cause),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("sphere-render draws the picture"), std::string::npos) << error;
    }
}

TEST(WindowEndToEnd, WithoutADisplaySaysSoAndEndsWithStatus2) {
    expectNoWindow({"DISPLAY", "WAYLAND_DISPLAY"}, "no X11 or Wayland display");
}

// Standard error alone: nothing of a library's comes before the message.
TEST(WindowEndToEnd, WithoutADisplayTheMessageStandsAlone) {
    TemporaryDirectory directory;
    RunningProgram program(SPHERE320_PATH, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"},
                           directory.path("output"), directory.path("error"));
    EXPECT_EQ(program.waitForExit(exitTimeout), 2);
    EXPECT_EQ(testing::readFile(directory.path("error")),
              "sphere320: cannot open a window: no X11 or Wayland display to show it on "
              "(neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
              "sphere-render draws the picture to a PNG file without a display.\n");
}

// Both streams on one terminal: the message starts on a line of its own after the start line.
TEST(WindowEndToEnd, WithoutADisplayOnATerminalTheMessageStartsALine) {
    std::vector<std::string> command = testing::emulatorCommand();
    command.push_back(SPHERE640_PATH);
    const auto run = testing::runOnTerminal(command, [] {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("XDG_RUNTIME_DIR");
    });
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.standardOutput.rfind(
                  "refrac = 1962\r\nsphere640: cannot open a window: no X11 or Wayland", 0),
              0u)
        << run.standardOutput;
}

TEST(WindowEndToEnd, WithoutALoadableSdlSaysSoAndEndsWithStatus2) {
    TemporaryDirectory libraries;  // an empty file found first in place of SDL
    { std::ofstream{libraries.path("libSDL2-2.0.so.0")}; }
    expectNoWindow({"LD_LIBRARY_PATH=" + libraries.path(""), "DISPLAY", "WAYLAND_DISPLAY"},
                   "SDL 2 cannot be loaded");
}

// Under Wayland: weston's X11 backend on a private Xvfb, the program a Wayland client of it.

struct Placement {
    int x = -1, y = -1;  // the picture's top-left in the compositor's output; -1: not found
};

// Where the output shows the picture at scale, pixel for pixel; the first `rows` rows of it only
// where given.
Placement findPicture(const Image& output, const Image& picture, int scale, int rows = -1) {
    const int width = picture.width * scale;
    const int height = (rows < 0 ? picture.height : rows) * scale;
    const auto matches = [&](int left, int top) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* seen =
                    &output.rgb[(static_cast<std::size_t>(top + y) * output.width + left + x) * 3];
                const std::uint8_t* expected =
                    &picture.rgb[(static_cast<std::size_t>(y / scale) * picture.width + x / scale) *
                                 3];
                if (!std::equal(seen, seen + 3, expected)) return false;
            }
        }
        return true;
    };
    for (int top = 0; top + height <= output.height; ++top) {
        for (int left = 0; left + width <= output.width; ++left) {
            if (matches(left, top)) return {left, top};
        }
    }
    return {};
}

// Moves the compositor's pointer to x, y of its output. Weston's X11 backend moves its pointer
// by the X pointer's motion, from where it first saw it: the X pointer is first taken to the
// screen's far corner and back to its origin, which holds the compositor's pointer at the
// output's edges, so that both stand at the origin.
void pointAt(const WestonDisplay& weston, int x, int y) {
    for (const std::string place : {"0", "10000", "0"}) {
        weston.x().run({"xdotool", "mousemove", "--sync", place, place}, toolTimeout);
    }
    weston.x().run({"xdotool", "mousemove", "--window", std::to_string(weston.outputWindow()),
                    std::to_string(x), std::to_string(y)},
                   toolTimeout);
}

// Waits until the compositor's output shows the picture (or its first rows) at scale. The
// pointer, which the compositor draws into its output, is first moved onto its panel, where no
// window goes.
Placement waitForPicture(const WestonDisplay& weston, const Image& picture, int scale,
                         int rows = -1) {
    pointAt(weston, 600, 10);
    const auto deadline = std::chrono::steady_clock::now() + pictureTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const Image output = weston.x().capture(weston.outputWindow());
        if (!output.rgb.empty()) {
            const Placement found = findPicture(output, picture, scale, rows);
            if (found.x >= 0) return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// A key, sent again until the program ends. The window is first given the keyboard by a click
// on its picture at `at` (which the program takes no notice of), as a desktop shell activates a
// window it is clicked in: on a loaded machine the compositor may not yet have given the new
// window the keyboard, and a key sent before that is lost. A key after the program has ended
// reaches no one. seenLast, if given, is what the output showed just before the last key, the
// pointer out of the picture.
std::optional<int> pressUntilEnded(const WestonDisplay& weston, RunningProgram& program,
                                   const std::string& key, const Placement& at,
                                   Image* seenLast = nullptr) {
    const std::string output = std::to_string(weston.outputWindow());
    for (int press = 0; press < 20; ++press) {
        if (seenLast != nullptr) *seenLast = weston.x().capture(weston.outputWindow());
        weston.x().run({"xdotool", "windowfocus", "--sync", output}, toolTimeout);
        pointAt(weston, at.x + 8, at.y + 8);
        weston.x().run({"xdotool", "click", "1"}, toolTimeout);
        pointAt(weston, 600, 10);  // out of the picture again
        // through the server, as a keyboard sends it, to the window with the focus
        weston.x().run({"xdotool", "key", key}, toolTimeout);
        if (const std::optional<int> status = program.waitForExit(Seconds(1), false)) {
            return status;
        }
    }
    return program.waitForExit(Seconds(1));
}

enum class WaylandAction { Key, Close };

struct WaylandRun {
    const char* program;
    int outputWidth, outputHeight;
    int scale;  // the largest whole scale in the output less a title bar
    WaylandAction action;
    const char* key;
    int status;
};

void PrintTo(const WaylandRun& run, std::ostream* out) {
    *out << run.program << ", " << (run.action == WaylandAction::Close ? "close button" : run.key);
}

const WaylandRun waylandRuns[] = {
    {"sphere640", 1024, 768, 1, WaylandAction::Key, "Escape", 1},
    {"sphere640", 1024, 768, 1, WaylandAction::Key, "a", 0},
    {"sphere640", 1024, 768, 1, WaylandAction::Close, "", 1},
    {"sphere320", 800, 600, 2, WaylandAction::Key, "Escape", 1},
    {"sphere320", 800, 600, 2, WaylandAction::Close, "", 1},
};

class WaylandWindow : public ::testing::TestWithParam<WaylandRun> {};

// The exact picture, a key or the close button of the title bar that the decorations draw, and
// nothing on standard error.
TEST_P(WaylandWindow, ShowsTheHeadlessPictureAndEndsWithItsStatus) {
    const WaylandRun& run = GetParam();
    TemporaryDirectory directory;
    const Image picture = headlessPicture(run.program, directory);
    ASSERT_GT(picture.width, 0) << "sphere-render gave no picture";
    WestonDisplay weston(WestonDisplay::Backend::X11, run.outputWidth, run.outputHeight);
    std::vector<std::string> environment = weston.environment();
    environment.push_back("SPHERE_PACE=0");
    RunningProgram program(programPath(run.program), environment, directory.path("output"),
                           directory.path("error"));
    const Placement placed = waitForPicture(weston, picture, run.scale);
    ASSERT_GE(placed.x, 0) << "no picture at scale " << run.scale << "\n"
                           << testing::readFile(directory.path("error")) << weston.log();
    std::optional<int> status;
    if (run.action == WaylandAction::Key) {
        status = pressUntilEnded(weston, program, run.key, placed);
    } else {
        // the close button: the right end of the title bar above the picture
        const int x = placed.x + picture.width * run.scale - 16, y = placed.y - 12;
        for (int click = 0; click < 5 && !status; ++click) {
            pointAt(weston, x, y);
            weston.x().run({"xdotool", "click", "1"}, toolTimeout);
            status = program.waitForExit(Seconds(2), false);
        }
        if (!status) status = program.waitForExit(Seconds(1));
    }
    EXPECT_EQ(status, run.status);
    EXPECT_EQ(testing::readFile(directory.path("error")), "");
    EXPECT_EQ(testing::readFile(directory.path("output")),
              std::string(run.program) == "sphere640" ? "refrac = 1962" : "");
}

INSTANTIATE_TEST_SUITE_P(Runs, WaylandWindow, ::testing::ValuesIn(waylandRuns));

// A key while the picture builds up stops the drawing: status 0 before the picture is done.
TEST(WaylandWindow, AKeyWhileDrawingEndsTheProgram) {
    TemporaryDirectory directory;
    const Image picture = headlessPicture("sphere640", directory);
    ASSERT_GT(picture.width, 0) << "sphere-render gave no picture";
    WestonDisplay weston(WestonDisplay::Backend::X11, 1024, 768);
    std::vector<std::string> environment = weston.environment();
    environment.push_back("SPHERE_PACE=40");  // 12 s for the picture
    RunningProgram program(SPHERE640_PATH, environment, directory.path("output"),
                           directory.path("error"));
    const Placement placed = waitForPicture(weston, picture, 1, 8);
    ASSERT_GE(placed.x, 0) << weston.log();
    Image seenLast;
    EXPECT_EQ(pressUntilEnded(weston, program, "a", placed, &seenLast), 0);
    // just before the key that ended it, the drawing was under way
    EXPECT_GE(findPicture(seenLast, picture, 1, 8).x, 0);
    EXPECT_LT(findPicture(seenLast, picture, 1).x, 0) << "the picture was finished";
    EXPECT_EQ(testing::readFile(directory.path("error")), "");
}

// A compositor without a seat (weston's headless backend): no keyboard to end the program with,
// which says so and ends with status 2, never by a signal inside SDL.
TEST(WaylandWindow, ACompositorWithoutASeatIsRefusedWithAMessage) {
    TemporaryDirectory directory;
    WestonDisplay weston(WestonDisplay::Backend::Headless, 1024, 768);
    for (const char* name : {"sphere640", "sphere320"}) {
        RunningProgram program(programPath(name), weston.environment(), directory.path("output"),
                               directory.path("error"));
        EXPECT_EQ(program.waitForExit(exitTimeout), 2) << name;
        EXPECT_EQ(testing::readFile(directory.path("error")),
                  std::string(name) +
                      ": cannot open a window: the Wayland display has no keyboard (the "
                      "compositor offers no seat).\n"
                      "sphere-render draws the picture to a PNG file without a display.\n");
    }
}

}  // namespace
}  // namespace sphere
