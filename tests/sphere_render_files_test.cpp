// sphere-render's output files under faults: links (also links planted by another user in a
// shared folder), special files, one file named twice, long names, kept attributes, files of
// other users, full disks, full pipes and size limits, closed standard descriptors, a late error
// on a terminal, and signals at any moment of the run with the old files present.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/process.h"

extern char** environ;

namespace sphere {
namespace {

using testing::TemporaryDirectory;

const std::string renderTool = SPHERE_RENDER_PATH;
constexpr std::size_t indexBytes320 = 320 * 200;

std::string folderOf(const TemporaryDirectory& directory) {
    std::string path = directory.path("");
    path.pop_back();
    return path;
}

// Runs sphere-render in folder through a shell, with commands before it (a limit, a umask) and
// a redirection after it.
testing::ProcessResult renderIn(const std::string& folder,
                                const std::vector<std::string>& arguments,
                                const std::string& before = "", const std::string& after = "") {
    std::vector<std::string> command = {"/bin/sh", "-c",
                                        "cd \"$0\" || exit 99; " + before + "exec \"$@\"" + after,
                                        folder, renderTool};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing::runProcess(command);
}

struct stat statusOf(const std::string& path, bool followLinks = true) {
    struct stat status {};
    const int result = followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (result != 0) status.st_mode = 0;
    return status;
}

std::size_t sizeOf(const std::string& path) {
    return static_cast<std::size_t>(statusOf(path).st_size);
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A path of 4,095 bytes, the most the system takes, in folders of 200-byte names under folder.
std::string longPathIn(const std::string& folder, bool makeFolders) {
    std::string path = folder;
    while (path.size() + 2 * (1 + 200) <= 4095) {
        path += "/" + std::string(200, 'd');
        if (makeFolders) std::filesystem::create_directory(path);
    }
    return path + "/" + std::string(4095 - path.size() - 1, 'p');
}

struct FaultCase {
    const char* what;
    std::function<void(const std::string& folder)> setUp;
    std::vector<std::string> arguments;  // after the profile; "{4095}": longPathIn the folder
    std::string before;                  // shell commands before the run
    std::string after;                   // a redirection of the run
    int status;
    const char* message;                                   // part of standard error, for a refusal
    std::vector<std::string> entries;                      // the folder afterwards
    std::function<void(const std::string& folder)> check;  // anything else that must hold
};

void runFaultCases(const std::vector<FaultCase>& cases, const std::string& profile = "sphere320") {
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        const std::string folder = folderOf(directory);
        if (c.setUp) c.setUp(folder);
        std::vector<std::string> arguments = {profile};
        for (std::string argument : c.arguments) {
            if (argument == "{4095}") argument = longPathIn(folder, false);
            arguments.push_back(argument);
        }
        const auto run = renderIn(folder, arguments, c.before, c.after);
        EXPECT_EQ(run.exitStatus, c.status) << run.standardError;
        if (c.message != nullptr) {
            EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
        } else {
            EXPECT_EQ(run.standardError, "");
        }
        EXPECT_EQ(sorted(directory.entries()), sorted(c.entries));
        if (c.check) c.check(folder);
    }
}

void symlinkAt(const std::string& linkText, const std::string& path) {
    ASSERT_EQ(::symlink(linkText.c_str(), path.c_str()), 0) << path;
}

void expectIndices(const std::string& path) { EXPECT_EQ(sizeOf(path), indexBytes320) << path; }

// A file's contents, where a difference is shown by the sizes alone: pictures are large.
void expectContents(const std::string& path, const std::string& expected) {
    const std::string contents = testing::readFile(path);
    EXPECT_TRUE(contents == expected) << path << " holds " << contents.size() << " bytes, not the "
                                      << expected.size() << " expected";
}

void expectLink(const std::string& path, const std::string& linkText) {
    char text[4096] = {};
    EXPECT_EQ(::readlink(path.c_str(), text, sizeof text - 1),
              static_cast<ssize_t>(linkText.size()))
        << path;
    EXPECT_EQ(std::string(text), linkText);
}

void bindSocket(const std::string& path) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);
}

std::vector<FaultCase> targetCases() {
    return {
        {"a link is written through: the file it names is replaced, the link stays",
         [](const std::string& f) {
             writeFile(f + "/real.bin", "old");
             symlinkAt("real.bin", f + "/link.bin");
         },
         {"--indices", "link.bin"},
         "",
         "",
         0,
         nullptr,
         {"link.bin", "real.bin"},
         [](const std::string& f) {
             expectLink(f + "/link.bin", "real.bin");
             expectIndices(f + "/real.bin");
         }},
        {"a chain of links through another folder, each relative to its own",
         [](const std::string& f) {
             std::filesystem::create_directory(f + "/sub");
             writeFile(f + "/sub/real.bin", "old");
             symlinkAt("real.bin", f + "/sub/second");
             symlinkAt("sub/second", f + "/first");
         },
         {"--indices", "first"},
         "",
         "",
         0,
         nullptr,
         {"first", "sub"},
         [](const std::string& f) {
             expectLink(f + "/first", "sub/second");
             expectIndices(f + "/sub/real.bin");
             EXPECT_EQ(sorted(entriesOf(f + "/sub")), sorted({"real.bin", "second"}));
         }},
        {"a link to a file not yet there makes that file",
         [](const std::string& f) { symlinkAt("made.bin", f + "/link.bin"); },
         {"--indices", "link.bin"},
         "",
         "",
         0,
         nullptr,
         {"link.bin", "made.bin"},
         [](const std::string& f) { expectIndices(f + "/made.bin"); }},
        {"links in a loop",
         [](const std::string& f) {
             symlinkAt("b", f + "/a");
             symlinkAt("a", f + "/b");
         },
         {"--indices", "a"},
         "",
         "",
         2,
         "cannot write 'a': Too many levels of symbolic links",
         {"a", "b"},
         nullptr},
        {"a socket",
         [](const std::string& f) { bindSocket(f + "/socket"); },
         {"--indices", "socket"},
         "",
         "",
         2,
         "cannot write 'socket': it is a socket",
         {"socket"},
         nullptr},
        {"the null device is written in place",
         nullptr,
         {"--indices", "/dev/null"},
         "",
         "",
         0,
         nullptr,
         {},
         [](const std::string&) { EXPECT_TRUE(S_ISCHR(statusOf("/dev/null").st_mode)); }},
        {"a file of the kernel's is refused with its own reason",
         nullptr,
         {"--png", "/proc/version"},
         "",
         "",
         2,
         ::geteuid() == 0 ? "cannot write '/proc/version': no file can be made in its folder"
                          : "cannot write '/proc/version': it is read-only",
         {},
         nullptr},
        {"a descriptor path to standard output",
         nullptr,
         {"--png", "/dev/fd/1"},
         "",
         "",
         2,
         "cannot write '/dev/fd/1': it is the standard output",
         {},
         nullptr},
        // as /dev/stdout is, without putting the machine's own at risk
        {"a link to standard output's descriptor, standard output in a file: both stay",
         [](const std::string& f) { symlinkAt("/proc/self/fd/1", f + "/stdout"); },
         {"--png", "stdout"},
         "",
         " > out.png",
         2,
         "cannot write 'stdout': it is the standard output",
         {"out.png", "stdout"},
         [](const std::string& f) {
             expectLink(f + "/stdout", "/proc/self/fd/1");
             EXPECT_EQ(sizeOf(f + "/out.png"), 0u);
         }},
        {"the file standard output goes to, by its name",
         nullptr,
         {"--indices", "out.bin"},
         "",
         " > out.bin",
         2,
         "cannot write 'out.bin': it is the standard output",
         {"out.bin"},
         nullptr},
        {"a file size limit below the file's size",
         nullptr,
         {"--indices", "out.bin"},
         "ulimit -f 20; ",
         "",
         2,
         "cannot write 'out.bin': File too large",
         {},
         nullptr},
        {"a name of 255 bytes, made",
         nullptr,
         {"--indices", std::string(255, 'n')},
         "",
         "",
         0,
         nullptr,
         {std::string(255, 'n')},
         nullptr},
        {"a name of 255 bytes, replaced",
         [](const std::string& f) { writeFile(f + "/" + std::string(255, 'r'), "old"); },
         {"--indices", std::string(255, 'r')},
         "",
         "",
         0,
         nullptr,
         {std::string(255, 'r')},
         [](const std::string& f) { expectIndices(f + "/" + std::string(255, 'r')); }},
        {"a name of 256 bytes is more than the system takes",
         nullptr,
         {"--indices", std::string(256, 'n')},
         "",
         "",
         2,
         "File name too long",
         {},
         nullptr},
        {"an absolute path of 4,095 bytes",
         [](const std::string& f) { longPathIn(f, true); },
         {"--indices", "{4095}"},
         "",
         "",
         0,
         nullptr,
         {std::string(200, 'd')},
         [](const std::string& f) { expectIndices(longPathIn(f, false)); }},
        {"an existing file keeps its mode",
         [](const std::string& f) {
             writeFile(f + "/kept.bin", "old");
             ::chmod((f + "/kept.bin").c_str(), 0604);
         },
         {"--indices", "kept.bin"},
         "",
         "",
         0,
         nullptr,
         {"kept.bin"},
         [](const std::string& f) {
             expectIndices(f + "/kept.bin");
             EXPECT_EQ(statusOf(f + "/kept.bin").st_mode & 07777, 0604u);
         }},
        {"a new file gets 0666 less the umask",
         nullptr,
         {"--indices", "new.bin"},
         "umask 027; ",
         "",
         0,
         nullptr,
         {"new.bin"},
         [](const std::string& f) { EXPECT_EQ(statusOf(f + "/new.bin").st_mode & 07777, 0640u); }},
        {"a new file under no umask",
         nullptr,
         {"--indices", "new.bin"},
         "umask 0; ",
         "",
         0,
         nullptr,
         {"new.bin"},
         [](const std::string& f) { EXPECT_EQ(statusOf(f + "/new.bin").st_mode & 07777, 0666u); }},
    };
}

TEST(SphereRenderFiles, TargetsOfEveryKindAreWrittenOrRefusedWithTheRealReason) {
    runFaultCases(targetCases());
}

// A picture on a disk would overwrite what the disk holds: refused, and the node stays.
TEST(SphereRenderFiles, ABlockDeviceIsRefused) {
    const auto makeDisk = [](const std::string& f) {
        ASSERT_EQ(::mknod((f + "/disk").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    };
    {
        TemporaryDirectory trial;
        if (::mknod(trial.path("disk").c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) {
            GTEST_SKIP() << "cannot make a block device node: " << std::strerror(errno);
        }
    }
    runFaultCases({
        {"a block device",
         makeDisk,
         {"--indices", "disk"},
         "",
         "",
         2,
         "cannot write 'disk': it is a block device",
         {"disk"},
         [](const std::string& f) { EXPECT_TRUE(S_ISBLK(statusOf(f + "/disk").st_mode)); }},
    });
}

// Root may give a file to anyone: the replaced file's owner and group stay.
TEST(SphereRenderFiles, AReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    runFaultCases({
        {"owner and group kept",
         [](const std::string& f) {
             writeFile(f + "/theirs.bin", "old");
             ASSERT_EQ(::chown((f + "/theirs.bin").c_str(), 1234, 5678), 0);
             ::chmod((f + "/theirs.bin").c_str(), 0640);
         },
         {"--indices", "theirs.bin"},
         "",
         "",
         0,
         nullptr,
         {"theirs.bin"},
         [](const std::string& f) {
             const struct stat status = statusOf(f + "/theirs.bin");
             EXPECT_EQ(status.st_uid, 1234u);
             EXPECT_EQ(status.st_gid, 5678u);
             EXPECT_EQ(status.st_mode & 07777, 0640u);
             expectIndices(f + "/theirs.bin");
         }},
    });
}

constexpr uid_t nobody = 65534;

// Runs as nobody through setpriv: a copy of the tool that anyone may reach, wherever the build
// folder is.
class AsNobody {
public:
    AsNobody() {
        std::filesystem::copy_file(renderTool, tool.path("sphere-render"));
        ::chmod(folderOf(tool).c_str(), 0755);
        ::chmod(tool.path("sphere-render").c_str(), 0755);
    }

    // For renderIn's commands before the run.
    std::string before() const {
        return "shift; set -- /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" +
               tool.path("sphere-render") + "' \"$@\"; ";
    }

    // The tool's command line as nobody.
    std::vector<std::string> command() const {
        return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                tool.path("sphere-render")};
    }

    // Why a test cannot run as another user here, or empty.
    static std::string whyNot() {
        if (::geteuid() != 0) return "needs root to run as another user";
        if (::access("/usr/bin/setpriv", X_OK) != 0) return "needs setpriv";
        return {};
    }

private:
    TemporaryDirectory tool;
};

void linkAsNobody(const std::string& linkText, const std::string& path) {
    const std::string command =
        "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups "
        "ln -s '" +
        linkText + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// An editor refuses a file its user may not write, and so does the tool, before drawing. A file
// the caller may write is replaced, and becomes the caller's where it may not be given back;
// another user's file in a sticky folder may not be replaced at all, and stays as it was.
TEST(SphereRenderFiles, AnotherUsersFileIsReplacedOnlyWhereTheCallerMayWriteIt) {
    if (const std::string why = AsNobody::whyNot(); !why.empty()) GTEST_SKIP() << why;
    const AsNobody asNobody;
    const auto inNobodysFolder = [](mode_t mode, uid_t owner) {
        return [mode, owner](const std::string& f) {
            ASSERT_EQ(::chown(f.c_str(), nobody, nobody), 0);
            writeFile(f + "/out.bin", "old");
            ASSERT_EQ(::chown((f + "/out.bin").c_str(), owner, owner), 0);
            ::chmod((f + "/out.bin").c_str(), mode);
        };
    };
    const auto stillOld = [](const std::string& f) { expectContents(f + "/out.bin", "old"); };
    runFaultCases({
        {"root's read-only file in the caller's folder",
         inNobodysFolder(0444, 0),
         {"--indices", "out.bin"},
         asNobody.before(),
         "",
         2,
         "cannot write 'out.bin': it is read-only",
         {"out.bin"},
         [&stillOld](const std::string& f) {
             stillOld(f);
             EXPECT_EQ(statusOf(f + "/out.bin").st_uid, 0u);
         }},
        {"the caller's own read-only file",
         inNobodysFolder(0444, nobody),
         {"--indices", "out.bin"},
         asNobody.before(),
         "",
         2,
         "cannot write 'out.bin': it is read-only",
         {"out.bin"},
         stillOld},
        {"root's file that the caller may write: replaced, now the caller's, its mode kept",
         inNobodysFolder(0666, 0),
         {"--indices", "out.bin"},
         asNobody.before(),
         "",
         0,
         nullptr,
         {"out.bin"},
         [](const std::string& f) {
             expectIndices(f + "/out.bin");
             EXPECT_EQ(statusOf(f + "/out.bin").st_uid, nobody);
             EXPECT_EQ(statusOf(f + "/out.bin").st_mode & 07777, 0666u);
         }},
        {"another user's file in a sticky folder, whose rename the kernel refuses: before the "
         "drawing",
         [](const std::string& f) {
             ::chmod(f.c_str(), 01777);
             writeFile(f + "/out.bin", "old");
             ASSERT_EQ(::chown((f + "/out.bin").c_str(), 1234, 1234), 0);
             ::chmod((f + "/out.bin").c_str(), 0666);
         },
         {"--indices", "out.bin"},
         asNobody.before(),
         "",
         2,
         "cannot write 'out.bin': it is another user's file in a sticky folder",
         {"out.bin"},
         stillOld},
    });
    TemporaryDirectory directory;
    inNobodysFolder(0444, 0)(folderOf(directory));
    const auto run = renderIn(folderOf(directory), {"sphere640", "--png", "out.bin"},
                              asNobody.before());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.standardOutput, "") << "refused before the drawing: not even the start line";
}

// The kernel's protection for sticky folders that anyone may write, whatever the machine's
// setting: a link there may have been planted by anyone, and is followed only when it is the
// caller's or the folder owner's. Root is the caller; the victim is root's private file.
TEST(SphereRenderFiles, ALinkInASharedFolderIsFollowedOnlyWhenTheCallersOrTheFolderOwners) {
    if (const std::string why = AsNobody::whyNot(); !why.empty()) GTEST_SKIP() << why;
    const auto folders = [](const std::string& f, mode_t sharedMode, uid_t sharedOwner) {
        ::chmod(f.c_str(), 0755);
        std::filesystem::create_directory(f + "/private");
        writeFile(f + "/private/victim", "secret");
        ::chmod((f + "/private/victim").c_str(), 0600);
        std::filesystem::create_directory(f + "/shared");
        ASSERT_EQ(::chown((f + "/shared").c_str(), sharedOwner, sharedOwner), 0);
        ::chmod((f + "/shared").c_str(), sharedMode);
    };
    const auto plantedIn = [&folders](mode_t sharedMode, uid_t sharedOwner) {
        return [&folders, sharedMode, sharedOwner](const std::string& f) {
            folders(f, sharedMode, sharedOwner);
            linkAsNobody("../private/victim", f + "/shared/out.bin");
        };
    };
    const auto victimKept = [](const std::string& f) {
        expectContents(f + "/private/victim", "secret");
        expectLink(f + "/shared/out.bin", "../private/victim");
    };
    const auto victimReplaced = [](const std::string& f) {
        expectIndices(f + "/private/victim");
        expectLink(f + "/shared/out.bin", "../private/victim");
    };
    const char* refusal =
        "cannot write 'shared/out.bin': 'shared/out.bin' is another user's link in a sticky "
        "folder that anyone may write, and is not followed";
    runFaultCases({
        {"another user's link in root's sticky folder",
         plantedIn(01777, 0),
         {"--indices", "shared/out.bin"},
         "",
         "",
         2,
         refusal,
         {"private", "shared"},
         victimKept},
        {"the same reached through a link of the caller's: the message names the planted one",
         [&plantedIn](const std::string& f) {
             plantedIn(01777, 0)(f);
             symlinkAt("shared/out.bin", f + "/mine.bin");
         },
         {"--indices", "mine.bin"},
         "",
         "",
         2,
         "cannot write 'mine.bin': 'shared/out.bin' is another user's link",
         {"mine.bin", "private", "shared"},
         victimKept},
        {"a link of the caller's to another user's link there to a device, not written either",
         [&folders](const std::string& f) {
             folders(f, 01777, 0);
             linkAsNobody("/dev/null", f + "/shared/out.bin");
             symlinkAt("shared/out.bin", f + "/mine.bin");
         },
         {"--indices", "mine.bin"},
         "",
         "",
         2,
         "cannot write 'mine.bin': 'shared/out.bin' is another user's link",
         {"mine.bin", "private", "shared"},
         nullptr},
        {"the caller's own link there is followed",
         [&folders](const std::string& f) {
             folders(f, 01777, 0);
             symlinkAt("../private/victim", f + "/shared/out.bin");
         },
         {"--indices", "shared/out.bin"},
         "",
         "",
         0,
         nullptr,
         {"private", "shared"},
         victimReplaced},
        {"a link of the folder owner's is followed",
         plantedIn(01777, nobody),
         {"--indices", "shared/out.bin"},
         "",
         "",
         0,
         nullptr,
         {"private", "shared"},
         victimReplaced},
        {"a folder that anyone may write but is not sticky is not shared in this sense",
         plantedIn(0777, 0),
         {"--indices", "shared/out.bin"},
         "",
         "",
         0,
         nullptr,
         {"private", "shared"},
         victimReplaced},
    });
}

bool canMakeMountNamespace() {
    return ::geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0;
}

// Nothing of the writing needs /proc: in a mount namespace without it, the file is still put in
// place.
TEST(SphereRenderFiles, WithoutProcTheFileIsStillPutInPlace) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes read /proc themselves";
#endif
    if (!canMakeMountNamespace()) GTEST_SKIP() << "needs a mount namespace of its own";
    const std::string withoutProc =
        "set -- unshare -m sh -c 'umount -l /proc && exec \"$@\"' sh \"$@\"; ";
    runFaultCases({
        {"a new file",
         nullptr,
         {"--indices", "new.bin"},
         withoutProc,
         "",
         0,
         nullptr,
         {"new.bin"},
         [](const std::string& f) { expectIndices(f + "/new.bin"); }},
        {"a replaced file",
         [](const std::string& f) { writeFile(f + "/old.bin", "old"); },
         {"--indices", "old.bin"},
         withoutProc,
         "",
         0,
         nullptr,
         {"old.bin"},
         [](const std::string& f) { expectIndices(f + "/old.bin"); }},
    });
}

// Started with standard input and output closed where /dev/null cannot be opened (a tmpfs over
// /dev), the process would hand their numbers to the first files it opens, and the start line
// would go into the picture.
TEST(SphereRenderFiles, NoOutputFileTakesAClosedStandardDescriptor) {
    if (!canMakeMountNamespace()) GTEST_SKIP() << "needs a mount namespace of its own";
    TemporaryDirectory reference;
    const auto made = renderIn(folderOf(reference),
                               {"sphere640", "--png", "out.png", "--indices", "out.idx"});
    ASSERT_EQ(made.exitStatus, 0) << made.standardError;
    const std::string png = testing::readFile(reference.path("out.png"));
    const std::string indices = testing::readFile(reference.path("out.idx"));
    const std::string withoutDevNull =
        "set -- unshare -m sh -c 'mount -t tmpfs sphere /dev && exec \"$@\"' sh \"$@\"; ";
    const auto pngAsMade = [&png](const std::string& f) { expectContents(f + "/out.png", png); };
    const auto bothAsMade = [&png, &indices](const std::string& f) {
        expectContents(f + "/out.png", png);
        expectContents(f + "/out.idx", indices);
    };
    runFaultCases({{"standard input and output closed",
                    nullptr,
                    {"--png", "out.png"},
                    withoutDevNull,
                    " <&- >&-",
                    0,
                    nullptr,
                    {"out.png"},
                    pngAsMade},
                   {"all three closed, two outputs",
                    nullptr,
                    {"--png", "out.png", "--indices", "out.idx"},
                    withoutDevNull,
                    " <&- >&- 2>&-",
                    0,
                    nullptr,
                    {"out.idx", "out.png"},
                    bothAsMade}},
                  "sphere640");
}

// Both files are written and flushed before either is put in place: where the second cannot be
// written, the first stays old too.
TEST(SphereRenderFiles, WhereOneOutputCannotBeWrittenBothOldFilesStay) {
    const auto oldFiles = [](const std::string& f) {
        writeFile(f + "/out.png", "old");
        writeFile(f + "/out.idx", "old");
    };
    const auto bothOld = [](const std::string& f) {
        expectContents(f + "/out.png", "old");
        expectContents(f + "/out.idx", "old");
    };
    // 51,200 bytes: room for sphere640's PNG (about 33 KB), not for its indices (300 KB)
    runFaultCases({{"a file size limit",
                    oldFiles,
                    {"--png", "out.png", "--indices", "out.idx"},
                    "ulimit -f 100; ",
                    "",
                    2,
                    "cannot write 'out.idx': File too large",
                    {"out.idx", "out.png"},
                    bothOld}},
                  "sphere640");

    if (!canMakeMountNamespace()) {
        GTEST_SKIP() << "a full disk needs a mount namespace of its own (the size limit passed)";
    }
    // a tmpfs of 64 KiB over the folder, gone with the namespace: what is left is listed there
    TemporaryDirectory directory;
    const auto run = testing::runProcess(
        {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
         "cd \"$1\" && mount -t tmpfs -o size=64k sphere \"$1\" && cd \"$1\" && "
         "printf old > out.png && printf old > out.idx || exit 99; "
         "\"$0\" sphere640 --png out.png --indices out.idx; echo \" $?\"; ls -A; "
         "cat out.png out.idx",
         renderTool, folderOf(directory)});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("cannot write 'out.idx': No space left on device"),
              std::string::npos)
        << run.standardError;
    EXPECT_EQ(run.standardOutput, "refrac = 1962 2\nout.idx\nout.png\noldold");
}

// On a terminal the start line has no line end: a message that follows it, as a file's error
// at the end does, starts a line of its own.
TEST(SphereRenderFiles, ALateErrorOnATerminalStartsALineOfItsOwn) {
    TemporaryDirectory directory;
    const std::string path = directory.path("out.bin");
    const auto run = testing::runOnTerminal({renderTool, "sphere640", "--indices", path}, [] {
        const rlimit limit = {4096, 4096};  // the indices fail only as they are written
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.exitStatus, 2) << run.standardOutput;
    EXPECT_EQ(run.standardOutput,
              "refrac = 1962\r\nsphere-render: cannot write '" + path + "': File too large\r\n");
}

TEST(SphereRenderFiles, BothOutputsNamingOneFileAreRefusedBeforeDrawing) {
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> setUp;
        std::string png, indices;
    };
    const auto fileA = [](const std::string& f) { writeFile(f + "/a", "old"); };
    const std::vector<Case> cases = {
        {"a new file, twice by other names", nullptr, "a", "./a"},
        {"through a folder and back",
         [](const std::string& f) { std::filesystem::create_directory(f + "/d"); }, "a", "d/../a"},
        {"a file and a link to it", fileA, "a", "link"},
        {"a link to a file not yet there, and that file", nullptr, "link", "a"},
        {"a file and another name of it",
         [](const std::string& f) {
             writeFile(f + "/a", "old");
             ASSERT_EQ(::link((f + "/a").c_str(), (f + "/b").c_str()), 0);
         },
         "a", "b"},
        {"an existing file by its absolute path", fileA, "a", "{}/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        const std::string folder = folderOf(directory);
        if (c.setUp) c.setUp(folder);
        ASSERT_EQ(::symlink("a", (folder + "/link").c_str()), 0);
        const std::vector<std::string> before = sorted(directory.entries());
        const std::string indices = c.indices == "{}/a" ? folder + "/a" : c.indices;
        const auto run = renderIn(folder, {"sphere640", "--png", c.png, "--indices", indices});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.standardError.find("name the same file"), std::string::npos)
            << run.standardError;
        EXPECT_EQ(run.standardOutput, "");  // nothing drawn: not even the start line
        EXPECT_EQ(sorted(directory.entries()), before);
        if (std::count(before.begin(), before.end(), "a") == 1) {
            expectContents(folder + "/a", "old");
        }
    }
    TemporaryDirectory directory;
    const auto run = renderIn(folderOf(directory),
                              {"sphere320", "--png", "/dev/null", "--indices", "/dev/../dev/null"});
    EXPECT_EQ(run.exitStatus, 0) << "the null device holds nothing to mix up";
}

// A pipe is written in place; a reader that left is a write that failed. The reader is a thread
// of the test's own: it shares the pipe's name and `received` with the test, which reads
// `received` only after joining it.
TEST(SphereRenderFiles, APipeIsWrittenInPlaceAndAReaderThatLeftIsReported) {
    for (const bool readerStays : {true, false}) {
        SCOPED_TRACE(readerStays ? "the reader reads it all" : "the reader has left");
        TemporaryDirectory directory;
        const std::string fifo = directory.path("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::size_t received = 0;
        std::thread reader([&] {
            const int descriptor = ::open(fifo.c_str(), O_RDONLY);
            char buffer[4096];
            ssize_t length = 0;
            while (readerStays && (length = ::read(descriptor, buffer, sizeof buffer)) > 0) {
                received += static_cast<std::size_t>(length);
            }
            ::close(descriptor);
        });
        // sphere640's indices are more than a pipe holds (64 KiB): the write waits for the
        // reader, so a reader that left before it has surely left when it fails
        const auto run = renderIn(folderOf(directory), {"sphere640", "--indices", "fifo"});
        // A run that never opened the pipe must not leave the reader waiting in its open; closed
        // at once, so that a reader already reading still sees the end of the file.
        const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) ::close(unblock);
        reader.join();
        EXPECT_EQ(run.signal, 0);
        if (readerStays) {
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            EXPECT_EQ(received, 640u * 480u);
        } else {
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_NE(run.standardError.find("cannot write 'fifo': Broken pipe"), std::string::npos)
                << run.standardError;
        }
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"fifo"});
    }
}

// Starts sphere-render in folder writing out.png and out.idx, with no output and no core file.
// A sanitizer's crash report for a fault signal sent from outside is left out: the signal takes
// its course as in a plain build.
pid_t startRender(const std::string& folder) {
    const std::string defaultFaults =
        "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
    std::string asanOptions = "verify_asan_link_order=0:" + defaultFaults;
    std::string tsanOptions = defaultFaults;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("ASAN_OPTIONS=", 0) == 0) {
            asanOptions = variable.substr(13) + ":" + asanOptions;
        } else if (variable.rfind("TSAN_OPTIONS=", 0) == 0) {
            tsanOptions = variable.substr(13) + ":" + tsanOptions;
        } else {
            environment.push_back(variable);
        }
    }
    environment.push_back("ASAN_OPTIONS=" + asanOptions);
    environment.push_back("TSAN_OPTIONS=" + tsanOptions);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {renderTool, "sphere320", "--png",
                                      "out.png",  "--indices", "out.idx"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

struct StormResult {
    int runs = 0;
    int endedEarly = 0;   // runs that did not end with status 0
    int hung = 0;         // runs still there a long while after the signal
    int broken = 0;       // runs that left a file neither whole old nor whole new, or another file
    int mixed = 0;        // runs that left one file new beside the other old
    int temporaries = 0;  // runs that left a hidden temporary beside them
};

// Waits for child to end; false when it is still there after a limit far above a whole run's
// length, and then it is killed.
bool awaitEnd(pid_t child, int& status) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs sphere-render runs times over old files, each run hit by signalNumber at a random moment
// of its run (most often in its first milliseconds), and sorts what each leaves in the folder.
StormResult signalStorm(int signalNumber, int runs) {
    TemporaryDirectory directory;
    const std::string folder = folderOf(directory);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    awaitEnd(startRender(folder), status);
    const auto wholeRun = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string newPng = testing::readFile(folder + "/out.png");
    const std::string newIndices = testing::readFile(folder + "/out.idx");
    EXPECT_EQ(newIndices.size(), indexBytes320);
    const std::string oldPng = "an old picture", oldIndices = "old indices";

    std::mt19937 random(static_cast<unsigned>(signalNumber));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    StormResult result;
    for (result.runs = 0; result.runs < runs; ++result.runs) {
        writeFile(folder + "/out.png", oldPng);
        writeFile(folder + "/out.idx", oldIndices);
        const double u = unit(random);
        const pid_t child = startRender(folder);
        const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(wholeRun * u * u);
        std::this_thread::sleep_for(delay);
        ::kill(child, signalNumber);
        result.hung += !awaitEnd(child, status);
        result.endedEarly += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string png = testing::readFile(folder + "/out.png");
        const std::string indices = testing::readFile(folder + "/out.idx");
        bool whole = (png == oldPng || png == newPng) &&
                     (indices == oldIndices || indices == newIndices);
        bool temporary = false;
        for (const std::string& name : directory.entries()) {
            if (name.starts_with(".sphere-render-")) {
                temporary = true;
            } else {
                whole = whole && (name == "out.png" || name == "out.idx");
            }
            std::filesystem::remove(folder + "/" + name);
        }
        result.broken += !whole;
        result.mixed += whole && (png == newPng) != (indices == newIndices);
        result.temporaries += temporary;
    }
    std::printf(
        "signal storm: %s: %d runs, %d ended early, %d hung, %d broken, %d mixed, "
        "%d with a temporary left\n",
        strsignal(signalNumber), result.runs, result.endedEarly, result.hung, result.broken,
        result.mixed, result.temporaries);
    return result;
}

// SPHERE_SIGNAL_STORM sets the runs for each signal.
int stormRuns() {
    const char* runs = std::getenv("SPHERE_SIGNAL_STORM");
    return runs != nullptr ? std::atoi(runs) : 12;
}

class SignalStorm : public ::testing::TestWithParam<int> {};

#ifdef __SANITIZE_THREAD__
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif

// The signals that ThreadSanitizer may take as its own when they arrive while its code runs:
// the faults, and SIGABRT.
bool isFaultSignal(int signalNumber) {
    return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE ||
           signalNumber == SIGILL || signalNumber == SIGTRAP || signalNumber == SIGSYS ||
           signalNumber == SIGABRT;
}

TEST_P(SignalStorm, LeavesBothOldFilesOrBothNewAndNothingElse) {
    // ThreadSanitizer takes a fault signal that arrives while its own code runs for a fault of
    // its own and ends the process without the program's handler; the other builds test it.
    if (underThreadSanitizer && isFaultSignal(GetParam())) {
        GTEST_SKIP() << "a fault signal under ThreadSanitizer's own fault handling";
    }
    const StormResult result = signalStorm(GetParam(), stormRuns());
    EXPECT_EQ(result.broken, 0);
    EXPECT_EQ(result.mixed, 0);
    EXPECT_EQ(result.temporaries, 0);
    EXPECT_EQ(result.hung, 0);
    EXPECT_GT(result.endedEarly, 0) << "no run was hit by the signal";
}

// Every signal a process can catch whose default is to end it (SIGPIPE and SIGXFSZ are
// failed writes to the tool).
INSTANTIATE_TEST_SUITE_P(EveryCatchableSignal, SignalStorm,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT,
                                           SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,
                                           SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL,
                                           SIGPWR, SIGSYS, SIGRTMIN, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = sigabbrev_np(info.param) != nullptr
                                                    ? sigabbrev_np(info.param)
                                                    : "";
                             if (info.param == SIGRTMIN) name = "RTMIN";
                             if (info.param == SIGRTMAX) name = "RTMAX";
                             return name;
                         });

// No handler runs on SIGKILL: each file is still whole, old or new, but a hidden temporary may
// stay beside them, and between the two renames one file may be new beside the other old.
TEST(SphereRenderFiles, SigkillLeavesEachFileWholeOldOrWholeNew) {
    const StormResult result = signalStorm(SIGKILL, stormRuns());
    EXPECT_EQ(result.broken, 0);
    EXPECT_EQ(result.hung, 0);
    EXPECT_GT(result.endedEarly, 0) << "no run was hit by the signal";
}

// A run held between its drawing and its files: standard output is a full pipe, so sphere640's
// start line, written when the program ends and before the files are, waits there until
// release() reads the pipe. What a test changes meanwhile, the tool meets only at its end.
class HeldAtTheEnd {
public:
    HeldAtTheEnd(const std::string& folder, std::vector<std::string> command) {
        int out[2], errors[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) std::abort();
        ::fcntl(out[1], F_SETPIPE_SZ, 4096);
        ::fcntl(out[1], F_SETFL, O_NONBLOCK);
        const std::string filler(512, 'x');
        while (::write(out[1], filler.data(), filler.size()) > 0) fillerBytes += filler.size();
        ::fcntl(out[1], F_SETFL, 0);
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(errors[1], STDERR_FILENO);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(errors[1]);
        output = out[0];
        errorOutput = errors[0];
    }
    ~HeldAtTheEnd() {
        if (child > 0) release();
    }
    HeldAtTheEnd(const HeldAtTheEnd&) = delete;
    HeldAtTheEnd& operator=(const HeldAtTheEnd&) = delete;

    // True once the run waits in its write of standard output; false where it ended before it.
    bool awaitHeld() { return awaitCall(std::to_string(SYS_write) + " 0x1 "); }

    // True once the run waits in a system call whose number and arguments start as call does;
    // false where it ended before it.
    bool awaitCall(const std::string& call) {
        const std::string syscall = "/proc/" + std::to_string(child) + "/syscall";
        const std::string& held = call;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (testing::readFile(syscall).starts_with(held)) return true;
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                ended = status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Reads standard output to its end, and waits for the run. Its standard output is the
    // program's alone, without what filled the pipe.
    testing::ProcessResult release() {
        testing::ProcessResult result;
        char buffer[4096];
        for (ssize_t length; (length = ::read(output, buffer, sizeof buffer)) > 0;) {
            result.standardOutput.append(buffer, static_cast<std::size_t>(length));
        }
        for (ssize_t length; (length = ::read(errorOutput, buffer, sizeof buffer)) > 0;) {
            result.standardError.append(buffer, static_cast<std::size_t>(length));
        }
        ::close(output);
        ::close(errorOutput);
        int status = ended.value_or(0);
        if (!ended) ::waitpid(child, &status, 0);
        child = -1;
        result.standardOutput.erase(0, std::min(fillerBytes, result.standardOutput.size()));
        if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        return result;
    }

    pid_t pid() const { return child; }

private:
    pid_t child = -1;
    int output = -1, errorOutput = -1;
    std::size_t fillerBytes = 0;
    std::optional<int> ended;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

// The machine's fs.protected_symlinks, which the tool does not rely on: with 1 the kernel, too,
// refuses another user's link in a shared folder.
std::string protectedSymlinks() {
    std::string setting = testing::readFile("/proc/sys/fs/protected_symlinks");
    while (!setting.empty() && setting.back() == '\n') setting.pop_back();
    return setting.empty() ? "unknown" : setting;
}

// Runs body in a child process as the second user of these tests, uid and gid 65534 with no
// groups, as setpriv --reuid=65534 --regid=65534 --clear-groups makes it; it dies with the test.
pid_t startAsNobody(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0) {
            ::_exit(126);
        }
        body();
        ::_exit(0);
    }
    return child;
}

// Another user's race against root's run, in a sticky folder of the test's own that anyone may
// write: the attacker keeps exchanging its pipe, the output, with its link to root's private
// file, as fast as it can, from before each run's check to after its end. However the moments
// fall, the private file is never written: a pipe is opened once and checked to be the one the
// path led to, and a link there is another user's.
TEST(SphereRenderFiles, APipeSwappedForALinkToRootsFileNeverLeadsThere) {
    if (const std::string why = AsNobody::whyNot(); !why.empty()) GTEST_SKIP() << why;
    TemporaryDirectory directory;
    const std::string folder = folderOf(directory);
    ::chmod(folder.c_str(), 0755);
    std::filesystem::create_directory(folder + "/private");
    ::chmod((folder + "/private").c_str(), 0700);
    const std::string victim = folder + "/private/victim", secret = "root's own";
    writeFile(victim, secret);
    const std::string shared = folder + "/shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t attacker = startAsNobody([&] {
        const std::string pipe = shared + "/pipe", link = shared + "/link";
        if (::mkfifo(pipe.c_str(), 0666) != 0 || ::symlink(victim.c_str(), link.c_str()) != 0) {
            return;
        }
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        std::ignore = ::write(ready[1], "r", 1);
        char buffer[65536];
        for (;;) {
            ::renameat2(AT_FDCWD, pipe.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
            std::ignore = ::read(reader, buffer, sizeof buffer);
        }
    });
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the attacker could not set up";
    ::close(ready[0]);

    int wrote = 0, refused = 0, overwritten = 0;
    const int tries = underSanitizer ? 50 : 200;  // a sanitized run starts slowly
    for (int i = 0; i < tries; ++i) {
        const auto run = renderIn(folder, {"sphere320", "--indices", "shared/pipe"});
        wrote += run.exitStatus == 0;
        refused += run.exitStatus == 2;
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 2) << run.standardError;
        if (testing::readFile(victim) != secret) {
            ++overwritten;
            writeFile(victim, secret);
        }
    }
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);
    std::printf(
        "fs.protected_symlinks = %s: %d runs, %d wrote the pipe, %d refused, %d wrote "
        "root's file\n",
        protectedSymlinks().c_str(), tries, wrote, refused, overwritten);
    EXPECT_EQ(overwritten, 0);
    EXPECT_GT(wrote, 0) << "no run got as far as the pipe: the race was not run";
}

// Another user's link to a folder, planted in a sticky folder that anyone may write, leads
// root's output out of it as surely as a link at the end does; wherever it stands in the path,
// it is refused and named.
TEST(SphereRenderFiles, AnotherUsersLinkInAnyFolderPartIsRefusedAndNamed) {
    if (const std::string why = AsNobody::whyNot(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* what;
        std::string from;  // the run's folder, under the test's
        std::string path;  // "{}": the test's folder
        std::string link;  // as the message names it
    };
    const std::vector<Case> cases = {
        {"the first folder part", "/shared", "x/deeper/motd", "x"},
        {"a middle folder part", "", "shared/x/deeper/motd", "shared/x"},
        {"the last folder part", "", "shared/x/motd", "shared/x"},
        {"the last folder part of an absolute path", "", "{}/shared/x/motd", "{}/shared/x"},
        {"reached through a link of the caller's", "", "mine/motd", "shared/x"},
        {"after a way up and back", "/shared", "../shared/./x/motd", "../shared/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        const std::string folder = folderOf(directory);
        ::chmod(folder.c_str(), 0755);
        std::filesystem::create_directories(folder + "/private/deeper");
        ::chmod((folder + "/private").c_str(), 0700);
        writeFile(folder + "/private/motd", "root's own");
        writeFile(folder + "/private/deeper/motd", "root's own");
        std::filesystem::create_directory(folder + "/shared");
        ::chmod((folder + "/shared").c_str(), 01777);
        linkAsNobody(folder + "/private", folder + "/shared/x");
        symlinkAt("shared/x", folder + "/mine");
        const auto withFolder = [&folder](std::string text) {
            if (text.starts_with("{}")) text.replace(0, 2, folder);
            return text;
        };
        const std::string path = withFolder(c.path);
        const auto run = renderIn(folder + c.from, {"sphere320", "--indices", path});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.standardError.find("cannot write '" + path + "': '" + withFolder(c.link) +
                                         "' is another user's link in a sticky folder"),
                  std::string::npos)
            << run.standardError;
        expectContents(folder + "/private/motd", "root's own");
        expectContents(folder + "/private/deeper/motd", "root's own");
        EXPECT_EQ(sorted(entriesOf(folder + "/private")), sorted({"deeper", "motd"}));
    }
}

// A pipe that is replaced, between the drawing and the writing, by a regular file larger than
// the picture or by a link to root's private file: the pipe is written, through the descriptor
// opened before the drawing, and what took its name stays whole.
TEST(SphereRenderFiles, APipeReplacedBeforeItIsWrittenLeavesWhatTookItsNameWhole) {
    const std::string large(100'000, 'o');
    struct Case {
        const char* what;
        std::function<void(const std::string& folder, const std::string& victim)> replace;
    };
    const std::vector<Case> cases = {
        {"by a larger regular file",
         [&large](const std::string& f, const std::string&) {
             writeFile(f + "/large", large);
             ASSERT_EQ(::rename((f + "/large").c_str(), (f + "/pipe").c_str()), 0);
         }},
        {"by a link to a private file",
         [](const std::string& f, const std::string& victim) {
             ASSERT_EQ(::unlink((f + "/pipe").c_str()), 0);
             symlinkAt(victim, f + "/pipe");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory, elsewhere;
        const std::string folder = folderOf(directory);
        const std::string victim = elsewhere.path("victim");
        writeFile(victim, large);
        ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);
        const int reader = ::open((folder + "/pipe").c_str(), O_RDONLY | O_NONBLOCK);
        HeldAtTheEnd run(folder, {renderTool, "sphere640", "--png", "pipe"});
        ASSERT_TRUE(run.awaitHeld());
        c.replace(folder, victim);
        const auto result = run.release();
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        std::string received(65536, '\0');
        const ssize_t length = ::read(reader, received.data(), received.size());
        ::close(reader);
        EXPECT_TRUE(length > 8 && received.starts_with("\x89PNG")) << "the pipe got no picture";
        expectContents(victim, large);
        if (S_ISREG(statusOf(folder + "/pipe", false).st_mode)) {
            expectContents(folder + "/pipe", large);
        }
    }
}

// A pipe with no reader waits for one, before the drawing, and SIGINT or SIGTERM ends the wait
// as it ends any program, leaving nothing behind.
TEST(SphereRenderFiles, APipeWaitsForItsReaderUntilASignalEndsTheWait) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TemporaryDirectory directory;
        const std::string folder = folderOf(directory);
        ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);
        HeldAtTheEnd run(folder,
                         {renderTool, "sphere640", "--png", "out.png", "--indices", "pipe"});
        ASSERT_TRUE(run.awaitCall(std::to_string(SYS_openat) + " "));
        ::kill(run.pid(), signalNumber);
        const auto result = run.release();
        EXPECT_EQ(result.signal, signalNumber) << result.standardError;
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"pipe"});
    }
}

// A file's attributes as chattr sets them (FS_IOC_SETFLAGS), cleared again before the test's
// folders are removed.
class FileAttributes {
public:
    FileAttributes() = default;
    FileAttributes(const FileAttributes&) = delete;
    FileAttributes& operator=(const FileAttributes&) = delete;
    ~FileAttributes() {
        for (const std::string& path : paths) set(path, 0);
    }

    // 0, or the errno of a file system or a process that cannot set them.
    int add(const std::string& path, int flags) {
        paths.push_back(path);
        return set(path, flags);
    }

    // Why the test cannot set them in a folder like the test's, or empty.
    static std::string whyNot() {
        if (::geteuid() != 0) return "only root may make a file append-only";
        TemporaryDirectory trial;
        writeFile(trial.path("file"), "");
        FileAttributes attributes;
        if (const int error = attributes.add(trial.path("file"), FS_APPEND_FL); error != 0) {
            return "the file system of " + trial.path("") +
                   " keeps no append-only attribute: " + std::strerror(error);
        }
        return {};
    }

private:
    static int set(const std::string& path, int flags) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int old = 0;
        int error = descriptor < 0 || ::ioctl(descriptor, FS_IOC_GETFLAGS, &old) != 0 ? errno : 0;
        int changed = (old & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) | flags;
        if (error == 0 && ::ioctl(descriptor, FS_IOC_SETFLAGS, &changed) != 0) error = errno;
        if (descriptor >= 0) ::close(descriptor);
        return error;
    }
    std::vector<std::string> paths;
};

// Where the indices cannot be put in place, the old PNG stays too, and the old indices: refused
// before the drawing where it can be known then (no start line), and otherwise at the end with
// the PNG's exchange undone.
struct ReplaceCase {
    const char* what;
    std::function<void(const std::string& folder, FileAttributes& attributes)> setUp;
    std::function<void(const std::string& folder, FileAttributes& attributes)> atTheEnd;
    const char* message;
    bool oldPng = true;  // an old PNG there to begin with
};

void runReplaceCases(const std::vector<ReplaceCase>& cases,
                     const std::vector<std::string>& tool = {renderTool}) {
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        const std::string folder = folderOf(directory);
        FileAttributes attributes;
        ::chmod(folder.c_str(), 0777);
        if (c.oldPng) writeFile(folder + "/out.png", "old picture");
        writeFile(folder + "/out.idx", "old indices");
        ::chmod((folder + "/out.png").c_str(), 0666);
        ::chmod((folder + "/out.idx").c_str(), 0666);
        c.setUp(folder, attributes);
        std::vector<std::string> command = tool;
        for (const char* word : {"sphere640", "--png", "out.png", "--indices", "out.idx"}) {
            command.emplace_back(word);
        }
        HeldAtTheEnd run(folder, command);
        const bool held = run.awaitHeld();
        EXPECT_EQ(held, c.atTheEnd != nullptr) << "refused before the drawing: not held";
        if (held && c.atTheEnd) c.atTheEnd(folder, attributes);
        const auto result = run.release();
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.standardError.find(c.message), std::string::npos) << result.standardError;
        EXPECT_EQ(result.standardOutput, c.atTheEnd ? "refrac = 1962" : "");
        if (c.oldPng) expectContents(folder + "/out.png", "old picture");
        expectContents(folder + "/out.idx", "old indices");
        EXPECT_EQ(sorted(directory.entries()),
                  c.oldPng ? sorted({"out.idx", "out.png"}) : std::vector<std::string>{"out.idx"});
    }
}

// In a sticky folder only a file's owner, or the folder's, may rename over it (the caller here
// is not root, who may act for any owner).
TEST(SphereRenderFiles, IndicesThatTheStickyRuleKeepsLeaveBothOldFiles) {
    if (const std::string why = AsNobody::whyNot(); !why.empty()) GTEST_SKIP() << why;
    const AsNobody asNobody;
    const auto nobodysPngBesideAnothersIndices = [](const std::string& f, FileAttributes&) {
        ASSERT_EQ(::chown((f + "/out.png").c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown((f + "/out.idx").c_str(), 1234, 1234), 0);
    };
    runReplaceCases(
        {{"a sticky folder: known before the drawing",
          [&](const std::string& f, FileAttributes& a) {
              nobodysPngBesideAnothersIndices(f, a);
              ::chmod(f.c_str(), 01777);
          },
          nullptr, "cannot write 'out.idx': it is another user's file in a sticky folder"},
         {"a folder made sticky during the run: the PNG's exchange undone",
          nobodysPngBesideAnothersIndices,
          [](const std::string& f, FileAttributes&) { ::chmod(f.c_str(), 01777); },
          "cannot write 'out.idx': Operation not permitted"}},
        asNobody.command());
}

// chattr +a and +i keep a file's name in place: the tool finds them before the drawing, and
// where they come during the run, the PNG put in place is taken back.
TEST(SphereRenderFiles, AppendOnlyOrImmutableIndicesLeaveBothOldFiles) {
    if (const std::string why = FileAttributes::whyNot(); !why.empty()) GTEST_SKIP() << why;
    const auto indicesGet = [](int flags) {
        return [flags](const std::string& f, FileAttributes& attributes) {
            ASSERT_EQ(attributes.add(f + "/out.idx", flags), 0);
        };
    };
    const auto none = [](const std::string&, FileAttributes&) {};
    runReplaceCases({
        {"append-only indices", indicesGet(FS_APPEND_FL), nullptr,
         "cannot write 'out.idx': it is append-only"},
        {"immutable indices", indicesGet(FS_IMMUTABLE_FL), nullptr,
         "cannot write 'out.idx': it is immutable"},
        {"an append-only folder",
         [](const std::string& f, FileAttributes& attributes) {
             ASSERT_EQ(attributes.add(f, FS_APPEND_FL), 0);
         },
         nullptr, "cannot write 'out.png': its folder is append-only"},
        {"indices made append-only during the run: the PNG exchanged back", none,
         indicesGet(FS_APPEND_FL), "cannot write 'out.idx': Operation not permitted"},
        {"the same with no old PNG: the new one taken away", none, indicesGet(FS_APPEND_FL),
         "cannot write 'out.idx': Operation not permitted", false},
    });
}

// The access list of a file, as the kernel keeps it (system.posix_acl_access): its owner may
// read and write, user 1234 may read, its group and others nothing.
std::string accessListOf1234() {
    const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &tag, 2);
        std::memcpy(bytes.data() + 2, &permissions, 2);
        std::memcpy(bytes.data() + 4, &id, 4);
        return bytes;
    };
    const std::uint32_t version = 2, any = 0xffffffff;
    std::string list(4, '\0');
    std::memcpy(list.data(), &version, 4);
    return list + entry(0x01, 6, any) + entry(0x02, 4, 1234) + entry(0x04, 0, any) +
           entry(0x10, 4, any) + entry(0x20, 0, any);
}

// Makes path with an attribute of the user's own and accessListOf1234; 0, or the errno of a
// file system that keeps no such attributes.
int giveAttributes(const std::string& path) {
    writeFile(path, "old");
    const std::string list = accessListOf1234();
    if (::setxattr(path.c_str(), "user.origin", "test", 4, 0) != 0 ||
        ::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
        return errno;
    }
    return 0;
}

std::string attributeOf(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return value;
}

// Faults each with a clear sound behaviour, one case each.
TEST(SphereRenderFiles, SmallFaultsHaveTheirSoundBehaviour) {
    const bool withStrace = ::access("/usr/bin/strace", X_OK) == 0;
    std::vector<FaultCase> cases = {
        {"the null device for both outputs: a character device takes both",
         nullptr,
         {"--png", "/dev/null", "--indices", "/dev/null"},
         "",
         "",
         0,
         nullptr,
         {},
         nullptr},
        {"the file standard error goes to",
         nullptr,
         {"--indices", "errors"},
         "",
         " 2> errors",
         2,
         nullptr,
         {"errors"},
         [](const std::string& f) {
             EXPECT_EQ(testing::readFile(f + "/errors"),
                       "sphere-render: cannot write 'errors': it is the standard error, which "
                       "carries the program's messages\n");
         }},
        {"a name with a line end and bytes that are not UTF-8, quoted",
         nullptr,
         {"--indices", "missing/a\nb\xff"},
         "",
         "",
         2,
         "sphere-render: cannot write 'missing/a'$'\\n''b'$'\\377': No such file or directory\n",
         {},
         nullptr},
        {"a process out of descriptors is told so",
         nullptr,
         {"--indices", "out.bin"},
         "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4; ",
         "",
         2,
         "sphere-render: cannot write 'out.bin': Too many open files\n",
         {},
         nullptr},
    };
    const TemporaryDirectory trial;
    if (const int error = giveAttributes(trial.path("file")); error != 0) {
        std::printf("no extended attributes here (%s): they are not checked\n",
                    std::strerror(error));
    } else {
        cases.push_back({"a replaced file's extended attributes and access list are carried over",
                         [](const std::string& f) {
                             writeFile(f + "/kept.bin", "old");
                             ASSERT_EQ(giveAttributes(f + "/kept.bin"), 0);
                         },
                         {"--indices", "kept.bin"},
                         "",
                         "",
                         0,
                         nullptr,
                         {"kept.bin"},
                         [](const std::string& f) {
                             expectIndices(f + "/kept.bin");
                             EXPECT_EQ(attributeOf(f + "/kept.bin", "user.origin"), "test");
                             EXPECT_EQ(attributeOf(f + "/kept.bin", "system.posix_acl_access"),
                                       accessListOf1234());
                             EXPECT_EQ(statusOf(f + "/kept.bin").st_mode & 0777, 0640u);
                         }});
    }
    if (withStrace) {
        cases.push_back(
            {"a replaced file's temporary is the owner's alone from the start",
             [](const std::string& f) {
                 writeFile(f + "/private.bin", "old");
                 ::chmod((f + "/private.bin").c_str(), 0600);
             },
             {"--indices", "private.bin"},
             // (LeakSanitizer cannot work under a tracer)
             "umask 0; export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; "
             "set -- strace -qq -o trace -e trace=openat -e signal=none \"$@\"; ",
             "",
             0,
             nullptr,
             {"private.bin", "trace"},
             [](const std::string& f) {
                 const std::string trace = testing::readFile(f + "/trace");
                 EXPECT_NE(trace.find("\".sphere-render-"), std::string::npos) << trace;
                 for (std::size_t at = 0;
                      (at = trace.find("\".sphere-render-", at)) != std::string::npos; ++at) {
                     const std::string line = trace.substr(at, trace.find('\n', at) - at);
                     EXPECT_NE(line.find("O_CREAT|O_EXCL|O_CLOEXEC, 0600)"), std::string::npos)
                         << line;
                 }
                 EXPECT_EQ(statusOf(f + "/private.bin").st_mode & 07777, 0600u);
             }});
    } else {
        std::printf("no strace: the temporary's first mode is not checked\n");
    }
    runFaultCases(cases);
}

// Out of memory at any point of the run, from the first address space limit at which the
// system can start the tool to one with room enough: the tool says so and ends with status 2
// (or succeeds), never with an exception through libpng or a signal.
TEST(SphereRenderFiles, OutOfMemoryAnywhereIsAMessageAndStatus2) {
    if (underSanitizer)
        GTEST_SKIP() << "a sanitizer's runtime needs more address space than any limit";
    TemporaryDirectory directory;
    const auto runWithin = [&directory](long kibibytes) {
        return renderIn(folderOf(directory),
                        {"sphere640", "--png", "out.png", "--indices", "out.idx"},
                        "ulimit -v " + std::to_string(kibibytes) + " || exit 99; ");
    };
    long enough = 4096;
    while (runWithin(enough).exitStatus != 0 && enough < (1L << 22)) enough *= 2;
    ASSERT_EQ(runWithin(enough).exitStatus, 0) << "not even " << enough << " KiB are enough";
    long low = enough / 2;  // the sweep starts below the least that is enough
    for (long high = enough; high - low > 64;) {
        const long middle = (low + high) / 2;
        (runWithin(middle).exitStatus == 0 ? high : low) = middle;
    }
    int messages = 0;
    for (long kibibytes = std::max(1024L, low - 1024); kibibytes <= low + 64; kibibytes += 16) {
        SCOPED_TRACE(kibibytes);
        const auto run = runWithin(kibibytes);
        const bool notStarted = run.exitStatus == 127;  // the system could not load it
        messages += run.exitStatus == 2;
        EXPECT_EQ(run.signal, 0) << run.standardError;
        EXPECT_TRUE(
            notStarted || run.exitStatus == 0 ||
            (run.exitStatus == 2 && run.standardError.find("sphere-render: ") != std::string::npos))
            << run.exitStatus << ": " << run.standardError;
        EXPECT_EQ(run.standardError.find("bad_alloc"), std::string::npos);
    }
    EXPECT_GT(messages, 0) << "no limit ran out of memory in the tool";
}

// A sanitizer keeps its own handlers of the faults, so its crash report comes as it should:
// here for a SIGSEGV while the run is held at its end, its files checked.
TEST(SphereRenderFiles, ASanitizersCrashReportIsKept) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own fault handler is tested in its build";
#endif
    TemporaryDirectory directory;
    const char* const options = std::getenv("ASAN_OPTIONS");
    const std::string saved = options != nullptr ? options : "";
    ::setenv("ASAN_OPTIONS", (saved + ":handle_segv=1:abort_on_error=0").c_str(), 1);
    HeldAtTheEnd run(folderOf(directory),
                     {renderTool, "sphere640", "--png", "out.png", "--indices", "out.idx"});
    if (options != nullptr) {
        ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
    } else {
        ::unsetenv("ASAN_OPTIONS");
    }
    ASSERT_TRUE(run.awaitHeld());
    ::kill(run.pid(), SIGSEGV);
    const auto result = run.release();
    EXPECT_NE(result.standardError.find("ERROR: AddressSanitizer: SEGV"), std::string::npos)
        << result.standardError;
    EXPECT_EQ(directory.entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace sphere
