#include "platform/output_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix/path_walk.h"
#include "platform/quoted_name.h"

namespace sphere::files {

using posix::Descriptor;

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
struct OutputFile::State : posix::PathEnd {
    std::string path;  // as it was given, for messages
    struct stat folderStatus {};
    bool inPlace = false;                // a pipe or a character device
    Descriptor inPlaceOutput;            // opened once, before the drawing
    std::span<const std::uint8_t> data;  // what putInPlace writes to it
    Descriptor replaced;                 // the file being replaced, for its extended attributes
    std::string temporary;               // the written temporary's name in folder
    Temporary* slot = nullptr;           // where the signal handler finds it

    std::string refuse(const std::string& reason) const {
        return "cannot write " + quotedName(path) + ": " + reason;
    }
    std::string failed() const { return refuse(std::strerror(errno)); }  // errno's message
};

namespace {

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

// On every signal that ends a process by default and is left to its default: not those
// ignored (SIGPIPE and SIGXFSZ, failed writes to the tool), nor those with a handler already (a
// sanitizer's, which reports the crash).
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
            ::sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) {
            continue;
        }
        ::sigaction(signalNumber, &action, nullptr);  // refused for SIGKILL, SIGSTOP
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isNullDevice(const struct stat& status) {
    return S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
}

// Why a file cannot be written where it is standard output's or standard error's (but
// /dev/null), else null.
const char* standardStreamOf(const struct stat& status) {
    if (isNullDevice(status)) return nullptr;
    struct stat stream {};
    if (::fstat(STDOUT_FILENO, &stream) == 0 && sameFile(stream, status)) {
        return "it is the standard output, which carries the program's text";
    }
    if (::fstat(STDERR_FILENO, &stream) == 0 && sameFile(stream, status)) {
        return "it is the standard error, which carries the program's messages";
    }
    return nullptr;
}

bool hasCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    if (::syscall(SYS_capget, &header, data.data()) != 0) return false;
    return (data[static_cast<std::size_t>(capability / 32)].effective &
            (1u << (capability % 32))) != 0;
}

// The kernel's rule for removing a name from a sticky folder, which a rename over it does: only
// the file's owner, the folder's owner, or a process that may act for any owner.
bool mayReplace(const struct stat& file, const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) == 0 || file.st_uid == ::geteuid() ||
           folder.st_uid == ::geteuid() || hasCapability(CAP_FOWNER);
}

// The file attributes that keep a name in place (chattr +a, +i), or null.
const char* fixedByAttributes(int descriptor) {
    struct statx status {};
    if (::statx(descriptor, "", AT_EMPTY_PATH, 0, &status) != 0) return nullptr;
    const std::uint64_t kept = status.stx_attributes & status.stx_attributes_mask;
    if ((kept & STATX_ATTR_IMMUTABLE) != 0) return "immutable";
    if ((kept & STATX_ATTR_APPEND) != 0) return "append-only";
    return nullptr;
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
int createTemporary(OutputFile::State& file, mode_t mode) {
    SignalsHeld held;
    removeTemporariesOnSignals();
    auto* const slot = std::find_if(temporaries.begin(), temporaries.end(),
                                    [](const Temporary& t) { return t.name[0] == '\0'; });
    errno = EMFILE;
    for (int attempt = 0; slot != temporaries.end() && attempt < 100; ++attempt) {
        file.temporary = temporaryName();
        const int descriptor = ::openat(file.folder.get(), file.temporary.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor < 0 && errno == EEXIST) continue;
        if (descriptor < 0) break;
        file.slot = &*slot;
        file.slot->folder = file.folder.get();
        std::memcpy(file.slot->name.data(), file.temporary.c_str(), file.temporary.size() + 1);
        return descriptor;
    }
    file.temporary.clear();
    return -1;
}

// Forgets the temporary, after removing it unless it was renamed.
void forgetTemporary(OutputFile::State& file, bool remove) {
    SignalsHeld held;
    if (remove) ::unlinkat(file.folder.get(), file.temporary.c_str(), 0);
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

// A name's value, or nothing where it cannot be read.
std::optional<std::vector<char>> attribute(int descriptor, const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {  // it may grow between the two calls
        const ssize_t size = ::fgetxattr(descriptor, name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(descriptor, name, value.data(), value.size());
        if (got < 0 && errno != ERANGE) return std::nullopt;
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
    }
    return std::nullopt;
}

// The replaced file's extended attributes on its new contents, as editors keep them: its
// access control list, its SELinux label and the user's own among them. An attribute that the
// process may not set is left out; file capabilities end with new contents, as with a write.
bool copyAttributes(int from, int to) {
    constexpr const char* accessList = "system.posix_acl_access";
    std::vector<char> names(4096);
    ssize_t length = -1;
    while ((length = ::flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE) {
        names.resize(names.size() * 2);
    }
    if (length < 0) return errno == ENOTSUP;
    bool hadAccessList = false;
    for (const char* name = names.data(); name < names.data() + length;
         name += std::strlen(name) + 1) {
        hadAccessList = hadAccessList || std::strcmp(name, accessList) == 0;
        const std::optional<std::vector<char>> value = attribute(from, name);
        if (!value || std::strcmp(name, "security.capability") == 0) continue;
        if (::fsetxattr(to, name, value->data(), value->size(), 0) != 0 && errno != EPERM &&
            errno != EACCES && errno != ENOTSUP) {
            return false;
        }
    }
    // a folder's default list, given to every new file there, was not on the replaced one
    return hadAccessList || ::fremovexattr(to, accessList) == 0 || errno == ENODATA ||
           errno == ENOTSUP || errno == EPERM;
}

// What the temporary holds once putInPlace has put it under the file's name.
enum class Placed {
    Exchanged,  // the old file: it can be exchanged back
    Nothing,    // there was no file: the new one can be renamed back
    Gone,       // renamed over the old file, where the system cannot exchange: for good
};

bool renamedBack(OutputFile::State& file, Placed placed) {
    const int folder = file.folder.get();
    const char* name = file.name.c_str();
    const char* temporary = file.temporary.c_str();
    if (placed == Placed::Exchanged) {
        return ::renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) == 0;
    }
    return placed == Placed::Nothing && ::renameat(folder, name, folder, temporary) == 0;
}

// Puts the temporary under the file's name: exchanged with the old file where it may have to be
// undone and the system can exchange, else renamed over it. Nothing, with errno set, where the
// system refuses.
std::optional<Placed> put(OutputFile::State& file, bool undoable) {
    const int folder = file.folder.get();
    const char* temporary = file.temporary.c_str();
    const char* name = file.name.c_str();
    Placed how = Placed::Gone;
    if (undoable) {
        if (::renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) == 0) {
            return Placed::Exchanged;
        }
        if (errno == ENOENT) {
            how = Placed::Nothing;
        } else if (errno != EINVAL && errno != ENOSYS) {
            return std::nullopt;
        }
    }
    if (::renameat(folder, temporary, folder, name) != 0) return std::nullopt;
    return how;
}

}  // namespace

OutputFile::OutputFile() : state(std::make_unique<State>()) {}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::check(const std::string& path) {
    State& file = *state;
    file.path = path;
    if (std::string reason = posix::walkPath(path, file); !reason.empty()) {
        return file.refuse(reason);
    }
    if (::fstat(file.folder.get(), &file.folderStatus) != 0) return file.failed();

    if (file.exists) {
        const mode_t type = file.existing.st_mode & S_IFMT;
        if (type == S_IFDIR) return file.refuse("it is a directory");
        if (type == S_IFBLK) return file.refuse("it is a block device, not a picture file");
        if (type == S_IFSOCK) return file.refuse("it is a socket");
        if (const char* stream = standardStreamOf(file.existing)) return file.refuse(stream);
        if (const char* fixed = fixedByAttributes(file.found.get())) {
            return file.refuse(std::string("it is ") + fixed + " (chattr)");
        }
        // as an editor would, whoever owns the folder
        if (::faccessat(file.found.get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) {
            return errno == EACCES && type == S_IFREG ? file.refuse("it is read-only")
                                                      : file.failed();
        }
        file.inPlace = type == S_IFIFO || type == S_IFCHR;
        if (file.inPlace) return {};
        if (!mayReplace(file.existing, file.folderStatus)) {
            return file.refuse(
                "it is another user's file in a sticky folder, which only its owner or the "
                "folder's may replace");
        }
        // read where it may be: only for its extended attributes
        file.replaced = Descriptor(
            ::openat(file.folder.get(), file.name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (file.replaced.get() >= 0 &&
            (::fstat(file.replaced.get(), &opened) != 0 || !sameFile(opened, file.existing))) {
            file.replaced = Descriptor();
        }
    }
    // a folder that keeps its names keeps the temporaries too
    if (const char* fixed = fixedByAttributes(file.folder.get())) {
        return file.refuse(std::string("its folder is ") + fixed + " (chattr)");
    }
    // what the folder refuses (permission, a read-only or kernel file system) shows now
    const int probe = createTemporary(file, 0600);
    if (probe < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM)) {
        return file.failed();
    }
    if (probe < 0) {
        return file.refuse(std::string("no file can be made in its folder (") +
                           std::strerror(errno) + ")");
    }
    ::close(probe);
    forgetTemporary(file, true);
    return {};
}

std::string OutputFile::openInPlace() {
    State& file = *state;
    if (!file.inPlace) return {};
    // no O_NONBLOCK: a pipe waits here for its reader
    const int follow = file.reachedByKernel ? 0 : O_NOFOLLOW;
    file.inPlaceOutput = Descriptor(
        ::openat(file.folder.get(), file.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | follow));
    struct stat opened {};
    if (file.inPlaceOutput.get() < 0 || ::fstat(file.inPlaceOutput.get(), &opened) != 0) {
        return file.failed();
    }
    if (!sameFile(opened, file.existing) ||
        (opened.st_mode & S_IFMT) != (file.existing.st_mode & S_IFMT)) {
        file.inPlaceOutput = Descriptor();
        return file.refuse("it was replaced by another file while it was opened");
    }
    return {};
}

bool OutputFile::isSameFileAs(const OutputFile& other) const {
    const State &a = *state, &b = *other.state;
    if (a.exists != b.exists) return false;
    // a character device takes what it is given, twice as well as once
    if (a.exists) return sameFile(a.existing, b.existing) && !S_ISCHR(a.existing.st_mode);
    return sameFile(a.folderStatus, b.folderStatus) && a.name == b.name;
}

std::string OutputFile::write(std::span<const std::uint8_t> data) {
    State& file = *state;
    if (file.inPlace) {
        file.data = data;
        return {};
    }
    // a replaced file's contents are no one else's to read while they are written; a new file
    // gets what the umask or the folder's default access list gives it
    const int descriptor = createTemporary(file, file.exists ? 0600 : 0666);
    if (descriptor < 0) return file.failed();
    bool written = writeAll(descriptor, data);
    if (written && file.exists) {
        // the owner where the process may give it, else at least the group; set before the
        // mode, since a change of owner clears the set-user-ID bit
        if (::fchown(descriptor, file.existing.st_uid, file.existing.st_gid) != 0) {
            std::ignore = ::fchown(descriptor, static_cast<uid_t>(-1), file.existing.st_gid);
        }
        written = file.replaced.get() < 0 || copyAttributes(file.replaced.get(), descriptor);
        // new contents end the set-user-ID and set-group-ID bits, as a write by another does
        written = written && ::fchmod(descriptor, file.existing.st_mode & 01777) == 0;
    }
    written = written && ::fsync(descriptor) == 0;
    int error = written ? 0 : errno;
    if (::close(descriptor) != 0 && error == 0) error = errno;
    file.replaced = Descriptor();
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
        if (!writeAll(file.inPlaceOutput.get(), file.data)) return file.failed();
        if (::close(file.inPlaceOutput.release()) != 0) return file.failed();
    }
    // A signal meanwhile waits until every file is in place, so none stays old beside a new
    // one. Each file but the last is exchanged with its temporary rather than renamed over it:
    // where a later rename is refused, the earlier ones are undone, and the old files stay.
    SignalsHeld held;
    std::vector<std::pair<State*, Placed>> placed;
    std::size_t left = static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(),
                      [](const OutputFile& output) { return !output.state->temporary.empty(); }));
    for (OutputFile& output : files) {
        State& file = *output.state;
        if (file.temporary.empty()) continue;
        const std::optional<Placed> how = put(file, --left > 0);
        if (!how) {
            const std::string message = file.failed();
            for (auto undo = placed.rbegin(); undo != placed.rend(); ++undo) {
                // an old file that cannot be exchanged back stays under the temporary's name
                forgetTemporary(*undo->first, renamedBack(*undo->first, undo->second));
            }
            return message;
        }
        placed.emplace_back(&file, *how);
    }
    // what the exchanges left under the temporaries' names is the old files
    for (auto& [file, how] : placed) forgetTemporary(*file, how == Placed::Exchanged);
    return {};
}

void OutputFile::discard() {
    if (!state->temporary.empty()) forgetTemporary(*state, true);
}

}  // namespace sphere::files
