/*
 * Checks the binder that keeps members of two objects in step and feeds UI actions their state.
 * Bindable plays the view or the model: a write assigns the value, counts itself and notifies, and
 * the binder answers by reading one side's getter and calling the other's setter. The write
 * counters therefore show echoes as well as missing updates. Bindings start to work on
 * SetActive(true), which first copies source to target.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/ascii.h"
#include "quickopen/mvvm.h"

namespace corvane {
namespace {

// An object with named members that announces each write, counting them.
class Bindable final : public TNotifiableObject, public IBindable {
public:
  // The getters and setters capture this, so a copied or moved object would still read and write
  // the one it came from. The setters take the stored type straight out of the value, which
  // obliges the binder to convert first.
  explicit Bindable(std::string name) : name_(std::move(name)) {
    members_.push_back({"Text", TValueKind::String, "", [this] { return TValue(text); },
                        [this](const TValue& v) { write("Text", [&] { text = std::get<std::string>(v); }); }});
    members_.push_back({"Count", TValueKind::Integer, "", [this] { return TValue(count); },
                        [this](const TValue& v) { write("Count", [&] { count = std::get<int64_t>(v); }); }});
    members_.push_back({"Status", TValueKind::Enumeration, "TSearchStatus",
                        [this] { return TValue(TEnumValue{"TSearchStatus", status}); },
                        [this](const TValue& v) { write("Status", [&] { status = std::get<TEnumValue>(v).Ordinal; }); }});
    // Has a getter but no setter: it can be the source of a binding but not its target.
    members_.push_back({"Refresh", TValueKind::None, "", [] { return TValue(std::string("fresh")); }, nullptr});
  }

  std::string BindingName() const override { return name_.empty() ? "TBindable" : name_; }
  std::string QualifiedTypeName() const override { return "Tests.TBindable"; }
  // Ignores ASCII case, so a path of "text" finds "Text". The pointer leads into members_, which
  // does not change after construction.
  const TBindableMember* FindMember(std::string_view name) const override {
    for (const TBindableMember& m : members_)
      if (host::SameTextAscii(m.Name, name)) return &m;
    return nullptr;
  }
  INotifyPropertyChanged* Notifier() override { return this; }

  template <class F>
  void write(const char* name, F&& assign) {
    // Assign before notifying: a listener reads the member through its getter and would copy the
    // old value otherwise.
    assign();
    ++writes;
    NotifyPropertyChanged(name);
  }

  std::string text;
  int64_t count = 0;
  int64_t status = 0;
  int writes = 0;

private:
  std::string name_;
  std::vector<TBindableMember> members_;
};

TEST(Binder, ActivatingUpdatesTargetsAndChangesFlowBothWaysOnce) {
  Bindable view("edtSearch"), model("");
  model.text = "abc";
  TBinder binder;
  binder.Bind(&view, "text", &model, "Text");
  // Activation writes the view once. After that a model write raises both counters by one, to
  // model 1 and view 2, and a view write makes them 2 and 3; an echo would raise the writing side
  // again.
  binder.SetActive(true);
  EXPECT_EQ(view.text, "abc");
  EXPECT_EQ(view.writes, 1);

  // Each side announces its write; the updating flags stop the echo.
  model.write("Text", [&] { model.text = "abcd"; });
  EXPECT_EQ(view.text, "abcd");
  EXPECT_EQ(view.writes, 2);
  EXPECT_EQ(model.writes, 1);
  view.write("Text", [&] { view.text = "x"; });
  EXPECT_EQ(model.text, "x");
  EXPECT_EQ(model.writes, 2);
  EXPECT_EQ(view.writes, 3);

  // Another member's change is not this binding's.
  model.write("Count", [&] { model.count = 5; });
  EXPECT_EQ(view.count, 0);

  binder.SetActive(false);
  model.write("Text", [&] { model.text = "gone"; });
  EXPECT_EQ(view.text, "x");
}

TEST(Binder, OrdinalValuesConvertAcrossTypes) {
  Bindable view("lblStatus"), model("");
  model.status = 3;
  TBinder binder;
  binder.Bind(&view, "Count", &model, "Status");
  binder.Bind(&view, "Status", &model, "Count");
  model.count = 4;
  binder.SetActive(true);
  EXPECT_EQ(view.count, 3);
  EXPECT_EQ(view.status, 4);
}

TEST(Binder, ReadsMethodsAndRefusesMembersItCannotWrite) {
  Bindable view("edtSearch"), model("");
  TBinder binder;
  binder.Bind(&view, "Text", &model, "Refresh");
  TBinding& back = binder.Bind(&view, "Refresh", &model, "Text");
  try {
    // Bind accepts a target without a setter; the refusal comes with the first update. The text
    // binding was added first and has already delivered "fresh" when the second one throws.
    binder.SetActive(true);
    ADD_FAILURE() << "no exception";
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Unsupported targetMember: Refresh");
  }
  EXPECT_EQ(view.text, "fresh");
  EXPECT_EQ(back.Flags, 0);  // a failed update leaves no flag behind
}

TEST(Binder, BindErrorsNameTheMissingPiece) {
  Bindable view("edtSearch"), model("");
  struct Case {
    IBindable* target;
    const char* target_path;
    IBindable* source;
    const char* source_path;
    const char* message;
  } cases[] = {
      {nullptr, "Text", &model, "Text", "target"},
      {&view, "Text", nullptr, "Text", "source"},
      {&view, "Caption", &model, "Text", "targetMember"},
      {&view, "Text", &model, "Query", "sourceMember: Tests.TBindable.Query"},
  };
  TBinder binder;
  for (const Case& c : cases) {
    try {
      binder.Bind(c.target, c.target_path, c.source, c.source_path);
      ADD_FAILURE() << c.message;
    } catch (const halvik::EArgumentNilException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A Bind that throws adds no binding, so the list is still empty after four failures.
  EXPECT_TRUE(binder.Bindings().empty());
}

TEST(Binder, ToStringShowsBothSidesAndTheMode) {
  Bindable view("edtSearch"), model("");
  struct Case {
    TBindingMode mode;
    const char* text;
  } cases[] = {
      {TBindingMode::TwoWay, "edtSearch.Text <--> TBindable.SearchText"},
      {TBindingMode::OneWay, "edtSearch.Text <--- TBindable.SearchText"},
      {TBindingMode::OneTime, "edtSearch.Text <--| TBindable.SearchText"},
      {TBindingMode::OneWayToSource, "edtSearch.Text ---> TBindable.SearchText"},
  };
  for (const Case& c : cases) {
    TBinder binder;
    binder.DefaultMode = c.mode;
    TBinding& binding = binder.Bind(&view, "Text", &model, "Text");
    // Changed after binding, which shows that the text is built from the path string and not from
    // the member that was found.
    binding.SourcePath = "SearchText";
    EXPECT_EQ(binding.ToString(), c.text);
  }
  TBinding empty;
  empty.TargetPath = "Text";
  // Without an object the whole side prints as <NULL>, even where its path is set, and a new
  // binding's mode is two-way.
  EXPECT_EQ(empty.ToString(), "<NULL> <--> <NULL>");
}

TEST(Binder, ABoundActionTakesItsStateOnEachUpdateUntilTheBinderGoes) {
  auto open = std::make_shared<ide::Action>();
  open->caption = "Open Associated Item";
  auto other = std::make_shared<ide::Action>();
  other->caption = "Copy Name";
  ide::ActionList list{"ActionList1", {open, other}};
  TActionState state{true, false, true, "Open Form"};
  int asked = 0;
  {
    TBinder binder;
    EXPECT_THROW(binder.BindAction(nullptr, [] { return TActionState{}; }), halvik::EArgumentNilException);
    // state is captured by reference, so the value assigned to it further down is what the next
    // update returns.
    binder.BindAction(open, [&] {
      ++asked;
      return state;
    });
    // Nothing is asked before the UI updates the action.
    EXPECT_EQ(asked, 0);
    list.UpdateActions();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(open->visible);
    EXPECT_FALSE(open->enabled);
    EXPECT_TRUE(open->checked);
    EXPECT_EQ(open->caption, "Open Form");
    // An unbound action keeps its own state.
    EXPECT_TRUE(other->enabled);
    EXPECT_EQ(other->caption, "Copy Name");

    state = {false, true, false, "Open Unit"};
    EXPECT_TRUE(open->Update());
    EXPECT_FALSE(open->visible);
    EXPECT_TRUE(open->enabled);
    EXPECT_EQ(open->caption, "Open Unit");

    // Binding again replaces the function; activating hooks the event again
    // after someone else took it.
    binder.BindAction(open, [] { return TActionState{true, true, false, "Again"}; });
    // Clearing the event stands for another owner taking it. asked stays at 2, one for each
    // earlier update, since the replaced function is no longer called.
    open->on_update = nullptr;
    binder.SetActive(true);
    open->Update();
    EXPECT_EQ(open->caption, "Again");
    EXPECT_EQ(asked, 2);
  }
  // The binder went: the update does nothing.
  open->caption = "kept";
  open->Update();
  EXPECT_EQ(open->caption, "kept");
}

}  // namespace
}  // namespace corvane
