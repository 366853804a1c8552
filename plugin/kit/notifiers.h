#pragma once
// Bases for objects the IDE calls back: a notifier that remembers the index
// it was added under and takes itself off exactly once, and one attached to
// a source editor.
#include <memory>
#include <utility>

#include "ide/ide.h"
#include "kit/disposing.h"

namespace ambrel {

class TNotifierBase : public virtual ide::IOTANotifier {
public:
  ~TNotifierBase() override;
  // Removes the notifier from its subject; nothing here.
  virtual void Unregister() {}
  void AfterSave() override {}
  void BeforeSave() override {}
  // Unregisters once: the index is -1 afterwards even when Unregister raised.
  void Destroyed() override;
  void Modified() override {}

  TNotifierIndex index() const { return index_; }

protected:
  // For a destructor whose class overrides Unregister: the base's own
  // destructor no longer reaches that override.
  void destroy_quietly() noexcept;
  TNotifierIndex index_ = -1;
};

class TSourceEditorNotifierBase : public TNotifierBase,
                                  public ide::IOTAEditorNotifier,
                                  public std::enable_shared_from_this<TSourceEditorNotifierBase> {
public:
  // Makes a T(editor, args...) and adds it to the editor's notifiers.
  template <class T, class... Args>
  static std::shared_ptr<T> Create(std::shared_ptr<ide::IOTASourceEditor> editor, Args&&... args) {
    auto notifier = std::make_shared<T>(editor, std::forward<Args>(args)...);
    notifier->AddToEditor();
    return notifier;
  }

  explicit TSourceEditorNotifierBase(std::shared_ptr<ide::IOTASourceEditor> editor) : editor_(std::move(editor)) {}
  ~TSourceEditorNotifierBase() override { destroy_quietly(); }

  void ViewNotification(const std::shared_ptr<ide::IOTAEditView>&, ide::TOperation) override {}
  void ViewActivated(const std::shared_ptr<ide::IOTAEditView>&) override {}
  void Unregister() override;

  const std::shared_ptr<ide::IOTASourceEditor>& editor() const { return editor_; }

private:
  void AddToEditor();
  std::shared_ptr<ide::IOTASourceEditor> editor_;
};

}  // namespace ambrel
