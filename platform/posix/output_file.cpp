#include "platform/output_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <tuple>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sphere::files {

namespace {

// What a signal handler removes: fixed storage, since a handler must not allocate, changed only
// with every signal held, so the handler never sees a temporary made and not yet recorded, or
// renamed and still recorded.
struct Temporary {
    int folder = -1;
    std::array<char, 32> name{};  // empty: a free slot
};
std::array<Temporary, 4> temporaries;

}  // namespace

// The file a path names, at the end of any symbolic links, and its temporary once written.
struct OutputFile::State {
    std::string path;  // as it was given, for messages
    int folder = -1;   // the folder of the file
    struct stat folderStatus {};
    std::string name;  // its name in folder
    bool exists = false;
    struct stat existing {};
    bool inPlace = false;                // a pipe or a character device
    std::span<const std::uint8_t> data;  // what putInPlace writes to it
    std::string temporary;               // the written temporary's name in folder
    Temporary* slot = nullptr;           // where the signal handler finds it

    std::string refuse(const std::string& reason) const {
        return "cannot write '" + path + "': " + reason;
    }
    std::string failed() const { return refuse(std::strerror(errno)); }  // errno's message
};

namespace {

constexpr int maxLinks = 40;  // as many as the kernel follows in one path

struct SignalsHeld {
    sigset_t saved;
    SignalsHeld() {
        sigset_t all;
        ::sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &saved);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved, nullptr); }
};

// Its default restored as the handler began, the signal raised again ends the process as soon
// as the handler returns.
extern "C" void removeTemporariesAndDie(int signalNumber) {
    for (const Temporary& temporary : temporaries) {
        if (temporary.name[0] != '\0') ::unlinkat(temporary.folder, temporary.name.data(), 0);
    }
    ::raise(signalNumber);
}

// On every signal that ends a process by default, except those already ignored (SIGPIPE and
// SIGXFSZ, failed writes to the tool).
void removeTemporariesOnSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    action.sa_flags = SA_RESETHAND;
    ::sigfillset(&action.sa_mask);
    const std::array<int, 7> notEnding = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH,
                                          SIGTSTP, SIGTTIN, SIGTTOU};
    for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
        struct sigaction previous {};
        if (std::find(notEnding.begin(), notEnding.end(), signalNumber) != notEnding.end() ||
            ::sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signalNumber, &action, nullptr);  // refused for SIGKILL, SIGSTOP
    }
}

struct PathParts {
    std::string folder;  // empty: the name stands alone
    std::string name;
};

PathParts split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool namesAFile(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isNullDevice(const struct stat& status) {
    return S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
}

// The kernel's rule for links in a shared folder (fs.protected_symlinks), applied whatever the
// machine's setting: in a sticky folder that anyone may write, anyone may have planted the link,
// so only the caller's own links and the folder owner's are followed.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Makes folder, a descriptor of the folder or -1, the file's folder.
bool useFolder(OutputFile::State& file, int folder) {
    if (folder < 0) return false;
    if (file.folder >= 0 && file.folder != folder) ::close(file.folder);
    file.folder = folder;
    return ::fstat(folder, &file.folderStatus) == 0;
}

// Follows the links at the end of the path one by one, each checked, to the file they name:
// that file is replaced, the links stay.
std::string followLinks(OutputFile::State& file) {
    std::string link = file.path;  // the one being followed, for messages
    for (int links = 0;; ++links) {
        file.exists = ::fstatat(file.folder, file.name.c_str(), &file.existing,
                                AT_SYMLINK_NOFOLLOW) == 0;
        if (!file.exists && errno != ENOENT) return file.failed();
        if (!file.exists || !S_ISLNK(file.existing.st_mode)) return {};
        if (!mayFollow(file.existing, file.folderStatus)) {
            return file.refuse("'" + link +
                               "' is another user's link in a sticky folder that anyone may "
                               "write, and is not followed");
        }
        std::array<char, PATH_MAX> text{};
        const ssize_t length = ::readlinkat(file.folder, file.name.c_str(), text.data(),
                                            text.size() - 1);
        if (links == maxLinks) errno = ELOOP;
        if (length < 0 || links == maxLinks) return file.failed();
        const std::string target(text.data(), static_cast<std::size_t>(length));
        const PathParts parts = split(target);
        const int next = parts.folder.empty() ? file.folder
                                              : ::openat(file.folder, parts.folder.c_str(),
                                                         O_PATH | O_DIRECTORY | O_CLOEXEC);
        // a link of /proc/self/fd may name a pipe, or a file, by no path: the kernel follows it
        struct stat reached {};
        struct stat named {};
        if (::fstatat(file.folder, file.name.c_str(), &reached, 0) == 0 &&
            (next < 0 || !namesAFile(parts.name) ||
             ::fstatat(next, parts.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)) {
            if (next >= 0 && next != file.folder) ::close(next);
            file.existing = reached;
            if (!S_ISREG(reached.st_mode)) return {};
            return file.refuse("it links to a file that has no name to replace it under");
        }
        if (!namesAFile(parts.name)) errno = ENOENT;
        if (!namesAFile(parts.name) || !useFolder(file, next)) return file.failed();
        file.name = parts.name;
        const std::size_t slash = link.rfind('/');
        link = target.starts_with('/') || slash == std::string::npos
                   ? target
                   : link.substr(0, slash + 1).append(target);
    }
}

std::string temporaryName() {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        static std::uint64_t count = 0;  // no random source yet: still unique on this machine
        random = (std::uint64_t{static_cast<unsigned>(::getpid())} << 32) + ++count;
    }
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), ".sphere-render-%016" PRIx64, random);
    return name.data();
}

// Makes a temporary file of a new name beside the file, recorded for removal on signals;
// returns its descriptor, or -1 with errno set.
int createTemporary(OutputFile::State& file) {
    SignalsHeld held;
    removeTemporariesOnSignals();
    auto* const slot = std::find_if(temporaries.begin(), temporaries.end(),
                                    [](const Temporary& t) { return t.name[0] == '\0'; });
    errno = EMFILE;
    for (int attempt = 0; slot != temporaries.end() && attempt < 100; ++attempt) {
        file.temporary = temporaryName();
        // 0666 as for any new file: the kernel applies the umask or the folder's default ACL
        const int descriptor = ::openat(file.folder, file.temporary.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno == EEXIST) continue;
        if (descriptor < 0) break;
        file.slot = &*slot;
        file.slot->folder = file.folder;
        std::memcpy(file.slot->name.data(), file.temporary.c_str(), file.temporary.size() + 1);
        return descriptor;
    }
    file.temporary.clear();
    return -1;
}

// Forgets the temporary, after removing it unless it was renamed.
void forgetTemporary(OutputFile::State& file, bool remove) {
    SignalsHeld held;
    if (remove) ::unlinkat(file.folder, file.temporary.c_str(), 0);
    file.slot->name[0] = '\0';
    file.slot = nullptr;
    file.temporary.clear();
}

bool writeAll(int descriptor, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;
        if (written <= 0) return false;
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

OutputFile::OutputFile() : state(std::make_unique<State>()) {}

OutputFile::~OutputFile() {
    discard();
    if (state->folder >= 0) ::close(state->folder);
}

std::string OutputFile::check(const std::string& path) {
    State& file = *state;
    file.path = path;
    const PathParts parts = split(path);
    if (!namesAFile(parts.name)) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return file.failed();
        return file.refuse(S_ISDIR(status.st_mode) ? "it is a directory" : "it names no file");
    }
    file.name = parts.name;
    if (!useFolder(file, ::openat(AT_FDCWD, parts.folder.empty() ? "." : parts.folder.c_str(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC))) {
        return file.failed();
    }
    if (std::string error = followLinks(file); !error.empty()) return error;

    if (file.exists) {
        const mode_t type = file.existing.st_mode & S_IFMT;
        if (type == S_IFDIR) return file.refuse("it is a directory");
        if (type == S_IFBLK) return file.refuse("it is a block device, not a picture file");
        if (type == S_IFSOCK) return file.refuse("it is a socket");
        struct stat output {};
        if (::fstat(STDOUT_FILENO, &output) == 0 && sameFile(output, file.existing) &&
            !isNullDevice(file.existing)) {
            return file.refuse("it is the standard output, which carries the program's text");
        }
        // as an editor would, whoever owns the folder
        if (::faccessat(file.folder, file.name.c_str(), W_OK, AT_EACCESS) != 0) {
            return errno == EACCES && type == S_IFREG ? file.refuse("it is read-only")
                                                      : file.failed();
        }
        file.inPlace = type == S_IFIFO || type == S_IFCHR;
        if (file.inPlace) return {};
    }
    // what the folder refuses (permission, a read-only or kernel file system) shows now
    const int probe = createTemporary(file);
    if (probe < 0) {
        return file.refuse(std::string("no file can be made in its folder (") +
                           std::strerror(errno) + ")");
    }
    ::close(probe);
    forgetTemporary(file, true);
    return {};
}

bool OutputFile::isSameFileAs(const OutputFile& other) const {
    const State &a = *state, &b = *other.state;
    if (a.exists != b.exists) return false;
    if (a.exists) return sameFile(a.existing, b.existing) && !isNullDevice(a.existing);
    return sameFile(a.folderStatus, b.folderStatus) && a.name == b.name;
}

std::string OutputFile::write(std::span<const std::uint8_t> data) {
    State& file = *state;
    if (file.inPlace) {
        file.data = data;
        return {};
    }
    const int descriptor = createTemporary(file);
    if (descriptor < 0) return file.failed();
    bool written = writeAll(descriptor, data);
    if (written && file.exists) {
        // the owner where the process may give it, else at least the group; set before the
        // mode, since a change of owner clears the set-user-ID bit
        if (::fchown(descriptor, file.existing.st_uid, file.existing.st_gid) != 0) {
            std::ignore = ::fchown(descriptor, static_cast<uid_t>(-1), file.existing.st_gid);
        }
        // new contents end the set-user-ID and set-group-ID bits, as a write by another does
        written = ::fchmod(descriptor, file.existing.st_mode & 01777) == 0;
    }
    written = written && ::fsync(descriptor) == 0;
    int error = written ? 0 : errno;
    if (::close(descriptor) != 0 && error == 0) error = errno;
    if (error == 0) return {};
    errno = error;
    const std::string message = file.failed();
    forgetTemporary(file, true);
    return message;
}

std::string OutputFile::putInPlace(std::span<OutputFile> files) {
    for (OutputFile& output : files) {
        State& file = *output.state;
        if (!file.inPlace) continue;
        const int descriptor = ::openat(file.folder, file.name.c_str(),
                                        O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0 || !writeAll(descriptor, file.data)) return file.failed();
        if (::close(descriptor) != 0) return file.failed();
    }
    // a signal meanwhile waits until every file is in place, so none stays old beside a new one
    SignalsHeld held;
    for (OutputFile& output : files) {
        State& file = *output.state;
        if (file.temporary.empty()) continue;
        if (::renameat(file.folder, file.temporary.c_str(), file.folder, file.name.c_str()) != 0) {
            return file.failed();
        }
        forgetTemporary(file, false);
    }
    return {};
}

void OutputFile::discard() {
    if (!state->temporary.empty()) forgetTemporary(*state, true);
}

}  // namespace sphere::files
