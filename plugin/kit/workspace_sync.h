#pragma once
// Keeps the server in step with the IDE: the project group, the active
// project, and the open, closed and changed buffers. Buffer edits are sent
// as one full-text change 2000 ms after the last edit, or before any other
// message the main thread sends. Everything but the before-send hook runs on
// the main thread; the before-send hook does nothing on other threads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/main_loop.h"
#include "kit/disposing.h"
#include "kit/notifiers.h"
#include "kit/workspace_host.h"
#include "lsp/client.h"

namespace ambrel {

class TWorkspaceSync {
public:
  static constexpr host::Millis kFlushDelay{2000};
  enum class State : uint8_t { NoGroup = 0, OpeningGroup = 1, OpeningProject = 2, GroupOpen = 3 };

  // Hooks itself into the client's connection as its before-send step.
  explicit TWorkspaceSync(halvik::lsp::TLanguageClient& client);
  ~TWorkspaceSync();
  TWorkspaceSync(const TWorkspaceSync&) = delete;
  TWorkspaceSync& operator=(const TWorkspaceSync&) = delete;

  // Sends the group and the open ".pas" and ".inc" buffers, watches every
  // buffer and the IDE's file notifications; the result removes the IDE
  // notifier.
  Disposable Start();

  void FileNotification(ide::TOTAFileNotification code, const std::string& file_name);
  void MarkChanged(const std::string& file_name);
  void FlushPendingChanges();

  State state() const { return state_; }
  size_t editor_notifier_count() const { return editor_notifiers_.size(); }
  bool timer_running() const { return timer_.value != 0; }

private:
  class EditorNotifier;
  class IdeNotifier;
  void BeforeSend();
  void FileOpening(const std::string& file_name);
  void FileOpened(const std::string& file_name);
  void FileClosing(const std::string& file_name);
  void ActiveProjectChanged(const std::string& file_name);
  void SendOpenProjectGroup();
  void SendCloseProjectGroup(const std::string& file_name);
  void SendActiveProject();
  void AddEditorNotifier(const std::shared_ptr<ide::IOTASourceEditor>& editor);
  void RemoveEditorNotifiers();
  void DisableTimer();
  bool ContainsProject(const std::string& file_name) const;
  template <class Contract, class Params>
  void Notify(Params params);

  halvik::lsp::TLanguageClient& client_;
  host::MainLoop* loop_;  // null without an application: no timer
  host::TimerId timer_{};
  std::vector<std::string> changed_files_;  // names compare ignoring case
  std::vector<std::string> projects_;
  std::vector<std::shared_ptr<EditorNotifier>> editor_notifiers_;
  std::string active_project_;
  State state_ = State::NoGroup;
};

}  // namespace ambrel
