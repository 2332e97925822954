#include "output_files.h"

#include <cerrno>
#include <cstring>
#include <tuple>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "named_temporaries.h"

namespace sphere::render {

namespace {

constexpr int maxLinks = 40;  // as many as the kernel follows in one path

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

bool isNullDevice(const struct stat& status) {
    return S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The kernel's own file systems: their files are settings and reports, never a picture.
bool isKernelFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case BPF_FS_MAGIC:
        case EFIVARFS_MAGIC:
            return true;
        default:
            return false;
    }
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool readLink(int folder, const std::string& name, std::string& text) {
    text.assign(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return true;
        }
        text.resize(text.size() * 2);
    }
}

std::string descriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// Opens the folder part of a path, relative to base where the path is relative.
int openFolder(int base, const std::string& path) {
    return ::openat(base, path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

OutputFile::~OutputFile() {
    discard();
    if (folder >= 0) ::close(folder);
}

std::string OutputFile::refuse(const std::string& reason) const {
    return "cannot write '" + target + "': " + reason;
}

std::string OutputFile::failed() const { return refuse(std::strerror(errno)); }

std::string OutputFile::resolve(const std::string& path) {
    target = path;
    PathParts parts = split(path);
    if (!namesAFile(parts.name)) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return failed();
        return refuse(S_ISDIR(status.st_mode) ? "it is a directory" : "it names no file");
    }
    folder = openFolder(AT_FDCWD, parts.folder);
    if (folder < 0) return failed();
    name = parts.name;
    std::string error = followLinks();
    if (error.empty()) error = classify();
    return error;
}

// Follows symbolic links to the file they name: that file is replaced, the links stay.
std::string OutputFile::followLinks() {
    PathParts parts;
    bool reachedRegular = false;
    struct stat reached {};
    for (int links = 0;; ++links) {
        exists = ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return failed();
        if (!exists || !S_ISLNK(existing.st_mode)) break;
        if (links == maxLinks) {
            errno = ELOOP;
            return failed();
        }
        // a link to a device, a pipe or a directory is left to the kernel, which also follows
        // the links of /proc/self/fd that name no path
        if (::fstatat(folder, name.c_str(), &reached, 0) == 0) {
            reachedRegular = S_ISREG(reached.st_mode);
            if (!reachedRegular) {
                existing = reached;
                break;
            }
        }
        std::string text;
        if (!readLink(folder, name, text)) return failed();
        parts = split(text);
        if (!namesAFile(parts.name)) {
            errno = ENOENT;
            return failed();
        }
        if (!parts.folder.empty()) {
            const int next = openFolder(folder, parts.folder);
            if (next < 0) return failed();
            ::close(folder);
            folder = next;
        }
        name = parts.name;
    }
    if (reachedRegular && (!exists || !sameFile(existing, reached))) {
        return refuse("it links to a file that has no name to replace it under");
    }
    return {};
}

// Decides how the file at the end of the links is written, or why it is refused.
std::string OutputFile::classify() {
    if (::fstat(folder, &folderStatus) != 0) return failed();

    if (exists) {
        if (S_ISDIR(existing.st_mode)) return refuse("it is a directory");
        if (S_ISBLK(existing.st_mode)) return refuse("it is a block device, not a picture file");
        if (S_ISSOCK(existing.st_mode)) return refuse("it is a socket");
        struct stat output {};
        if (::fstat(STDOUT_FILENO, &output) == 0 && sameFile(output, existing) &&
            !isNullDevice(existing)) {
            return refuse("it is the standard output, which carries the program's text");
        }
        if (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode)) {
            kind = Kind::InPlace;
            return {};
        }
    }
    kind = Kind::Replaced;
    struct statfs fileSystem {};
    if (::fstatfs(folder, &fileSystem) == 0 && isKernelFileSystem(fileSystem.f_type)) {
        if (exists && ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) return failed();
        return refuse("it is one of the kernel's files, which hold no picture");
    }
    return {};
}

bool OutputFile::isSameFileAs(const OutputFile& other) const {
    if (exists != other.exists) return false;
    if (exists) return sameFile(existing, other.existing) && !isNullDevice(existing);
    return sameFile(folderStatus, other.folderStatus) && name == other.name;
}

std::string OutputFile::open() {
    if (kind == Kind::InPlace) {
        descriptor = ::openat(folder, name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return descriptor < 0 ? failed() : std::string{};
    }
    descriptor = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        // the unnamed file is linked in through /proc; without it, a named one is used
        struct stat linkable {};
        if (::stat(descriptorPath(descriptor).c_str(), &linkable) == 0) return {};
        ::close(descriptor);
        descriptor = -1;
        errno = EOPNOTSUPP;
    }
    // EISDIR and EINVAL: a kernel or file system that does not know unnamed files
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return failed();
    SignalsHeld held;
    descriptor = createNamedTemporary(folder, temporary);
    if (descriptor >= 0) return {};
    temporary.clear();
    return failed();
}

std::string OutputFile::commit(std::span<const std::uint8_t> data) {
    const std::uint8_t* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            const std::string error = failed();
            discard();
            return error;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    if (kind == Kind::InPlace) {
        const int closed = ::close(descriptor);
        descriptor = -1;
        return closed == 0 ? std::string{} : failed();
    }
    mode_t mode = 0666 & ~currentUmask();
    if (exists) {
        // the owner where the process may give it, else at least the group; set before the
        // mode, since a change of owner clears the set-user-ID bit
        if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
            std::ignore = ::fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid);
        }
        // new contents end the set-user-ID and set-group-ID bits, as a write by another does
        mode = existing.st_mode & 01777;
    }
    if (::fchmod(descriptor, mode) != 0 || ::fsync(descriptor) != 0) {
        const std::string error = failed();
        discard();
        return error;
    }
    if (std::string error = linkIn(); !error.empty()) {
        discard();
        return error;
    }
    ::close(descriptor);
    descriptor = -1;
    return {};
}

// Puts the complete file under its name in one step; a signal meanwhile waits until it is
// there, so no name of ours is left beside it.
std::string OutputFile::linkIn() {
    SignalsHeld held;
    if (!temporary.empty()) {
        if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) return failed();
        forgetNamedTemporary(folder, temporary);
        temporary.clear();
        return {};
    }
    const std::string self = descriptorPath(descriptor);
    auto linkAs = [this, &self](const std::string& as) {
        return ::linkat(AT_FDCWD, self.c_str(), folder, as.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!exists) {
        if (linkAs(name)) return {};
        if (errno != EEXIST) return failed();
    }
    // a file is there: link in under a name of our own, then rename that over it
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string staging = temporaryName();
        if (!linkAs(staging)) {
            if (errno == EEXIST) continue;
            return failed();
        }
        if (::renameat(folder, staging.c_str(), folder, name.c_str()) == 0) return {};
        const std::string error = failed();
        ::unlinkat(folder, staging.c_str(), 0);
        return error;
    }
    return failed();
}

void OutputFile::discard() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    if (!temporary.empty()) {
        SignalsHeld held;
        ::unlinkat(folder, temporary.c_str(), 0);
        forgetNamedTemporary(folder, temporary);
        temporary.clear();
    }
}

}  // namespace sphere::render
