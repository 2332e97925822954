#pragma once
// A path walked as the kernel walks it, one name at a time, but with every symbolic link met, in a
// folder part as at the end, held to the rule for shared folders before it is followed: the
// kernel follows the links of the folder parts unchecked.
#include <string>

#include <sys/stat.h>

#include "platform/posix/descriptor.h"

namespace sphere::posix {

// Where a path leads: the folder of the file it names, its name there, and the file itself where
// one is there.
struct PathEnd {
    Descriptor folder;  // O_PATH
    std::string name;
    bool exists = false;
    struct stat existing {};
    Descriptor found;              // the existing file (O_PATH)
    bool reachedByKernel = false;  // through a link of /proc's, which only the kernel follows
};

// Walks path, each name opened with O_PATH and O_NOFOLLOW from the folder before it, to the file
// it names, which need not exist yet. Returns why the path leads to no file that can be named,
// empty when target is filled.
std::string walkPath(const std::string& path, PathEnd& target);

}  // namespace sphere::posix
