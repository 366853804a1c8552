/*
 * Runs real programs through the launcher and checks their pipes, the clean-up after failures and
 * the end of whole process groups. Processes that are not direct children are watched through
 * pidfds. Where a test leaves orphans, a Subreaper makes them children of the test process, so
 * that they can be waited for instead of lingering as zombies.
 */
#include "host/process_launcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host {
namespace {

using namespace std::chrono_literals;

// Reads until end of file, an error, or five seconds without data, so a silent child cannot hang
// the test. A hang-up also wakes poll, and the read then returns 0.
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
  // The exact match also shows that "noise" did not arrive on this pipe.
  EXPECT_EQ(read_all(child.read_fd), "got hi\n");
  EXPECT_TRUE(launcher.wait_exit(child.pid, 5s));
  ::close(child.read_fd);
  ::close(child.write_fd);
}

TEST(ProcessLauncher, WritingToAChildThatIsGoneFailsWithEpipe) {
  ProcessLauncher launcher;
  ChildProcess child = launcher.launch({"/bin/true"});
  // Once the child is reaped its end of the pipe is closed, so the write cannot slip in before.
  EXPECT_TRUE(launcher.wait_exit(child.pid, 5s));
  errno = 0;
  // With SIGPIPE at its default action this write would end the test process, so the signal must
  // be ignored by now.
  EXPECT_EQ(::write(child.write_fd, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(child.read_fd);
  ::close(child.write_fd);
}

TEST(ProcessLauncher, FailuresLeaveNoDescriptorOpen) {
  // dup takes the lowest free number. A descriptor leaked by launch would occupy it and push the
  // later dup higher.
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

// True once the process has ended (or never was), within the time-out.
bool ends_within(pid_t pid, std::chrono::milliseconds timeout) {
  // A pidfd becomes readable when its process ends, and unlike waitpid it works for processes that
  // are not our children.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  ::close(fd);
  return ready > 0;
}

// Orphans of the test come back to it, so that it can reap them.
class Subreaper {
public:
  Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Subreaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    // Collects the children that have already ended; it stops at 0 when the rest still run and at
    // -1 when there are none.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
};

TEST(ProcessLauncher, AChildDiesWithAHostThatCrashes) {
  Subreaper subreaper;
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  pid_t host = ::fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    // The host starts its server and dies without cleaning up.
    ProcessLauncher launcher;
    ChildProcess child = launcher.launch({"/bin/sleep", "60"});
    // The pipe is the only way for the test to learn the server's id. The _exit that follows skips
    // destructors, so the launcher does not kill the server itself.
    [[maybe_unused]] ssize_t n = ::write(report[1], &child.pid, sizeof child.pid);
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t server = -1;
  // With our write end closed, a host that died before reporting gives end of file here instead of
  // blocking.
  ASSERT_EQ(::read(report[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  ::close(report[0]);
  ASSERT_EQ(::waitpid(host, nullptr, 0), host);
  const bool ended = ends_within(server, 10s);
  // Without this a surviving server would hold up the waitpid below for its full 60 seconds.
  if (!ended) ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  EXPECT_TRUE(ended);
}

TEST(ProcessLauncher, EndingAChildKillsItsGroupOnceTheGracePassed) {
  Subreaper subreaper;
  // In the first case the child leaves by itself and only the straggler needs killing; in the
  // second the child ignores its input, so the grace runs out and the whole group is killed.
  struct Case {
    const char* name;
    const char* script;  // starts a straggler in the group and prints its id
    bool close_input;
    std::chrono::milliseconds grace;
  } cases[] = {
      {"exits at the end of its input", "sleep 60 & echo $!; exec cat >/dev/null", true, 10s},
      {"reads nothing", "sleep 60 & echo $!; exec sleep 60", false, 100ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessLauncher launcher;
    ChildProcess child = launcher.launch({"/bin/sh", "-c", c.script});
    std::string line;
    // Read byte by byte up to the newline, because the straggler keeps the pipe open and end of
    // file would not come.
    char ch;
    while (::read(child.read_fd, &ch, 1) == 1 && ch != '\n') line += ch;
    const pid_t straggler = std::stoi(line);
    // End of input is what makes cat exit, so it must come before the grace period starts.
    if (c.close_input) ::close(child.write_fd);
    launcher.end_process(child.pid, c.grace);
    // Reaped: nothing is left to wait for.
    EXPECT_TRUE(launcher.wait_exit(child.pid, 0ms));
    EXPECT_TRUE(ends_within(straggler, 10s));
    ::waitpid(straggler, nullptr, 0);
    ::close(child.read_fd);
    if (!c.close_input) ::close(child.write_fd);
  }
}

}  // namespace
}  // namespace host
