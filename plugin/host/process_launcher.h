#pragma once
// Child processes on pipes: the launcher starts each child in a process
// group of its own (the stand-in for a job object) and kills every group it
// started when it goes. A child also dies with the thread that launched it,
// so that a crashed host leaves none behind: launch from the main thread.
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace host {

// An operating-system error with its errno code: "System Error.  Code: 2.
// No such file or directory".
class OsError : public std::runtime_error {
public:
  explicit OsError(int code);
  int code() const { return code_; }

private:
  int code_;
};

// Writing to a closed pipe then fails with EPIPE instead of killing us.
void ignore_sigpipe();

struct ChildProcess {
  pid_t pid = -1;
  int read_fd = -1;   // the child's standard output
  int write_fd = -1;  // the child's standard input
};

class ProcessLauncher {
public:
  ProcessLauncher() = default;
  // Kills the group of every child still running and reaps it.
  ~ProcessLauncher();
  ProcessLauncher(const ProcessLauncher&) = delete;
  ProcessLauncher& operator=(const ProcessLauncher&) = delete;

  // argv[0] is the executable's path (not searched). Two 8192-byte pipes,
  // close-on-exec on our ends, standard error on /dev/null. Throws OsError;
  // then no child is left and no descriptor stays open.
  ChildProcess launch(const std::vector<std::string>& argv);

  // Reaps the child when it exits within the time-out; true once it has.
  bool wait_exit(pid_t pid, std::chrono::milliseconds timeout);
  // Gives the child the grace period to exit, then kills its group (what it
  // left behind, or all of it) and reaps it.
  void end_process(pid_t pid, std::chrono::milliseconds grace);

private:
  // Waits without reaping; true once the child has exited or was reaped.
  bool wait_exited(pid_t pid, std::chrono::milliseconds timeout);
  bool is_child(pid_t pid);

  std::mutex mutex_;
  std::vector<pid_t> children_;  // started and not yet reaped
};

}  // namespace host
