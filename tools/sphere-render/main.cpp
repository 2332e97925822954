// sphere-render: runs sphere640 or sphere320 with the headless backend and saves the screen
// the program leaves.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/program.h"
#include "options.h"
#include "picture_files.h"
#include "platform/headless/headless.h"
#include "platform/output_file.h"
#include "platform/quoted_name.h"
#include "platform/standard_output.h"
#if defined(_WIN32)
#include "platform/windows/arguments.h"
#include "platform/windows/standard_error.h"
#else
#include <unistd.h>

#include "platform/posix/standard_descriptors.h"
#endif

namespace {

using namespace sphere;

constexpr int usageStatus = 2;

render::Options options;
// the PNG's and the indices', made in main once an allocation that fails is reported
std::optional<std::array<files::OutputFile, 2>> outputs;

// A message on standard error, in the user's language whatever the console's code page. On
// POSIX it allocates nothing, so that it can say the memory ran out.
void writeError(std::string_view first, std::string_view second = {}, std::string_view third = {}) {
#if defined(_WIN32)
    windows::writeStandardError(std::string(first) + std::string(second) + std::string(third));
#else
    std::fprintf(stderr, "%.*s%.*s%.*s", static_cast<int>(first.size()), first.data(),
                 static_cast<int>(second.size()), second.data(), static_cast<int>(third.size()),
                 third.data());
#endif
}

[[noreturn]] void fail(std::string_view message) {
    // the message starts a line of its own where it follows the program's text on a terminal
#if defined(_WIN32)
    const bool afterText = standard_output::terminalLineOpen() && windows::standardErrorIsConsole();
#else
    const bool afterText = standard_output::terminalLineOpen() && isatty(STDERR_FILENO) == 1;
#endif
    writeError(afterText ? "\nsphere-render: " : "sphere-render: ", message, "\n");
    if (outputs) {
        for (files::OutputFile& output : *outputs) output.discard();
    }
    std::exit(usageStatus);
}

// Both files are written before either is put in place: a failure on the way leaves both old.
void saveScreen(std::uint8_t) {
    const vga::Adapter& screen = headless::keptScreen();
    std::vector<std::uint8_t> png;
    if (!options.pngPath.empty()) {
        png = render::encodePng(screen);
        if (png.empty()) fail("cannot encode the screen as PNG");
        if (std::string error = (*outputs)[0].write(png); !error.empty()) fail(error);
    }
    if (!options.indicesPath.empty()) {
        if (std::string error = (*outputs)[1].write(render::indexBytes(screen)); !error.empty()) {
            fail(error);
        }
    }
    if (std::string error = files::OutputFile::putInPlace(*outputs); !error.empty()) fail(error);
}

// Every check that can be made before the drawing is made before it.
void checkOutputs() {
    const std::array<const std::string*, 2> paths = {&options.pngPath, &options.indicesPath};
    for (std::size_t i = 0; i < outputs->size(); ++i) {
        if (paths[i]->empty()) continue;
        if (std::string error = (*outputs)[i].check(*paths[i]); !error.empty()) fail(error);
    }
    if (!paths[0]->empty() && !paths[1]->empty() && (*outputs)[0].isSameFileAs((*outputs)[1])) {
        fail("--png " + quotedName(options.pngPath) + " and --indices " +
             quotedName(options.indicesPath) + " name the same file");
    }
#if !defined(_WIN32)
    for (std::size_t i = 0; i < outputs->size(); ++i) {
        if (paths[i]->empty()) continue;
        if (std::string error = (*outputs)[i].openInPlace(); !error.empty()) fail(error);
    }
#endif
}

// Out of memory: a message and status 2, as for a file that cannot be written, from inside the
// allocation that failed (no exception may pass through libpng's C frames).
void outOfMemory() {
    static bool reported = false;  // where even the message cannot be made
    if (reported) std::_Exit(usageStatus);
    reported = true;
    fail("out of memory");
}

#if defined(__ELF__)
// Shared libraries allocate as they are loaded, before main: Highway's, linked where its checks
// are on, measures its timer into a vector. Without the handler that allocation throws from a
// library's initialiser, which only ends in std::terminate, so the handler is set first of all:
// from the program's preinit array, which runs before every library's initialisers (setting it
// needs none of them).
void setOutOfMemoryHandler(int, char**, char**) { std::set_new_handler(outOfMemory); }
using PreinitFunction = void (*)(int, char**, char**);
[[gnu::used,
  gnu::section(".preinit_array")]] const PreinitFunction setHandlerFirst = setOutOfMemoryHandler;
#endif

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if !defined(__ELF__)
    std::set_new_handler(outOfMemory);  // where there is no preinit array to set it first
#endif
#if defined(_WIN32)
    const std::vector<std::string> arguments = windows::commandLineArguments();
#else
    posix::openStandardDescriptors();  // before any file takes the number of a closed one
    const std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
    if (std::string error = render::parseOptions(arguments, options); !error.empty()) {
        writeError("sphere-render: ", error, "\nTry 'sphere-render --help'.\n");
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
    posix::treatClosedPipesAsFailedWrites();
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    outputs.emplace();
    checkOutputs();

    headless::setKeyScript(std::move(options.keys));
    headless::setEndHook(saveScreen);
    const std::int16_t status = runProgram(*options.profile);
    headless::endProcess(static_cast<std::uint8_t>(status));
}
