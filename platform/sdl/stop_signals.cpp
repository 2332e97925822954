#include "platform/sdl/stop_signals.h"

#include <csignal>

#include <unistd.h>

#include "platform/posix/process_status.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/posix/standard_output.h"

namespace sphere::sdl {

namespace {

volatile std::sig_atomic_t signalled = 0;
volatile std::sig_atomic_t insideCalls = 0;  // nested stretches of window system calls

// The held output is not being changed while the program is inside the window system.
[[noreturn]] void endNow() {
    posix::flushStandardOutput();
    ::_exit(posix::closedStatus);
}

extern "C" void onStopSignal(int) {
    signalled = 1;
    if (insideCalls > 0) endNow();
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
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
    if (signalled != 0) endNow();  // one that came just before
}

InsideWindowSystem::~InsideWindowSystem() { insideCalls = insideCalls - 1; }

}  // namespace sphere::sdl
