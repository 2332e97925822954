#pragma once
// Named temporary files, for folders whose file system cannot make unnamed ones: each is
// removed when a signal ends the process, whichever signal that is.
#include <string>

#include <signal.h>

namespace sphere::render {

// Every signal set to a handler while a change of the temporaries is under way waits until it
// is done, so no signal sees a temporary made and not yet recorded, or renamed and still
// recorded.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved;
};

// Creates a private (0600) file of a new short name in folder and records it for removal;
// returns its descriptor, or -1 with errno set. Call with SignalsHeld.
int createNamedTemporary(int folder, std::string& name);

// Stops removing name in folder on signals (it was renamed or removed). Call with SignalsHeld.
void forgetNamedTemporary(int folder, const std::string& name);

// A short name of its own in folder for a file about to be linked in and renamed over the
// target: random, so it collides with nothing there.
std::string temporaryName();

}  // namespace sphere::render
