#include "utils/stack_room.h"

#include <cstdint>
#include <exception>

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "utils/log.h"

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_STACK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define CORVANE_STACK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_STACK_TSAN 1
#endif
#endif
#ifdef CORVANE_STACK_ASAN
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef CORVANE_STACK_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace utils {

namespace {

constexpr std::string_view kStackTarget = "tessit_utils::stack";

// The lowest usable address of the stack this thread runs on now (0: not
// read yet). A segment sets it while calls run on it.
thread_local std::uintptr_t t_stack_low = 0;

std::uintptr_t here() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

std::uintptr_t thread_stack_low() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  const bool read = pthread_attr_getstack(&attr, &addr, &size) == 0;
  pthread_attr_getguardsize(&attr, &guard);
  pthread_attr_destroy(&attr);
  return read ? reinterpret_cast<std::uintptr_t>(addr) + guard : 0;
}

std::size_t page_size() {
  static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
  return size;
}

// One mapped segment: a guard page at its low end, so running past it stops
// the program instead of writing over other memory.
struct Segment {
  void* base = nullptr;
  std::size_t size = 0;

  explicit Segment(std::size_t want) {
    const std::size_t page = page_size();
    size = (want + page - 1) / page * page + page;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
    if (p == MAP_FAILED) return;
    if (::mprotect(p, page, PROT_NONE) != 0) {
      ::munmap(p, size);
      return;
    }
    base = p;
  }
  ~Segment() {
    if (base) ::munmap(base, size);
  }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  std::uintptr_t low() const { return reinterpret_cast<std::uintptr_t>(base) + page_size(); }
  void* usable() const { return reinterpret_cast<void*>(low()); }
  std::size_t usable_size() const { return size - page_size(); }
};

// What passes between the two sides of a switch.
struct Switch {
  void (*body)(void*);
  void* arg;
  std::exception_ptr thrown;
  ucontext_t caller;
  ucontext_t segment;
  const Segment* stack;
#ifdef CORVANE_STACK_ASAN
  const void* caller_bottom = nullptr;
  std::size_t caller_size = 0;
#endif
#ifdef CORVANE_STACK_TSAN
  void* caller_fiber = nullptr;
#endif
};

// The segment's first frame; it never returns: it switches back to the caller.
void segment_entry(unsigned high, unsigned low) {
  auto* s = reinterpret_cast<Switch*>((std::uintptr_t(high) << 32) | std::uintptr_t(low));
#ifdef CORVANE_STACK_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &s->caller_bottom, &s->caller_size);
#endif
  try {
    s->body(s->arg);
  } catch (...) {
    s->thrown = std::current_exception();
  }
#ifdef CORVANE_STACK_ASAN
  __sanitizer_start_switch_fiber(nullptr, s->caller_bottom, s->caller_size);
#endif
#ifdef CORVANE_STACK_TSAN
  __tsan_switch_to_fiber(s->caller_fiber, 0);
#endif
  ::swapcontext(&s->segment, &s->caller);
  __builtin_unreachable();
}

}  // namespace

std::size_t stack_room() {
  if (t_stack_low == 0) {
    t_stack_low = thread_stack_low();
    // A stack whose bounds cannot be read counts as one that is full.
    if (t_stack_low == 0) t_stack_low = here();
  }
  const std::uintptr_t at = here();
  return at > t_stack_low ? at - t_stack_low : 0;
}

void run_on_stack_segment(void (*body)(void*), void* arg, std::size_t size) {
  // The caller's bounds are read before they are replaced by the segment's.
  stack_room();
  Segment stack(size);
  if (!stack.base) {
    CORVANE_LOG(Warn, kStackTarget, "Failed to map a stack segment of {} bytes; running on the thread's stack", size);
    body(arg);
    return;
  }
  Switch s{body, arg, nullptr, {}, {}, &stack};
  if (::getcontext(&s.segment) != 0) {
    body(arg);
    return;
  }
  s.segment.uc_stack.ss_sp = stack.usable();
  s.segment.uc_stack.ss_size = stack.usable_size();
  s.segment.uc_link = nullptr;
  const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(&s);
  ::makecontext(&s.segment, reinterpret_cast<void (*)()>(&segment_entry), 2, unsigned(p >> 32),
                unsigned(p & 0xffffffffu));

  const std::uintptr_t caller_low = t_stack_low;
  t_stack_low = stack.low();
#ifdef CORVANE_STACK_TSAN
  s.caller_fiber = __tsan_get_current_fiber();
  void* fiber = __tsan_create_fiber(0);
  __tsan_switch_to_fiber(fiber, 0);
#endif
#ifdef CORVANE_STACK_ASAN
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, stack.usable(), stack.usable_size());
#endif
  ::swapcontext(&s.caller, &s.segment);
#ifdef CORVANE_STACK_ASAN
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
#ifdef CORVANE_STACK_TSAN
  __tsan_destroy_fiber(fiber);
#endif
  t_stack_low = caller_low;
  if (s.thrown) std::rethrow_exception(s.thrown);
}

}  // namespace utils
