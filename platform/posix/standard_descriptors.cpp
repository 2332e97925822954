#include "platform/posix/standard_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace sphere::posix {

void openStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number, which is this one: the ones below are open
        int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // no /dev/null (a namespace without /dev): the number is still taken, by a descriptor
        // that reads and writes nothing, so no file opened later can take it
        if (opened < 0) opened = ::open("/", O_PATH);
        if (opened != descriptor && opened >= 0) ::close(opened);
    }
}

}  // namespace sphere::posix
