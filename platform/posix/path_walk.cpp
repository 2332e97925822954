#include "platform/posix/path_walk.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/quoted_name.h"

namespace sphere::posix {

namespace {

constexpr int maxLinks = 40;  // as many as the kernel follows in one path

std::string failed() { return std::strerror(errno); }

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The kernel's rule for links in a shared folder (fs.protected_symlinks), applied whatever the
// machine's setting: in a sticky folder that anyone may write, anyone may have planted the link,
// so only the caller's own links and the folder owner's are followed.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool isProcLink(int link) {
    struct statfs system {};
    return ::fstatfs(link, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

std::optional<std::string> linkText(int link) {
    std::array<char, PATH_MAX> text{};
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0) return std::nullopt;
    if (length == 0) errno = ENOENT;
    if (static_cast<std::size_t>(length) == text.size()) errno = ENAMETOOLONG;
    if (length == 0 || static_cast<std::size_t>(length) == text.size()) return std::nullopt;
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// A path walked one name at a time.
struct Walk {
    Descriptor at;                        // the folder reached (O_PATH)
    std::string named;                    // it, as a path, for messages
    std::string rest;                     // what is still to be walked
    std::optional<struct stat> promised;  // the file a link of /proc's named by its path
    int links = 0;
};

// Ends the walk at name in walk's folder: found is the file there, if there is one.
std::string reach(PathEnd& target, Walk& walk, const std::string& name, Descriptor found,
                  const struct stat* status) {
    if (walk.promised && (status == nullptr || !sameFile(*status, *walk.promised))) {
        return ("it links to a file that has no name to replace it under");
    }
    target.name = name;
    target.folder = std::move(walk.at);
    target.exists = status != nullptr;
    if (status != nullptr) target.existing = *status;
    target.found = std::move(found);
    return {};
}

// A link the kernel keeps (/proc/self, a descriptor's): no one plants it, and a descriptor's
// may name a pipe, or a file, by no path, so the kernel follows it. Nothing where the walk goes
// on, else how it ends.
std::optional<std::string> followKernelLink(PathEnd& target, Walk& walk, const std::string& part,
                                            bool last, const std::string& text) {
    Descriptor reached(::openat(walk.at.get(), part.c_str(), O_PATH | O_CLOEXEC));
    struct stat status {};
    if (reached.get() < 0 || ::fstat(reached.get(), &status) != 0) return failed();
    if (S_ISDIR(status.st_mode)) {
        walk.named += part + "/";
        walk.at = std::move(reached);
        return std::nullopt;
    }
    if (!last) {
        errno = ENOTDIR;
        return failed();
    }
    if (!S_ISREG(status.st_mode)) {
        target.reachedByKernel = true;
        return reach(target, walk, part, std::move(reached), &status);
    }
    if (!text.starts_with('/')) {
        return ("it links to a file that has no name to replace it under");
    }
    walk.promised = status;  // replaced under its path, if that still names it
    return std::nullopt;
}

// Follows the link part, if the rule for shared folders lets it be followed. Nothing where the
// walk goes on, else how it ends.
std::optional<std::string> followLink(PathEnd& target, Walk& walk, const std::string& part,
                                      bool last, const Descriptor& link,
                                      const struct stat& status) {
    const std::string named = walk.named + part;
    struct stat folder {};
    if (::fstat(walk.at.get(), &folder) != 0) return failed();
    if (!mayFollow(status, folder)) {
        return (quotedName(named) +
                " is another user's link in a sticky folder that anyone may write, "
                "and is not followed");
    }
    if (++walk.links > maxLinks) errno = ELOOP;
    const std::optional<std::string> text = walk.links > maxLinks ? std::nullopt
                                                                  : linkText(link.get());
    if (!text) return failed();
    if (isProcLink(link.get())) {
        if (auto ending = followKernelLink(target, walk, part, last, *text)) return ending;
        if (!walk.promised) return std::nullopt;
    }
    if (text->starts_with('/')) {
        walk.at = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        walk.named.assign(1, '/');
        if (walk.at.get() < 0) return failed();
    }
    walk.rest.insert(0, *text);
    return std::nullopt;
}

}  // namespace

std::string walkPath(const std::string& path, PathEnd& target) {
    const bool absolute = path.starts_with('/');
    Walk walk;
    walk.at = Descriptor(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (absolute) walk.named.push_back('/');
    walk.rest = path;
    if (walk.at.get() < 0) return failed();
    for (;;) {
        const std::size_t begin = walk.rest.find_first_not_of('/');
        if (begin == std::string::npos) return ("it is a directory");
        const std::size_t end = walk.rest.find('/', begin);
        const std::string part = walk.rest.substr(begin, end - begin);
        walk.rest.erase(0, end == std::string::npos ? walk.rest.size() : end);
        const bool last = walk.rest.find_first_not_of('/') == std::string::npos;
        const bool folderNamed = !walk.rest.empty();  // a slash after it
        if (last && (part == "." || part == "..")) return ("it is a directory");
        if (part == ".") continue;

        Descriptor next(::openat(walk.at.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0 && errno == ENOENT && last && !folderNamed) {
            return reach(target, walk, part, Descriptor(), nullptr);
        }
        struct stat status {};
        if (next.get() < 0 || ::fstat(next.get(), &status) != 0) return failed();
        if (S_ISLNK(status.st_mode)) {
            if (auto ending = followLink(target, walk, part, last, next, status)) return *ending;
            continue;
        }
        if (folderNamed && !S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return failed();
        }
        if (last) return reach(target, walk, part, std::move(next), &status);
        walk.at = std::move(next);
        walk.named += part + "/";
    }
}

}  // namespace sphere::posix
