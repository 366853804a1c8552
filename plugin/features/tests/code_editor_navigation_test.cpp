/*
 * Tests TCodeEditorNavigation against two recording fakes, one for the embedded window and one for
 * the IDE's own editor. The fixture loads a scenario with two files, and the tests drive jumps,
 * then compare the caret, the history count and the recorded calls. Jumps should reach only the
 * embedded fake, while the IDE fake hears of a location once the embedded view has been closed.
 */
#include "features/code_editor_navigation.h"

#include <gtest/gtest.h>

#include "host/application.h"
#include "ide/fake_ide.h"
#include "kit/editor.h"
#include "lsp/uri.h"

namespace corvane {
namespace {

// The embedded window over the fake IDE's views.
class FakeEmbeddedEditor final : public IEmbeddedEditor {
public:
  explicit FakeEmbeddedEditor(ide::FakeIde& ide) : ide_(ide) {}
  std::shared_ptr<ide::IOTAEditView> ShowFile(const std::string& fileName) override {
    // Returning before the assignment keeps the previous view current when a file can't be opened,
    // which the missing-file check relies on.
    if (!ambrel::FindOrOpenModule(fileName)) return nullptr;
    view_ = ide_.View(fileName);
    return view_;
  }
  std::shared_ptr<ide::IOTAEditView> CurrentView() override { return view_; }
  void CloseView() override {
    // From here CurrentView returns null, so caret_line must not be called after a close.
    view_.reset();
    calls.push_back("close view");
  }
  void CloseParentForm() override { calls.push_back("close window"); }
  std::vector<std::string> calls;

private:
  ide::FakeIde& ide_;
  std::shared_ptr<ide::IOTAEditView> view_;
};

class RecordingIdeNavigation final : public IEditorNavigationService {
public:
  void NavigateTo(const TLocation& location, TNavigationOptions options) override {
    // Flattens a call into one string, such as "/p/B.pas:31:3 options 3", so tests can compare
    // whole lists.
    calls.push_back(halvik::lsp::UriToFileName(location.Uri) + ":" + std::to_string(location.Range.Start.Line) + ":" +
                    std::to_string(location.Range.Start.Character) + " options " + std::to_string(options));
  }
  std::vector<std::string> calls;
};

TLocation at(const std::string& file, int32_t line) { return TLocation::Create(halvik::lsp::FileNameToUri(file), line, 0); }

class EmbeddedEditor : public ::testing::Test {
protected:
  void SetUp() override {
    std::string lines;
    // The doubled backslash puts the two characters \n into the JSON, where a raw line break
    // inside a string would be invalid.
    for (int i = 1; i <= 60; ++i) lines += "line " + std::to_string(i) + "\\n";
    std::string error;
    ide = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "files": [
        {"name": "/p/A.pas", "text": ")" + lines + R"(", "open": true},
        {"name": "/p/B.pas", "text": ")" + lines + R"("}]})",
                                     &error);
    // Stops the setup before the null pointer is dereferenced below.
    ASSERT_TRUE(ide) << error;
    editor = std::make_unique<FakeEmbeddedEditor>(*ide);
    navigation = std::make_unique<TCodeEditorNavigation>(*editor, ide_navigation);
    // The name is read during the callback, so changes shows what GetFileName reports at the
    // moment of notification.
    navigation->OnLocationChanged = [this] { changes.push_back(navigation->GetFileName()); };
  }

  int32_t caret_line() { return editor->CurrentView()->GetCursorPos().Line; }

  host::ManualClock clock;
  host::Application app{clock};
  // Declared ahead of editor, which keeps a reference to it; members are destroyed in reverse
  // order.
  std::unique_ptr<ide::FakeIde> ide;
  std::unique_ptr<FakeEmbeddedEditor> editor;
  std::shared_ptr<RecordingIdeNavigation> ide_navigation = std::make_shared<RecordingIdeNavigation>();
  std::unique_ptr<TCodeEditorNavigation> navigation;
  std::vector<std::string> changes;
};

TEST_F(EmbeddedEditor, JumpsStayInsideAndBackAndForwardReplayThemUnrecorded) {
  navigation->ShowLocation(at("/p/A.pas", 10));
  EXPECT_EQ(caret_line(), 10);
  navigation->ShowLocation(at("/p/B.pas", 20));
  EXPECT_EQ(caret_line(), 20);
  EXPECT_EQ(navigation->GetFileName(), "/p/B.pas");
  // The user moves, then jumps again: the place left is recorded too.
  editor->CurrentView()->SetCursorPos({1, 25});
  navigation->ShowLocation(at("/p/A.pas", 40));
  // Four entries: A 10, B 20, then B 25 as the place left, and A 40.
  EXPECT_EQ(navigation->History().Count(), 4u);

  navigation->GoBack();
  EXPECT_EQ(navigation->GetFileName(), "/p/B.pas");
  EXPECT_EQ(caret_line(), 25);
  navigation->GoBack();
  EXPECT_EQ(caret_line(), 20);
  EXPECT_TRUE(navigation->CanGoForward());
  navigation->GoForward();
  EXPECT_EQ(caret_line(), 25);
  EXPECT_EQ(navigation->History().Count(), 4u);
  // One notification per move, replays included: three jumps, two steps back and one forward, even
  // when the file stays the same.
  EXPECT_EQ(changes, (std::vector<std::string>{"/p/A.pas", "/p/B.pas", "/p/A.pas", "/p/B.pas", "/p/B.pas", "/p/B.pas"}));
  EXPECT_TRUE(ide_navigation->calls.empty());
}

TEST_F(EmbeddedEditor, BackAtTheStartClosesTheWindowAndPreviewsAreNotRecorded) {
  navigation->NavigateTo(at("/p/A.pas", 10), kNavigatePreview);
  EXPECT_EQ(navigation->History().Count(), 0u);
  navigation->ShowLocation(at("/p/A.pas", 12));
  navigation->GoBack();
  EXPECT_EQ(editor->calls, (std::vector<std::string>{"close window"}));
  navigation->NavigateTo(at("/p/Missing.pas", 3), kNavigateUsual);
  EXPECT_EQ(navigation->GetFileName(), "/p/A.pas");
}

TEST_F(EmbeddedEditor, OpenInCodeEditorGoesToTheIdeEditorOnceTheViewCloses) {
  navigation->ShowLocation(at("/p/B.pas", 30));
  editor->CurrentView()->SetCursorPos({4, 31});
  navigation->OpenInCodeEditor();
  EXPECT_EQ(editor->calls, (std::vector<std::string>{"close window"}));
  EXPECT_TRUE(ide_navigation->calls.empty());
  navigation->CloseEditView();
  EXPECT_EQ(editor->calls, (std::vector<std::string>{"close window", "close view"}));
  EXPECT_EQ(ide_navigation->calls, (std::vector<std::string>{"/p/B.pas:31:3 options 3"}));
  EXPECT_EQ(navigation->History().Count(), 0u);
  // Closing again opens nothing more.
  navigation->CloseEditView();
  EXPECT_EQ(ide_navigation->calls.size(), 1u);
}

}  // namespace
}  // namespace corvane
