// Stack room for recursion that follows the user's code (a unit's interface
// analysed inside the analysis of every unit that uses it): when the
// thread's stack runs low, the call goes on on a stack segment of its own,
// on the same thread, so how deep the recursion reaches depends on memory,
// not on the stack the thread was started with.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

namespace utils {

// Below this many free bytes a call moves to a new segment: more than one
// step of the recursion (one unit's parse, nesting at its bound) takes.
inline constexpr std::size_t kStackRoom = std::size_t{4} << 20;
// A new segment's size; it is mapped, so only what the calls touch is resident.
inline constexpr std::size_t kStackSegment = std::size_t{256} << 20;

// Free bytes below the caller on this thread's current stack or segment.
std::size_t stack_room();

// Runs `body(arg)` on a new segment of `size` bytes on this thread and
// returns when it has returned; what it throws is thrown again here. When no
// segment can be mapped, `body` runs where it is.
void run_on_stack_segment(void (*body)(void*), void* arg, std::size_t size = kStackSegment);

// `f()`, on a new segment when fewer than `room` bytes are free here.
template <class F>
decltype(auto) with_stack_room(F&& f, std::size_t room = kStackRoom, std::size_t size = kStackSegment) {
  using R = decltype(std::forward<F>(f)());
  if (stack_room() >= room) return std::forward<F>(f)();
  if constexpr (std::is_void_v<R>) {
    auto call = [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); };
    run_on_stack_segment(call, &f, size);
  } else {
    static_assert(!std::is_reference_v<R>, "a value, not a reference, comes back from another segment");
    struct Call {
      std::remove_reference_t<F>& f;
      std::optional<R> result;
    } call{f, std::nullopt};
    run_on_stack_segment([](void* p) { static_cast<Call*>(p)->result.emplace(static_cast<Call*>(p)->f()); }, &call,
                         size);
    return R(std::move(*call.result));
  }
}

}  // namespace utils
