#include "named_temporaries.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace sphere::render {

namespace {

// What the handler removes: fixed storage, since a handler must not allocate. Changed only
// with every signal held, so the handler never sees a half-written slot.
struct Temporary {
    bool used = false;
    int folder = -1;
    std::array<char, 32> name{};
};
std::array<Temporary, 4> temporaries;
bool handlersInstalled = false;

extern "C" void removeTemporariesAndDie(int signalNumber) {
    for (const Temporary& temporary : temporaries) {
        if (temporary.used) ::unlinkat(temporary.folder, temporary.name.data(), 0);
    }
    ::signal(signalNumber, SIG_DFL);
    sigset_t just;
    ::sigemptyset(&just);
    ::sigaddset(&just, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signalNumber);
}

// Every signal a process can catch whose default is to end it; SIGPIPE and SIGXFSZ are
// ignored by the tool, and a signal that was already ignored when it started stays so.
void installHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    const std::array<int, 20> ending = {
        SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
        SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS};
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    ::sigfillset(&action.sa_mask);
    auto install = [&action](int signalNumber) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(signalNumber, &action, nullptr);
        }
    };
    for (int signalNumber : ending) install(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        install(signalNumber);
    }
}

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &saved);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved, nullptr); }

std::string temporaryName() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<unsigned char, 10> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        // no random source: the process id and a counter are still unique on this machine
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (std::size_t i = 0; i < random.size(); ++i) {
            random[i] = static_cast<unsigned char>(seed >> (3 * i));
        }
    }
    std::string name = ".sphere-render-";
    for (unsigned char byte : random) name += letters[byte % (sizeof letters - 1)];
    return name;
}

int createNamedTemporary(int folder, std::string& name) {
    installHandlers();
    for (Temporary& temporary : temporaries) {
        if (temporary.used) continue;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = temporaryName();
            const int descriptor = ::openat(folder, name.c_str(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor < 0 && errno == EEXIST) continue;
            if (descriptor >= 0) {
                temporary.folder = folder;
                std::memcpy(temporary.name.data(), name.c_str(), name.size() + 1);
                temporary.used = true;
            }
            return descriptor;
        }
        return -1;
    }
    errno = EMFILE;
    return -1;
}

void forgetNamedTemporary(int folder, const std::string& name) {
    for (Temporary& temporary : temporaries) {
        if (temporary.used && temporary.folder == folder && name == temporary.name.data()) {
            temporary.used = false;
        }
    }
}

}  // namespace sphere::render
