#include "platform/sdl/stop_signals.h"

#include <csignal>
#include <initializer_list>

#include <unistd.h>

#include "platform/posix/standard_descriptors.h"
#include "platform/process_status.h"
#include "platform/standard_output.h"

namespace sphere::sdl {

namespace {

volatile std::sig_atomic_t signalled = 0;
volatile std::sig_atomic_t insideCalls = 0;  // nested stretches of window system calls

// The held output is not being changed while the program is inside the window system.
[[noreturn]] void exitInsideWindowSystem() {
    standard_output::flush();
    ::_exit(closedStatus);
}

extern "C" void onStopSignal(int) {
    signalled = 1;
    if (insideCalls > 0) exitInsideWindowSystem();
}

// Runs first of all the program's code: the executable's own initialisers come before those of
// the libraries it links, and before main.
void setUpProcess() {
    // descriptors 0–2 open before the X connection or anything else takes one of their numbers
    posix::openStandardDescriptors();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int stop : {SIGINT, SIGTERM}) {
        // one ignored by whoever started the program (nohup, a script's background job) stays
        // ignored, as in every POSIX program
        struct sigaction inherited {};
        if (sigaction(stop, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(stop, &action, nullptr);
    }
    // a file size limit on standard output is a failed write, as a full disk is
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const setUpFirst)() = setUpProcess;

}  // namespace

bool stopSignalled() { return signalled != 0; }

InsideWindowSystem::InsideWindowSystem() {
    insideCalls = insideCalls + 1;
    if (signalled != 0) exitInsideWindowSystem();  // one that came just before
}

InsideWindowSystem::~InsideWindowSystem() { insideCalls = insideCalls - 1; }

}  // namespace sphere::sdl
