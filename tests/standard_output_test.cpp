#include "platform/standard_output.h"

#include <string>
#include <tuple>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/text_format.h"

namespace sphere {
namespace {

std::string readAvailable(int fd) {
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// In a child whose standard output is a pipe: 600 bytes written, then a pause, then the flush.
TEST(StandardOutput, RedirectedTextGoesOutInWholeBlocksOf512AndTheRestAtTheEnd) {
    int output[2], written[2], proceed[2];  // one pipe for each direction of the hand-over
    ASSERT_EQ(::pipe(output), 0);
    ASSERT_EQ(::pipe(written), 0);
    ASSERT_EQ(::pipe(proceed), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        const std::string text(599, 'x');
        writeText("%d", 7);
        writeStandardOutput(text.data(), text.size());
        char go = 0;
        std::ignore = ::write(written[1], "w", 1);  // now the parent looks
        std::ignore = ::read(proceed[0], &go, 1);
        standard_output::flush();
        ::_exit(0);
    }
    ::close(output[1]);
    char step = 0;
    ASSERT_EQ(::read(written[0], &step, 1), 1);
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(readAvailable(output[0]), "7" + std::string(511, 'x'));
    ASSERT_EQ(::write(proceed[1], "g", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(readAvailable(output[0]), std::string(88, 'x'));
}

}  // namespace
}  // namespace sphere
