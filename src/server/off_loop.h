// Work kept off the main loop (installer downloads): one worker thread runs
// the queued jobs in order and sends each job's response as soon as it ends,
// so the loop answers other messages meanwhile. A job works only on what it
// captured and on the stop flag, never on the server state.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "server/transport.h"

namespace server {

class OffLoop {
 public:
  // Returns the response to the request the job stands for. `stop` turns
  // true when the server stops; a job that sees it should end soon.
  using Job = std::function<Response(const std::atomic<bool>& stop)>;

  OffLoop();
  OffLoop(OffLoop&&) noexcept;  // the server's own move
  ~OffLoop();  // stop()

  // Where the responses go; without one they are dropped.
  void set_sender(MessageSender sender);

  // Queues `job`; the worker thread starts with the first one. After stop()
  // the job is dropped unanswered.
  void queue(Job job);

  // Turns the stop flag on, drops the queued jobs, waits for the running one
  // (whose response is then not sent) and joins the worker.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace server
