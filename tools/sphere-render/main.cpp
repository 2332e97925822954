// sphere-render: runs sphere640 or sphere320 with the headless backend and saves the screen
// the program leaves.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/program.h"
#include "options.h"
#include "picture_files.h"
#include "platform/headless/headless.h"
#if defined(_WIN32)
#include "platform/windows/arguments.h"
#include "windows/output_files.h"
#else
#include "output_files.h"
#include "platform/posix/standard_descriptors.h"
#endif

namespace {

using namespace sphere;

constexpr int usageStatus = 2;

render::Options options;
render::OutputFile pngFile;
render::OutputFile indicesFile;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "sphere-render: %s\n", message.c_str());
    pngFile.discard();
    indicesFile.discard();
    std::exit(usageStatus);
}

void saveScreen(std::uint8_t) {
    const vga::Adapter& screen = headless::keptScreen();
    if (!options.pngPath.empty()) {
        const std::vector<std::uint8_t> png = render::encodePng(screen);
        if (png.empty()) fail("cannot encode the screen as PNG");
        if (std::string error = pngFile.commit(png); !error.empty()) fail(error);
    }
    if (!options.indicesPath.empty()) {
        if (std::string error = indicesFile.commit(render::indexBytes(screen)); !error.empty()) {
            fail(error);
        }
    }
}

// Every check that can be made before the drawing is made before it.
void openOutputs() {
    const bool png = !options.pngPath.empty();
    const bool indices = !options.indicesPath.empty();
    if (png) {
        if (std::string error = pngFile.resolve(options.pngPath); !error.empty()) fail(error);
    }
    if (indices) {
        std::string error = indicesFile.resolve(options.indicesPath);
        if (!error.empty()) fail(error);
    }
    if (png && indices && pngFile.isSameFileAs(indicesFile)) {
        fail("--png '" + options.pngPath + "' and --indices '" + options.indicesPath +
             "' name the same file");
    }
    if (png) {
        if (std::string error = pngFile.open(); !error.empty()) fail(error);
    }
    if (indices) {
        if (std::string error = indicesFile.open(); !error.empty()) fail(error);
    }
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if defined(_WIN32)
    const std::vector<std::string> arguments = windows::commandLineArguments();
#else
    posix::openStandardDescriptors();  // before any file takes the number of a closed one
    const std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
    if (std::string error = render::parseOptions(arguments, options); !error.empty()) {
        std::fprintf(stderr, "sphere-render: %s\nTry 'sphere-render --help'.\n", error.c_str());
        return usageStatus;
    }
    if (options.help) {
        std::fputs(render::usageText, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(render::versionText, stdout);
        return 0;
    }

#if !defined(_WIN32)
    // a reader that left or a file size limit is a failed write, reported like any other
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    openOutputs();

    headless::setKeyScript(std::move(options.keys));
    headless::setEndHook(saveScreen);
    const std::int16_t status = runProgram(*options.profile);
    headless::endProcess(static_cast<std::uint8_t>(status));
}
