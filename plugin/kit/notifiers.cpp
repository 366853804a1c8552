/*
 * Ties a notifier's registration to its lifetime: Create adds it to an editor, which yields the
 * index, and Destroyed or the destructor takes it off.
 */
#include "kit/notifiers.h"

#include "foundation/log.h"

namespace ambrel {

namespace {
constexpr const char* kLogger = "Ambrel.Notifiers";
}

TNotifierBase::~TNotifierBase() { destroy_quietly(); }

void TNotifierBase::Destroyed() {
  if (index_ == -1) return;
  try {
    Unregister();
  } catch (...) {
    index_ = -1;
    throw;
  }
  index_ = -1;
}

void TNotifierBase::destroy_quietly() noexcept {
  try {
    Destroyed();
  } catch (...) {
    // A destructor must not throw; Destroyed has forgotten the index anyway.
  }
}

void TSourceEditorNotifierBase::AddToEditor() {
  // shared_from_this needs an owning shared_ptr, so this cannot run inside the constructor; Create
  // calls it afterwards.
  index_ = editor_->AddNotifier(std::static_pointer_cast<ide::IOTAEditorNotifier>(shared_from_this()));
  if (halvik::IsLogEnabled(halvik::TLogLevel::Debug))
    halvik::Debug(kLogger, "Monitor Editor " + editor_->GetFileName());
}

void TSourceEditorNotifierBase::Unregister() {
  if (!editor_) return;
  // Moving the editor out first makes a repeated call return early, even if RemoveNotifier raises.
  std::shared_ptr<ide::IOTASourceEditor> editor = std::move(editor_);
  editor->RemoveNotifier(index_);
}

}  // namespace ambrel
