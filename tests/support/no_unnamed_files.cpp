// Preloaded into sphere-render to give it folders whose file system cannot make unnamed files
// (O_TMPFILE), as some network and FAT file systems are, so the named temporaries are tested.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

int openRefusingUnnamed(const char* symbol, int folder, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, symbol));
    return next(folder, path, flags, mode);
}

mode_t modeArgument(int flags, va_list arguments) {
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openRefusingUnnamed("openat", folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openRefusingUnnamed("openat64", folder, path, flags, mode);
}
