#include "host/process_launcher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace host {

namespace {

constexpr int kPipeSize = 8192;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

OsError::OsError(int code)
    : std::runtime_error("System Error.  Code: " + std::to_string(code) + ".\n" + std::strerror(code)), code_(code) {}

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

ChildProcess ProcessLauncher::launch(const std::vector<std::string>& argv) {
  if (argv.empty()) throw OsError(EINVAL);
  ignore_sigpipe();
  int out[2] = {-1, -1};  // child's stdout: we read out[0]
  int in[2] = {-1, -1};   // child's stdin: we write in[1]
  if (::pipe2(out, O_CLOEXEC) != 0) throw OsError(errno);
  if (::pipe2(in, O_CLOEXEC) != 0) {
    int e = errno;
    close_fd(out[0]);
    close_fd(out[1]);
    throw OsError(e);
  }
  ::fcntl(out[0], F_SETPIPE_SZ, kPipeSize);
  ::fcntl(in[0], F_SETPIPE_SZ, kPipeSize);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // dup2 clears close-on-exec on the child's copies.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc;
  {
    // Registered under the lock so the destructor never misses a child.
    std::lock_guard lock(mutex_);
    rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    if (rc == 0) children_.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close_fd(in[0]);
  close_fd(out[1]);
  if (rc != 0) {
    // glibc has reaped a child whose exec failed.
    close_fd(in[1]);
    close_fd(out[0]);
    throw OsError(rc);
  }
  return ChildProcess{pid, out[0], in[1]};
}

bool ProcessLauncher::wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (std::find(children_.begin(), children_.end(), pid) == children_.end()) return true;
      pid_t got = ::waitpid(pid, nullptr, WNOHANG);
      if (got == pid || (got < 0 && errno == ECHILD)) {
        std::erase(children_, pid);
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ProcessLauncher::~ProcessLauncher() {
  std::lock_guard lock(mutex_);
  for (pid_t pid : children_) {
    ::kill(-pid, SIGKILL);  // the group carries the child's id
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace host
