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
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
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
        {"another user's file in a sticky folder, whose rename the kernel refuses: before the drawing",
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

}  // namespace
}  // namespace sphere
