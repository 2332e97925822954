#pragma once
// SIGINT and SIGTERM end a window program as closing its window does, with status 1, from its
// first instruction on: before any library's initialiser or main, the handler is set and the two
// signals unblocked (a launcher that started the program with them blocked loses none). Between
// calls to the window system the handler only notes the signal, and the program ends as it
// sees it, after the row in progress. Inside one, which a display that stopped answering may
// never let return, the handler ends the process itself, with the held output written.
namespace sphere::sdl {

// A signal has come: the program ends as if the window had been closed.
bool stopSignalled();

// Marks a stretch of calls to the window system, in which a signal ends the process at once.
class InsideWindowSystem {
public:
    InsideWindowSystem();
    ~InsideWindowSystem();
    InsideWindowSystem(const InsideWindowSystem&) = delete;
    InsideWindowSystem& operator=(const InsideWindowSystem&) = delete;
};

}  // namespace sphere::sdl
