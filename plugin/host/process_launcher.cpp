#include "host/process_launcher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

// Waits for the child to end and collects it.
void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

OsError::OsError(int code)
    : std::runtime_error("System Error.  Code: " + std::to_string(code) + ".\n" + std::strerror(code)), code_(code) {}

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

// The child's side of the fork: only calls that are safe between fork and
// exec. Reports the errno of a failed exec on report_fd.
[[noreturn]] void exec_child(const char* path, char* const* args, int in_fd, int out_fd, int report_fd,
                             pid_t host) {
  ::setpgid(0, 0);
  // The host's crash takes the child along; a host that died before this
  // line would never send the signal.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != host) ::_exit(127);
  // dup2 clears close-on-exec on the copies; a descriptor already in place
  // keeps it unless cleared.
  for (auto [fd, target] : {std::pair{in_fd, 0}, std::pair{out_fd, 1}}) {
    if (fd == target) ::fcntl(fd, F_SETFD, 0);
    else ::dup2(fd, target);
  }
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0 && null != 2) {
    ::dup2(null, 2);
    ::close(null);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(path, args, environ);
  int error = errno;
  [[maybe_unused]] ssize_t n = ::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

ChildProcess ProcessLauncher::launch(const std::vector<std::string>& argv) {
  if (argv.empty()) throw OsError(EINVAL);
  ignore_sigpipe();
  int out[2] = {-1, -1};     // child's stdout: we read out[0]
  int in[2] = {-1, -1};      // child's stdin: we write in[1]
  int report[2] = {-1, -1};  // the errno of a failed exec; closed by a good one
  auto close_all = [&] {
    for (int* fd : {&out[0], &out[1], &in[0], &in[1], &report[0], &report[1]}) close_fd(*fd);
  };
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    int e = errno;
    close_all();
    throw OsError(e);
  }
  ::fcntl(out[0], F_SETPIPE_SZ, kPipeSize);
  ::fcntl(in[0], F_SETPIPE_SZ, kPipeSize);

  // Everything the child needs is made before the fork.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t host = ::getpid();
  pid_t pid;
  {
    // Registered under the lock so the destructor never misses a child.
    std::lock_guard lock(mutex_);
    pid = ::fork();
    if (pid == 0) exec_child(args[0], args.data(), in[0], out[1], report[1], host);
    if (pid > 0) children_.push_back(pid);
  }
  if (pid < 0) {
    int e = errno;
    close_all();
    throw OsError(e);
  }
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(report[1]);
  int exec_error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  close_fd(report[0]);
  if (n > 0) {
    {
      std::lock_guard lock(mutex_);
      reap(pid);
      std::erase(children_, pid);
    }
    close_all();
    throw OsError(exec_error);
  }
  return ChildProcess{pid, out[0], in[1]};
}

bool ProcessLauncher::is_child(pid_t pid) {
  std::lock_guard lock(mutex_);
  return std::find(children_.begin(), children_.end(), pid) != children_.end();
}

bool ProcessLauncher::wait_exited(pid_t pid, std::chrono::milliseconds timeout) {
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    // Readable once the process has exited.
    pollfd p{fd, POLLIN, 0};
    const bool forever = timeout >= std::chrono::milliseconds(INT_MAX);
    const auto deadline = std::chrono::steady_clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
    int ready;
    do {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ready = ::poll(&p, 1, forever ? -1 : static_cast<int>(std::max<int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready > 0;
  }
  if (errno == ESRCH) return true;
  // Without process descriptors: ask in slices, leaving the child unreaped.
  const auto deadline =
      std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(timeout, std::chrono::hours(24 * 365));
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    if (info.si_pid == pid) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ProcessLauncher::wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  if (!is_child(pid)) return true;
  if (!wait_exited(pid, timeout)) return false;
  std::lock_guard lock(mutex_);
  if (std::find(children_.begin(), children_.end(), pid) == children_.end()) return true;
  reap(pid);
  std::erase(children_, pid);
  return true;
}

void ProcessLauncher::end_process(pid_t pid, std::chrono::milliseconds grace) {
  if (!is_child(pid)) return;
  wait_exited(pid, grace);
  std::lock_guard lock(mutex_);
  if (std::find(children_.begin(), children_.end(), pid) == children_.end()) return;
  // Unreaped, the child's id still names its group alone.
  ::kill(-pid, SIGKILL);
  reap(pid);
  std::erase(children_, pid);
}

ProcessLauncher::~ProcessLauncher() {
  std::lock_guard lock(mutex_);
  for (pid_t pid : children_) {
    ::kill(-pid, SIGKILL);  // the group carries the child's id
    reap(pid);
  }
}

}  // namespace host
