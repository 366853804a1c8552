/*
 * Drives the form editor's symbol provider against a fake IDE built from a JSON scenario, then
 * compares the listed rows, the designer's selection and the effects the IDE recorded. A test
 * brackets its queries between BeginPreview and EndPreview: the selection found at the start
 * decides the current row and whose properties a dotted query lists, and the end either keeps the
 * previewed selection or puts the earlier one back. Queries run against whatever editor is current
 * at that moment, so switching files or hiding the designer changes the next result. The effect
 * log keeps growing, so a test clears it just before the step it measures.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/application.h"
#include "host/clock.h"
#include "ide/fake_ide.h"
#include "kit/theming.h"
#include "quickopen/go_to_component.h"
#include "quickopen/go_to_symbol.h"

namespace corvane {
namespace {

using Rows = std::vector<std::string>;
using Names = std::vector<std::string>;

constexpr const char* kScenario = R"json({
  "files": [{"name": "/p/Main.pas", "text": "unit Main;\n", "open": true},
            {"name": "/p/Other.pas", "text": "unit Other;\n", "open": true}],
  "current": "/p/Main.pas",
  "paletteBitmaps": ["TButton"],
  "designers": [{"file": "/p/Main.pas", "showing": true, "selection": ["Label1"], "components": [
    {"name": "Form1", "class": "TForm1", "caption": "Main window",
     "properties": [{"name": "Caption", "value": "Main window", "default": false}]},
    {"name": "Label1", "class": "TLabel", "caption": "Name:",
     "properties": [{"name": "Caption", "value": "Name:", "default": false},
                    {"name": "Font", "value": "(TFont)", "default": true, "sub": [
                       {"name": "Name", "value": "Segoe UI", "default": true},
                       {"name": "Size", "value": "12", "default": false, "inspector": false}]},
                    {"name": "Glyph", "value": "(TBitmap)", "opaque": true, "sub": [{"name": "Width", "value": "0"}]},
                    {"name": "OnClick", "value": "Label1Click", "event": true}]},
    {"name": "Button1", "class": "TButton", "caption": "OK",
     "properties": [{"name": "Caption", "value": "OK", "default": false},
                    {"name": "OnClick", "value": "", "event": true}]},
    {"name": "Button2", "class": "TButton", "caption": "Cancel",
     "properties": [{"name": "Caption", "value": "Cancel", "default": false}]},
    {"name": "actSave", "class": "TAction", "caption": "Save", "shortCut": "Ctrl+S"}]}]
})json";

class GoToComponentTest : public ::testing::Test {
protected:
  // A fatal assertion in SetUp keeps the test body from running, so no test dereferences a null
  // ide_ when the scenario fails to parse.
  void SetUp() override {
    std::string error;
    ide_ = ide::FakeIde::FromScenario(kScenario, &error);
    ASSERT_NE(ide_, nullptr) << error;
  }

  // "name|description|location|image|current|bold location"
  Rows rows(const std::string& query) {
    // Empty fields keep their separators, which is why a row that is neither current nor bold ends
    // in "||".
    Rows result;
    for (auto& item : results(query))
      result.push_back(item->GetName() + "|" + item->GetDescription() + "|" + item->GetLocation() + "|" +
                       item->GetImageName() + "|" + (item->GetIsCurrent() ? "current" : "") + "|" +
                       (item->GetIsLocationBold() ? "bold" : ""));
    return result;
  }
  Names names(const std::string& query) {
    Names result;
    for (auto& item : results(query)) result.push_back(item->GetName());
    return result;
  }
  // Blocks until the search is done, so callers see a finished list and no test depends on timing.
  NavigableItems results(const std::string& query) {
    return provider_->GetResultsAsync(ambrel::GetCurrentEditor(), query, false, TCancellationToken::None())
        ->GetResult();
  }
  // Compares the whole name and returns the first match, or null when the query lists no such row.
  std::shared_ptr<INavigableItem> find(const std::string& query, const std::string& name) {
    for (auto& item : results(query))
      if (item->GetName() == name) return item;
    return nullptr;
  }

  // Members are built in declaration order: app_ is constructed from clock_, and provider_ further
  // down from images_, so neither pair may be swapped.
  host::ManualClock clock_;
  host::Application app_{clock_};
  std::unique_ptr<ide::FakeIde> ide_;
  // Shared with the provider, so a test can look up the pictures the provider has added.
  std::shared_ptr<ambrel::IImageService> images_ = ambrel::CreateImageService({});
  std::shared_ptr<TFormEditorSymbolProvider> provider_ = std::make_shared<TFormEditorSymbolProvider>(images_);
};

// Label1 is current because the scenario selects it. A shortcut is appended to the caption, so
// "Save" with Ctrl+S reads "Save (Ctrl+S)".
TEST_F(GoToComponentTest, ListsTheFormThenItsComponents) {
  ASSERT_TRUE(provider_->CanHandle(ambrel::GetCurrentEditor()));
  provider_->BeginPreview();
  EXPECT_EQ(rows(""), (Rows{"Form1|: TForm1|Main window|FormComponent||", "Label1|: TLabel|Name:|Component|current|",
                            "Button1|: TButton|OK|TButton||", "Button2|: TButton|Cancel|TButton||",
                            "actSave|: TAction|Save (Ctrl+S)|Component||"}));
  EXPECT_EQ(names("but"), (Names{"Button1", "Button2"}));
  // The palette's bitmap went into the image service once, under the class name.
  EXPECT_TRUE(images_->ContainsIcon("TButton"));
  ASSERT_NE(images_->FindIcon("TButton"), nullptr);
  EXPECT_EQ(images_->FindIcon("TButton")->picture, "palette:TButton");
  provider_->EndPreview(true);
}

// With nothing selected the root form is current, with one component that component is, and with
// two no row is.
TEST_F(GoToComponentTest, PreselectsTheRootOrNothingByTheSelection) {
  struct Case {
    Names selection;
    const char* current;
  };
  for (const Case& c : {Case{{}, "Form1"}, Case{{"Button2"}, "Button2"}, Case{{"Label1", "Button1"}, ""}}) {
    auto designer = ambrel::GetCurrentFormDesigner();
    std::vector<std::shared_ptr<ide::Component>> selection;
    for (const auto& name : c.selection) selection.push_back(designer->FindComponent(name));
    designer->SetSelections(selection);
    provider_->BeginPreview();
    // Names of current rows are joined, so a second current row also fails the comparison: two of
    // them would give "Label1Button1" where "" is expected.
    std::string current;
    for (auto& item : results(""))
      if (item->GetIsCurrent()) current += item->GetName();
    EXPECT_EQ(current, c.current) << c.selection.size();
    provider_->EndPreview(true);
  }
}

// Each preview replaces the selection instead of adding to it. Leaving without accepting goes back
// to Label1, the selection at BeginPreview, and not to Button1, the preview before the last one.
TEST_F(GoToComponentTest, PreviewSelectsAndLeavingRestoresTheSelection) {
  for (bool accepted : {false, true}) {
    ide_->ShowDesigner("/p/Main.pas", true);
    auto designer = ambrel::GetCurrentFormDesigner();
    // Set again on each pass, so the second one does not depend on what the first left selected.
    designer->SetSelections({designer->FindComponent("Label1")});
    provider_->BeginPreview();
    provider_->Preview(find("", "Button1"));
    EXPECT_EQ(ide_->designer_selection("/p/Main.pas"), (Names{"Button1"}));
    provider_->Preview(find("", "Button2"));
    EXPECT_EQ(ide_->designer_selection("/p/Main.pas"), (Names{"Button2"}));
    provider_->EndPreview(accepted);
    EXPECT_EQ(ide_->designer_selection("/p/Main.pas"), accepted ? Names{"Button2"} : Names{"Label1"}) << accepted;
  }
}

// The text after the first dot is matched against the property path, ignoring case: ".font.n"
// finds Font.Name but not Font.Size. What stands before the dot does not filter, so "x.size" still
// finds Font.Size.
TEST_F(GoToComponentTest, ListsPropertiesOfTheSelectionAfterADot) {
  provider_->BeginPreview();
  EXPECT_EQ(rows("."), (Rows{"Caption||Name:|symbol-property||bold", "Font||(TFont)|symbol-property||",
                             "Font.Name||Segoe UI|symbol-property||", "Font.Size||12|symbol-property||bold",
                             "Glyph||(TBitmap)|symbol-property||", "OnClick||Label1Click|symbol-event||"}));
  EXPECT_EQ(names(".font.n"), (Names{"Font.Name"}));
  EXPECT_EQ(names("x.size"), (Names{"Font.Size"}));
  // Both rows implement the interface, so a successful cast says nothing about whether there is a
  // handler to open; CanOpenAssociatedItem does.
  auto event = std::dynamic_pointer_cast<IOpenAssociatedItem>(find(".", "OnClick"));
  auto plain = std::dynamic_pointer_cast<IOpenAssociatedItem>(find(".", "Caption"));
  ASSERT_TRUE(event && plain);
  EXPECT_TRUE(event->CanOpenAssociatedItem());
  EXPECT_FALSE(plain->CanOpenAssociatedItem());
  // A previewed component's properties replace the earlier ones.
  provider_->Preview(find("", "Button1"));
  // Button1's OnClick has no handler, yet it is listed.
  EXPECT_EQ(names("."), (Names{"Caption", "OnClick"}));
  // Several selected: what they have in common.
  auto designer = ambrel::GetCurrentFormDesigner();
  // The session is closed before the selection changes, and a new BeginPreview then picks up the
  // two buttons.
  provider_->EndPreview(true);
  designer->SetSelections({designer->FindComponent("Button1"), designer->FindComponent("Button2")});
  provider_->BeginPreview();
  // Button2 has no OnClick, so Caption is all the two share.
  EXPECT_EQ(names("."), (Names{"Caption"}));
  provider_->EndPreview(true);
  ide_->ShowDesigner("/p/Main.pas", false);
  EXPECT_TRUE(results(".").empty());
}

// A nested property is reached one level at a time. Caption is row 0 and Font row 1; Font is
// selected and expanded, and then its child Font.Name is selected as row 2.
TEST_F(GoToComponentTest, OpeningAPropertyWalksTheInspectorRows) {
  provider_->BeginPreview();
  auto name = find(".", "Font.Name");
  auto size = find(".", "Font.Size");
  auto event = find(".", "OnClick");
  ASSERT_TRUE(name && size && event);
  // Rows: Caption, Font, Font.Name, Glyph, OnClick (Font.Size is not shown).
  ide_->clear_effects();
  name->Open();
  EXPECT_EQ(ide_->effects(),
            (Names{"inspector show", "inspector page 0", "inspector select 1", "inspector expand 1", "inspector select 2"}));
  ide_->clear_effects();
  // The walk gets as far as expanding Font, finds no row for Size and ends in a message.
  size->Open();
  EXPECT_EQ(ide_->effects(), (Names{"inspector show", "inspector page 0", "inspector select 1", "inspector expand 1"}));
  // Dialogs are not cleared between the steps, so a count of one also shows that opening Font.Name
  // raised none.
  ASSERT_EQ(app_.dialogs().shown().size(), 1u);
  EXPECT_EQ(app_.dialogs().shown()[0].text, "Cannot find prop item \"Font.Size\"");
  ide_->clear_effects();
  // Events live on page 1. Going to the handler edits the property directly, without selecting a
  // row first.
  std::dynamic_pointer_cast<IOpenAssociatedItem>(event)->OpenAssociatedItem();
  EXPECT_EQ(ide_->effects(), (Names{"inspector show", "inspector page 1", "property edit OnClick"}));
  provider_->EndPreview(true);
}

// The form is brought up before the component is selected in it. The log is cleared after the
// lookup, so it holds what Open did and nothing from the preview.
TEST_F(GoToComponentTest, OpeningAComponentShowsTheFormAndSelectsIt) {
  provider_->BeginPreview();
  auto item = find("", "Button2");
  ASSERT_NE(item, nullptr);
  ide_->clear_effects();
  item->Open();
  EXPECT_EQ(ide_->effects(), (Names{"form show /p/Main.pas", "inspector show", "designer select Button2"}));
  EXPECT_EQ(std::dynamic_pointer_cast<IComponentAware>(item)->GetComponentName(), "Button2");
  provider_->EndPreview(true);
}

// The source provider stands first in the list, yet the rows are exactly the form provider's, so
// the handler picks by what fits the current editor and not by position.
TEST_F(GoToComponentTest, TheSymbolHandlerAsksTheFormProviderInADesigner) {
  TGoToSymbolHandler handler({std::make_shared<TSourceEditorSymbolProvider>(nullptr), provider_});
  handler.Enter();
  Names got;
  for (auto& item : handler.GetResultsAsync("", false, TCancellationToken::None())->GetResult())
    got.push_back(item->GetName());
  EXPECT_EQ(got, (Names{"Form1", "Label1", "Button1", "Button2", "actSave"}));
  handler.Leave(false);
  // A source editor without a designer is not the form provider's.
  ASSERT_TRUE(ide_->SetCurrent("/p/Other.pas"));
  EXPECT_FALSE(provider_->CanHandle(ambrel::GetCurrentEditor()));
}

}  // namespace
}  // namespace corvane
