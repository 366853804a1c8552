/*
 * Translates IDE events into notifications to the language server. File notifications drive a
 * small state machine that decides when the project group is complete enough to send, while one
 * notifier per editor reports edits to MarkChanged. Edited names gather in changed_files_ until
 * the timer fires or another message is about to leave the main thread; FlushPendingChanges then
 * sends the current text of each. projects_ mirrors the projects in the group record last sent,
 * plus those opened since, and gates the messages about the active project.
 */
#include "kit/workspace_sync.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/threading.h"
#include "host/application.h"
#include "kit/editor.h"
#include "lsp/protocols.h"
#include "lsp/uri.h"

namespace ambrel {

using namespace halvik::lsp;

namespace {

constexpr const char* kSyncLogger = "WorkspaceSync";

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameFileName(n, name); });
}

// Adds the name unless it is there; true when it was added.
bool add_name(std::vector<std::string>& names, const std::string& name) {
  if (contains(names, name)) return false;
  names.push_back(name);
  return true;
}

std::shared_ptr<ide::IOTASourceEditor> editor_of_file(const std::string& file_name) {
  auto module = ide::Services().FindModule(file_name);
  return module ? module->GetCurrentEditor() : nullptr;
}

}  // namespace

class TWorkspaceSync::EditorNotifier final : public TSourceEditorNotifierBase {
public:
  EditorNotifier(std::shared_ptr<ide::IOTASourceEditor> editor, TWorkspaceSync& manager)
      : TSourceEditorNotifierBase(std::move(editor)), manager_(&manager) {}
  ~EditorNotifier() override { destroy_quietly(); }
  // Taking itself off the manager's list drops the list's reference, so the caller must hold
  // another one during the call. Clearing manager_ makes a second call skip the list and turns a
  // late Modified into a no-op.
  void Unregister() override {
    if (manager_) {
      auto& list = manager_->editor_notifiers_;
      std::erase_if(list, [this](const auto& n) { return n.get() == this; });
      manager_ = nullptr;
    }
    TSourceEditorNotifierBase::Unregister();
  }
  void Modified() override {
    if (manager_ && editor()) manager_->MarkChanged(editor()->GetFileName());
  }

private:
  TWorkspaceSync* manager_;
};

// Holds a plain reference, so the disposable returned by Start must have removed this notifier
// before the TWorkspaceSync is destroyed.
class TWorkspaceSync::IdeNotifier final : public ide::IOTAIDENotifier {
public:
  explicit IdeNotifier(TWorkspaceSync& sync) : sync_(sync) {}
  void FileNotification(ide::TOTAFileNotification code, const std::string& file_name, bool&) override {
    sync_.FileNotification(code, file_name);
  }
  void AfterSave() override {}
  void BeforeSave() override {}
  void Destroyed() override {}
  void Modified() override {}

private:
  TWorkspaceSync& sync_;
};

TWorkspaceSync::TWorkspaceSync(TLanguageClient& client) : client_(client) {
  host::Application* app = host::Application::current();
  loop_ = app ? &app->main_loop() : nullptr;
  // Off the main thread the hook touches nothing of this object, which may
  // be going while a worker still sends.
  client_.Connection().SetOnBeforeSend([this, loop = loop_](halvik::TJsonRpcConnection&) {
    // The loop is captured by value so that this test reads no member of the object.
    if (loop && !loop->is_main_thread()) return;
    BeforeSend();
  });
}

// The hook goes first, so that no later send calls into an object being torn down. Stopping the
// timer matters for the same reason, as its callback holds this. Edits still pending are dropped,
// not sent.
TWorkspaceSync::~TWorkspaceSync() {
  client_.Connection().SetOnBeforeSend(nullptr);
  DisableTimer();
  RemoveEditorNotifiers();
}

// The task of the send is not kept, so callers neither wait for it nor learn of a failure.
template <class Contract, class Params>
void TWorkspaceSync::Notify(Params params) {
  client_.Connection().SendNotificationAsync(halvik::Contract<Contract>(), halvik::TValue::From(std::move(params)));
}

Disposable TWorkspaceSync::Start() {
  ide::Ide& ide = ide::Services();
  // With a group already loaded no opening events are awaited; otherwise FileOpening and
  // FileOpened move the state on.
  state_ = ide.ProjectGroup() ? State::GroupOpen : State::NoGroup;
  SendOpenProjectGroup();

  // Built here, on the main thread; the task only sends.
  std::vector<TTextDocumentItem> items;
  // Sources with ".dpr" or ".dpk" are not gathered here; CreateProjectInfo puts a project's open
  // main source into the group record.
  for (const auto& module : ide.Modules())
    if (auto editor = module->GetCurrentEditor())
      if (halvik::HasAnyFileExt(editor->GetFileName(), {".pas", ".inc"})) items.push_back(CreateTextDocumentItem(editor));
  if (!items.empty()) {
    // The task captures the client and not this object, so it needs only the client to outlive it.
    TLanguageClient* client = &client_;
    halvik::TTask<>::Run([client, items = std::move(items)] {
      for (const auto& item : items)
        client->Connection().SendNotificationAsync(halvik::Contract<TDidOpenTextDocumentNotificationType>(),
                                                   halvik::TValue::From(TDidOpenTextDocumentParams{item}));
    });
  }

  // Editors that SendOpenProjectGroup already watches are skipped by AddEditorNotifier.
  for (const auto& editor : ide.SourceEditors()) AddEditorNotifier(editor);
  int index = ide.AddIdeNotifier(std::make_shared<IdeNotifier>(*this));
  // The services are looked up again at disposal, and nothing is removed if the IDE no longer
  // offers them.
  return std::make_shared<TNotifierDisposer>(index, [](TNotifierIndex i) {
    if (ide::Ide* services = ide::BorlandIDEServices()) services->RemoveIdeNotifier(i);
  });
}

void TWorkspaceSync::FileNotification(ide::TOTAFileNotification code, const std::string& file_name) {
  if (halvik::IsLogEnabled(halvik::TLogLevel::Debug))
    halvik::Debug(kSyncLogger, "FileNotification: NotifyCode: " + std::string(ide::FileNotificationName(code)) +
                               ", FileName: " + file_name);
  switch (code) {
    case ide::TOTAFileNotification::ofnFileOpening: FileOpening(file_name); break;
    case ide::TOTAFileNotification::ofnFileOpened: FileOpened(file_name); break;
    case ide::TOTAFileNotification::ofnFileClosing: FileClosing(file_name); break;
    case ide::TOTAFileNotification::ofnActiveProjectChanged: ActiveProjectChanged(file_name); break;
    default: break;
  }
}

// Matters only while no group is open. A project opened on its own is remembered as active, and
// OpeningProject makes FileOpened wait for that project instead of reacting to a group file.
void TWorkspaceSync::FileOpening(const std::string& file_name) {
  if (state_ != State::NoGroup) return;
  if (IsProjectGroupFile(file_name)) {
    state_ = State::OpeningGroup;
  } else if (IsProjectFile(file_name)) {
    state_ = State::OpeningProject;
    active_project_ = file_name;
  }
}

void TWorkspaceSync::FileOpened(const std::string& file_name) {
  // Catches up on an activation that came before its project was in projects_:
  // ActiveProjectChanged stored the name without sending it. The order of the tests matters, as
  // add_name must record the project even when it is not the active one.
  if (IsProjectFile(file_name) && state_ == State::GroupOpen && add_name(projects_, file_name) &&
      SameFileName(file_name, active_project_))
    SendActiveProject();
  // Opening "App.dproj" with no group gives OpeningProject, so a group file reported meanwhile is
  // passed over here. Once the project's own module is found below, the state becomes GroupOpen
  // and the group is sent.
  if (state_ != State::OpeningProject && IsProjectGroupFile(file_name)) {
    state_ = State::GroupOpen;
    SendOpenProjectGroup();
    return;
  }
  auto module = ide::Services().FindModule(file_name);
  if (module && module->AsProject()) {
    if (state_ == State::OpeningProject) {
      state_ = State::GroupOpen;
      SendOpenProjectGroup();
    } else if (state_ == State::GroupOpen) {
      // A project added to an open group has the whole group sent again, which also rebuilds
      // projects_.
      SendOpenProjectGroup();
    }
  }
  if (IsSourceFile(file_name) && module)
    if (auto editor = module->GetCurrentEditor()) {
      AddEditorNotifier(editor);
      Notify<TDidOpenTextDocumentNotificationType>(TDidOpenTextDocumentParams{CreateTextDocumentItem(editor)});
    }
}

// Closing a project file alone sends nothing. For a source, the before-send hook flushes pending
// edits ahead of the close message.
void TWorkspaceSync::FileClosing(const std::string& file_name) {
  if (IsProjectGroupFile(file_name)) {
    state_ = State::NoGroup;
    active_project_.clear();
    SendCloseProjectGroup(file_name);
  } else if (IsSourceFile(file_name)) {
    Notify<TDidCloseTextDocumentNotificationType>(
        TDidCloseTextDocumentParams{TTextDocumentIdentifier::Create(FileNameToUri(file_name))});
  }
}

void TWorkspaceSync::ActiveProjectChanged(const std::string& file_name) {
  // Stored in every state, so that FileOpened can still send it if the project is not in projects_
  // yet.
  active_project_ = file_name;
  if (state_ != State::GroupOpen) return;
  auto group = ide::Services().ProjectGroup();
  if (!group) return;
  bool found = false;
  for (const auto& p : group->Projects()) found |= SameFileName(p->GetFileName(), file_name);
  if (found && contains(projects_, file_name)) SendActiveProject();
}

void TWorkspaceSync::SendOpenProjectGroup() {
  auto group = ide::Services().ProjectGroup();
  if (!group) return;
  TDidOpenProjectGroupParams params;
  params.ProjectGroup = CreateProjectGroupInfo(*group);
  projects_.clear();
  // Rebuilt from the record being sent, not from the group, so the list matches what the server is
  // told.
  for (const auto& project : params.ProjectGroup.Projects) add_name(projects_, UriToFileName(project.Uri));
  if (auto active = group->ActiveProject()) params.ActiveProject = TProjectIdentifier{FileNameToUri(active->GetFileName())};
  Notify<TDidOpenProjectGroupNotification>(std::move(params));
  for (const auto& project : group->Projects())
    if (auto module = ide::Services().FindModule(project->GetFileName()))
      if (auto editor = module->GetCurrentEditor()) AddEditorNotifier(editor);
}

void TWorkspaceSync::SendCloseProjectGroup(const std::string& file_name) {
  projects_.clear();
  Notify<TDidCloseProjectGroupNotification>(TDidCloseProjectGroupParams{{FileNameToUri(file_name)}});
  // Drops the notifiers of all editors, including those of files outside the group.
  RemoveEditorNotifiers();
}

void TWorkspaceSync::SendActiveProject() {
  Notify<TDidActivateProjectNotification>(TDidActivateProjectParams{{FileNameToUri(active_project_)}});
}

void TWorkspaceSync::AddEditorNotifier(const std::shared_ptr<ide::IOTASourceEditor>& editor) {
  if (!editor) return;
  // One notifier per editor: a second would report every edit twice.
  for (const auto& n : editor_notifiers_)
    if (n->editor() == editor) return;
  editor_notifiers_.push_back(TSourceEditorNotifierBase::Create<EditorNotifier>(editor, *this));
}

void TWorkspaceSync::RemoveEditorNotifiers() {
  // Unregister erases from editor_notifiers_, so the loop runs over a copy, which also keeps each
  // notifier alive through its call.
  auto snapshot = editor_notifiers_;
  for (const auto& n : snapshot) n->Destroyed();
  editor_notifiers_.clear();
}

void TWorkspaceSync::DisableTimer() {
  if (loop_ && timer_.value) loop_->kill_timer(timer_);
  timer_ = {};
}

// Each edit restarts the delay: edits at 0 and 1500 ms lead to one flush at 3500 ms. Without a
// loop the name waits for the next send or an explicit flush.
void TWorkspaceSync::MarkChanged(const std::string& file_name) {
  DisableTimer();
  add_name(changed_files_, file_name);
  if (loop_) timer_ = loop_->set_timer(kFlushDelay, [this] { FlushPendingChanges(); }, false);
}

void TWorkspaceSync::BeforeSend() {
  // Editor buffers and the pending set belong to the main thread. A send
  // from another thread is either the worker half of a request whose main
  // half flushed already, or the start-up task's didOpen, which needs none.
  if (loop_ && !loop_->is_main_thread()) return;
  if (!changed_files_.empty()) FlushPendingChanges();
}

void TWorkspaceSync::FlushPendingChanges() {
  DisableTimer();
  // The pending list is emptied before anything is sent. Each Notify below runs the before-send
  // hook, which would otherwise flush the same files again. The clear is needed because a
  // moved-from vector has no guaranteed content.
  std::vector<std::string> snapshot = std::move(changed_files_);
  changed_files_.clear();
  for (const std::string& name : snapshot) {
    if (!IsSourceFile(name)) continue;
    auto editor = editor_of_file(name);
    // A file whose editor is gone is dropped from the pending set for good.
    if (!editor) continue;
    auto view = editor->GetEditViewCount() > 0 ? editor->GetEditView(0) : nullptr;
    auto buffer = view ? view->GetBuffer() : nullptr;
    TDidChangeTextDocumentParams params;
    params.TextDocument = TVersionedTextDocumentIdentifier::Create(FileNameToUri(name), buffer ? buffer->GetLastModified() : 0);
    TTextDocumentContentChangeEvent change;
    // No range is set, which in the protocol means that the text replaces the whole document.
    change.Text = GetSourceEditorText(editor);
    params.ContentChanges.push_back(std::move(change));
    Notify<TDidChangeTextDocumentNotificationType>(std::move(params));
  }
}

}  // namespace ambrel
