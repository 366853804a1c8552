/*
 * Checks the life of a notifier from being added to an editor until it is removed. Create builds
 * it and adds it, and the index it got marks it as added until Destroyed removes it and sets the
 * index to -1. The editor shares ownership, so a notifier can outlive its creator's reference, and
 * closing the editor or ending the fake IDE makes it let go. The fake's log shows the order of
 * these steps and that a removal happens once.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "ide/fake_ide.h"
#include "kit/notifiers.h"

namespace ambrel {
namespace {

using Lines = std::vector<std::string>;

struct Sink : halvik::ILogSink {
  std::vector<std::string> lines;
  void Log(const halvik::TLogRecord& r) override { lines.push_back(r.Name + ": " + r.Message); }
};

// Counts into an int of the test, which must therefore outlive the watcher.
class Watcher final : public TSourceEditorNotifierBase {
public:
  Watcher(std::shared_ptr<ide::IOTASourceEditor> editor, int* modified)
      : TSourceEditorNotifierBase(std::move(editor)), modified_(modified) {}
  void Modified() override { ++*modified_; }

private:
  int* modified_;
};

TEST(SourceEditorNotifier, AddsItselfAndLogs) {
  ide::FakeIde fake;
  auto editor = fake.OpenEditor("C:\\p\\Unit1.pas");
  Sink sink;
  halvik::InstallLogSink(&sink);
  halvik::SetLogLevel(halvik::TLogLevel::Debug);
  int modified = 0;
  auto watcher = TSourceEditorNotifierBase::Create<Watcher>(editor, &modified);
  halvik::SetLogLevel(halvik::TLogLevel::Info);
  // The sink is a local of this test, so it has to be taken out of the log before it goes out of
  // scope.
  halvik::RemoveLogSink(&sink);
  EXPECT_EQ(watcher->index(), 0);
  EXPECT_EQ(fake.notifier_count("C:\\p\\Unit1.pas"), 1u);
  EXPECT_EQ(sink.lines, (Lines{"Ambrel.Notifiers: Monitor Editor C:\\p\\Unit1.pas"}));
  watcher->Modified();
  EXPECT_EQ(modified, 1);
}

TEST(SourceEditorNotifier, DestroyedTwiceRemovesOnce) {
  ide::FakeIde fake;
  auto editor = fake.OpenEditor("a.pas");
  int modified = 0;
  auto watcher = TSourceEditorNotifierBase::Create<Watcher>(editor, &modified);
  watcher->Destroyed();
  watcher->Destroyed();
  EXPECT_EQ(watcher->index(), -1);
  EXPECT_EQ(watcher->editor(), nullptr);
  // Released before the log is read, so that a second removal on destruction would show up there.
  watcher.reset();
  EXPECT_EQ(fake.effects(), (Lines{"editor open a.pas", "editor-notifier add a.pas 0", "editor-notifier remove a.pas 0"}));
}

TEST(SourceEditorNotifier, FreedAfterTheEditorWentLeavesItAlone) {
  ide::FakeIde fake;
  int modified = 0;
  std::weak_ptr<Watcher> weak;
  {
    auto watcher = TSourceEditorNotifierBase::Create<Watcher>(fake.OpenEditor("b.pas"), &modified);
    weak = watcher;
  }
  EXPECT_FALSE(weak.expired());  // the editor holds it
  fake.CloseEditor("b.pas");
  EXPECT_TRUE(weak.expired());
  // The removal follows the close, so the notifier is told while it can still take itself off, and
  // freeing it adds no further line.
  EXPECT_EQ(fake.effects(), (Lines{"editor open b.pas", "editor-notifier add b.pas 0", "editor close b.pas",
                                   "editor-notifier remove b.pas 0"}));
}

// Takes its index by hand, as if it had been added, and fails on every removal.
class Failing final : public TNotifierBase {
public:
  int calls = 0;
  explicit Failing(int index) { index_ = index; }
  void Unregister() override {
    ++calls;
    throw std::runtime_error("gone");
  }
};

// The index becomes -1 although Unregister throws, so the second Destroyed does not reach it and
// calls stays at 1. An index of -1 from the start means there is nothing to remove.
TEST(NotifierBase, FailedUnregisterIsNotTriedAgain) {
  Failing n(3);
  EXPECT_THROW(n.Destroyed(), std::runtime_error);
  EXPECT_EQ(n.index(), -1);
  EXPECT_NO_THROW(n.Destroyed());
  EXPECT_EQ(n.calls, 1);
  Failing never_added(-1);
  never_added.Destroyed();
  EXPECT_EQ(never_added.calls, 0);
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

TEST(SourceEditorNotifier, IdeShutdownTellsEveryNotifier) {
  int modified = 0;
  // Declared outside the scope to outlive the IDE; by then it must have dropped its editor.
  std::shared_ptr<Watcher> watcher;
  {
    ide::FakeIde fake;
    watcher = TSourceEditorNotifierBase::Create<Watcher>(fake.OpenEditor("c.pas"), &modified);
  }
  EXPECT_EQ(watcher->index(), -1);
  EXPECT_EQ(watcher->editor(), nullptr);
}

}  // namespace
}  // namespace ambrel
