#include "host/process_launcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace host {
namespace {

using namespace std::chrono_literals;

std::string read_all(int fd) {
  std::string out;
  char buffer[256];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 5000) > 0) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

TEST(ProcessLauncher, TheChildTalksOnTwoPipesAndItsErrorsGoNowhere) {
  ProcessLauncher launcher;
  ChildProcess child = launcher.launch({"/bin/sh", "-c", "read line; echo \"got $line\"; echo noise >&2"});
  EXPECT_EQ(::fcntl(child.read_fd, F_GETPIPE_SZ), 8192);
  EXPECT_EQ(::fcntl(child.write_fd, F_GETPIPE_SZ), 8192);
  EXPECT_TRUE(::fcntl(child.read_fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(child.write_fd, F_GETFD) & FD_CLOEXEC);
  ASSERT_EQ(::write(child.write_fd, "hi\n", 3), 3);
  EXPECT_EQ(read_all(child.read_fd), "got hi\n");
  EXPECT_TRUE(launcher.wait_exit(child.pid, 5s));
  ::close(child.read_fd);
  ::close(child.write_fd);
}

TEST(ProcessLauncher, WritingToAChildThatIsGoneFailsWithEpipe) {
  ProcessLauncher launcher;
  ChildProcess child = launcher.launch({"/bin/true"});
  EXPECT_TRUE(launcher.wait_exit(child.pid, 5s));
  errno = 0;
  EXPECT_EQ(::write(child.write_fd, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(child.read_fd);
  ::close(child.write_fd);
}

TEST(ProcessLauncher, FailuresLeaveNoDescriptorOpen) {
  int probe = ::dup(0);
  ::close(probe);
  ProcessLauncher launcher;
  for (auto argv : {std::vector<std::string>{"/nonexistent"}, std::vector<std::string>{}}) {
    EXPECT_THROW(launcher.launch(argv), OsError);
    int next = ::dup(0);
    EXPECT_EQ(next, probe);  // the lowest free descriptor is still the same
    ::close(next);
  }
}

}  // namespace
}  // namespace host
