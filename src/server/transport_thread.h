// Thread bodies that never let an exception escape: an escaping exception
// would end the whole process, so each body's failure ends only its thread,
// after the panic hook has reported it once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace server {

// Runs `body`, reporting through the panic hook anything it throws (a
// `utils::Panic` was reported when it was raised, so it is not reported again).
void run_guarded(std::string_view thread_name, const std::function<void()>& body) noexcept;

// A std::thread whose body runs under `run_guarded`.
std::thread spawn_guarded(std::string thread_name, std::function<void()> body);

}  // namespace server
