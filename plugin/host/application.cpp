/*
 * Records cursor changes and dialogs as they are requested, and keeps the one Application in an
 * atomic pointer that the constructor claims and the destructor clears.
 */
#include "host/application.h"

#include <atomic>
#include <stdexcept>

namespace host {
namespace {
std::atomic<Application*> g_current{nullptr};
}

void Screen::set_cursor(Cursor c) {
  cursor_ = c;
  changes_.push_back(c);
}

void Dialogs::show_message(std::string text) { shown_.push_back({Kind::Message, std::move(text), true}); }

void Dialogs::show_error(std::string text) { shown_.push_back({Kind::Error, std::move(text), true}); }

bool Dialogs::ask_yes_no(std::string text) {
  bool yes = false;
  if (!script_.empty()) {
    yes = script_.front();
    script_.pop_front();
  }
  shown_.push_back({Kind::YesNo, std::move(text), yes});
  return yes;
}

Application::Application(Clock& clock) : loop_(clock) {
  Application* none = nullptr;
  // Compare-and-swap lets just one of two racing constructors succeed; the loser throws, so its
  // destructor never runs and the winner's pointer stays.
  if (!g_current.compare_exchange_strong(none, this, std::memory_order_acq_rel))
    throw std::logic_error("An application already exists.");
}

Application::~Application() { g_current.store(nullptr, std::memory_order_release); }

Application* Application::current() { return g_current.load(std::memory_order_acquire); }

}  // namespace host
