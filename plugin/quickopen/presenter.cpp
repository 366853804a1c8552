/*
 * Stands between an abstract view and the view model, so that neither calls the other. Edit
 * changes go to the view model as its query; property changes and finished searches come back as
 * text, colour, a delayed progress bar and a popup tree of results. Selecting or executing a popup
 * row is passed on to the view model. The actions are made in the constructor, but their state
 * rules need a view model, so SetViewModel adds them. The view and the loop are held by reference
 * and must outlive the presenter.
 */
#include "quickopen/presenter.h"

#include <algorithm>

#include "foundation/threading.h"
#include "host/ascii.h"
#include "kit/key_binding.h"

namespace corvane {

namespace {

// The window's actions in the order of its action list.
struct TActionSpec {
  const char* Name;
  const char* Caption;
  const char* ShortCut;
  const char* SecondaryShortCut;
};
// CreateActions and BindActions look actions up by these names and use the result without a null
// check, so a renamed row must be renamed there too. A null last column means there is no second
// shortcut.
constexpr TActionSpec kActions[] = {
    {"actOpen", "Open", "Enter", nullptr},
    {"actSelectPrevious", "Select Previous", "Up", "Shift+Tab"},
    {"actOpenAssociatedItem", "Open Associated Item", "Shift+Enter", nullptr},
    {"actSelectNext", "Select Next", "Down", "Tab"},
    {"actShowInFindResults", "Show in Find Results", "Ctrl+Enter", nullptr},
    {"actShowInExplorer", "Show in Explorer", "Ctrl+\\", nullptr},
    {"actShowTargetInExplorer", "Show Target in Explorer", "Ctrl+Shift+\\", nullptr},
    {"actCancel", "Cancel", "Esc", nullptr},
    {"actCopyName", "Copy Name", "Ctrl+C", nullptr},
    {"actCopyFullName", "Copy Full Name", "Ctrl+Shift+C", nullptr},
    {"actIncludeExternalItems", "I&nclude External Items", "Alt+N", "Ctrl+Space"},
    {"actAutoPreview", "Auto Preview", "Alt+P", nullptr},
    {"actSelectAll", "Select &All", "Ctrl+A", nullptr},
    {"actDeletePreviousWord", "Delete Previous Word", "Ctrl+BkSp", nullptr},
    {"actClearSearchText", "Clear Search Text", "Ctrl+Y", nullptr},
};

}  // namespace

TQuickOpenPresenter::TQuickOpenPresenter(IQuickOpenView& view, host::MainLoop& loop, TTextMeasure measure,
                                         TPopupMetrics metrics)
    : view_(view), loop_(loop), measure_(std::move(measure)), metrics_(metrics) {
  // The view model decides the selection of new results.
  popup_.SetSelectFirstOnLoad(false);
  // When no node is selected the view model is handed a null item, so its selection follows the
  // popup's in both directions.
  selection_ = popup_.OnSelectionChanged.GetEvent()([this](TTreeNode* node) {
    if (vm_) vm_->SetSelectedItem(node ? node->Data : nullptr);
  });
  execution_ = popup_.OnExecute.GetEvent()([this](TTreeNode*) {
    if (vm_) vm_->Open();
  });
  CreateActions();
}

void TQuickOpenPresenter::CreateActions() {
  for (const TActionSpec& spec : kActions) {
    auto action = std::make_shared<ide::Action>();
    action->name = spec.Name;
    action->caption = spec.Caption;
    action->shortcut = ambrel::TextToShortCut(spec.ShortCut);
    if (spec.SecondaryShortCut) action->secondary_shortcuts.push_back(ambrel::TextToShortCut(spec.SecondaryShortCut));
    actions_.actions.push_back(std::move(action));
  }
  // Without a handler the action stays disabled, as an action list leaves it.
  FindAction("actShowInFindResults")->enabled = false;
  // PressKey in the window runs only visible actions, so Alt+P does nothing while this one stays
  // hidden; its rule in BindActions keeps it hidden as well.
  FindAction("actAutoPreview")->visible = false;
  const auto on = [this](std::string_view name, std::function<void()> run) { FindAction(name)->on_execute = std::move(run); };
  // The stored handler holds only this and the member pointer; on is borrowed just while
  // CreateActions runs. vm_ is read when the action runs, so actions made before SetViewModel do
  // nothing until then and afterwards reach the current view model.
  const auto forward = [this, &on](std::string_view name, void (TQuickOpenViewModel::*method)()) {
    on(name, [this, method] {
      if (vm_) (vm_.get()->*method)();
    });
  };
  forward("actOpen", &TQuickOpenViewModel::Open);
  forward("actOpenAssociatedItem", &TQuickOpenViewModel::OpenAssociatedItem);
  forward("actShowInExplorer", &TQuickOpenViewModel::ShowInExplorer);
  forward("actShowTargetInExplorer", &TQuickOpenViewModel::ShowTargetInExplorer);
  forward("actCopyName", &TQuickOpenViewModel::CopyName);
  forward("actCopyFullName", &TQuickOpenViewModel::CopyFullName);
  forward("actClearSearchText", &TQuickOpenViewModel::ClearSearchText);
  on("actSelectPrevious", [this] { SelectPrevious(); });
  on("actSelectNext", [this] { SelectNext(); });
  on("actCancel", [this] { view_.Close(); });
  on("actIncludeExternalItems", [this] {
    if (vm_) vm_->SetIncludeExternalItems(!vm_->IncludeExternalItems());
  });
  on("actAutoPreview", [this] {
    if (vm_) vm_->SetAutoPreview(!vm_->AutoPreview());
  });
  on("actSelectAll", [this] {
    if (view_.EditFocused()) view_.SelectAllEditText();
  });
  on("actDeletePreviousWord", [this] { view_.DeletePreviousWord(); });
}

// The rules dereference vm_ without a check, so this must run after it is set; SetViewModel calls
// it last. The binder is inactive while bindings are being added and active again once the set is
// complete.
void TQuickOpenPresenter::BindActions() {
  binder_.SetActive(false);
  const auto state = [this](std::string_view name, std::function<TActionState(const ide::Action&)> rule) {
    std::shared_ptr<ide::Action> action = FindAction(name);
    // The rule gets a raw pointer so that it does not share ownership of its own action; actions_
    // keeps the action alive.
    binder_.BindAction(action, [action = action.get(), rule = std::move(rule)] { return rule(*action); });
  };
  state("actOpenAssociatedItem", [this](const ide::Action&) { return vm_->GetOpenAssociatedItemState(); });
  state("actShowTargetInExplorer", [this](const ide::Action& a) {
    return TActionState{true, vm_->CanShowTargetInExplorer(), false, a.caption};
  });
  state("actIncludeExternalItems", [this](const ide::Action& a) {
    return TActionState{true, true, vm_->IncludeExternalItems(), a.caption};
  });
  state("actAutoPreview", [this](const ide::Action& a) {
    return TActionState{false, true, vm_->AutoPreview(), a.caption};
  });
  state("actSelectAll", [this](const ide::Action& a) {
    return TActionState{true, view_.EditFocused(), false, a.caption};
  });
  binder_.SetActive(true);
}

std::shared_ptr<ide::Action> TQuickOpenPresenter::FindAction(std::string_view name) const {
  for (const auto& action : actions_.actions)
    if (host::SameTextAscii(action->name, name)) return action;
  return nullptr;
}

// The timer and the three callbacks capture this, and the view model is shared and may live
// longer, so each link is cut here.
TQuickOpenPresenter::~TQuickOpenPresenter() {
  StopProgressTimer();
  if (subscription_) subscription_->Dispose();
  if (vm_) {
    vm_->OnClose = nullptr;
    vm_->OnFocusWindow = nullptr;
    vm_->OnSearchComplete = nullptr;
  }
}

void TQuickOpenPresenter::SetViewModel(std::shared_ptr<TQuickOpenViewModel> vm) {
  // Thrown before anything changes, so a failed call leaves the former view model in place.
  if (!vm) throw halvik::EArgumentNilException("vm");
  if (subscription_) subscription_->Dispose();
  vm_ = std::move(vm);
  // At once, so that the session ends before the chosen item opens.
  vm_->OnClose = [this] { view_.Close(); };
  vm_->OnFocusWindow = [this] { view_.ShowWindow(); };
  vm_->OnSearchComplete = [this](TQuickOpenViewModel&) { ShowResults(); };
  subscription_ = vm_->OnPropertyChanged()([this](const TPropertyChange& change) { PropertyChanged(change.PropertyName); });
  // Activating the binding brings the view up to the view model.
  PropertyChanged("SearchQuery");
  PropertyChanged("SearchHint");
  UpdateSearchStatus(vm_->SearchStatus());
  BindActions();
}

// Needs vm_ to be set; names other than these three are ignored. The window answers SetEditText
// with EditChanged at once, and updating_ makes that call return instead of sending the same query
// back.
void TQuickOpenPresenter::PropertyChanged(const std::string& name) {
  if (name == "SearchQuery") {
    if (updating_) return;
    updating_ = true;
    view_.SetEditText(vm_->SearchQuery());
    updating_ = false;
  } else if (name == "SearchStatus") {
    UpdateSearchStatus(vm_->SearchStatus());
  } else if (name == "SearchHint") {
    view_.SetEditTextHint(vm_->SearchHint());
  }
}

void TQuickOpenPresenter::EditChanged() {
  if (updating_ || !vm_) return;
  // While the flag is set, a SearchQuery change raised by the view model is not written back. That
  // write would put the caret at the end while the user types in the middle of the text.
  updating_ = true;
  try {
    vm_->SetSearchQuery(view_.EditText());
  } catch (...) {
    // Left set after an exception, the flag would block both directions for good.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

// True tells the caller to drop the space. The "@" goes in through SetEditText, so it reaches the
// view model as an ordinary edit change.
bool TQuickOpenPresenter::EditKeyPress(char ch) {
  if (ch != ' ' || !view_.EditText().empty()) return false;
  view_.SetEditText("@");
  return true;
}

void TQuickOpenPresenter::Show(const std::string& prefix) {
  if (!vm_) return;
  // Read before StartSession replaces the query. With prefix "@" and a kept "foo", the session
  // starts on "@foo" and characters 1 to 3 are selected, so typing replaces "foo" and leaves the
  // prefix.
  std::string kept = view_.WindowVisible() ? vm_->GetQueryWithoutPrefix() : std::string();
  vm_->StartSession(prefix + kept);
  // Must follow StartSession: a query written to the edit moves the caret to the end and drops the
  // selection.
  view_.SelectEditText(prefix.size(), kept.size());
  view_.ShowWindow();
  KeepPopupBelow();
}

void TQuickOpenPresenter::StopProgressTimer() {
  if (progress_timer_) loop_.kill_timer(*progress_timer_);
  progress_timer_.reset();
}

void TQuickOpenPresenter::UpdateSearchStatus(TSearchStatus status) {
  const bool failed = status == TSearchStatus::ResultsNotFound || status == TSearchStatus::Faulted;
  view_.SetEditColor(failed ? clRed : clWindowText);
  // Every status cancels a pending timer, so a search that ends within 300 ms never shows the bar.
  // A repeated InProgress starts the wait again but does not hide a bar that already shows.
  StopProgressTimer();
  if (status == TSearchStatus::InProgress) {
    progress_timer_ = loop_.set_timer(kShowProgressDelay, [this] {
      StopProgressTimer();
      view_.SetProgressVisible(true);
    }, false);
  } else {
    view_.SetProgressVisible(false);
  }
}

void TQuickOpenPresenter::ShowResults() {
  // The single no-results row says no more than the red text does.
  if (!vm_ || vm_->Results().empty() || vm_->SearchStatus() == TSearchStatus::ResultsNotFound) {
    HidePopup();
    return;
  }
  auto model = std::make_unique<TTreeModel>();
  // The tree is filled completely before the popup gets it. Without an image provider each row has
  // index -1.
  for (const auto& item : vm_->Results()) {
    auto node = std::make_unique<TTreeNode>();
    node->Text = item->GetName() + item->GetDescription();
    node->SecondText = item->GetLocation();
    node->ImageIndex = images_ ? images_->GetImageIndex(item->GetImageName()) : -1;
    node->Matches = item->GetNameMatches();
    node->SecondMatches = item->GetLocationMatches();
    if (item->GetIsNameBold()) node->Include(TTreeNode::kBoldText);
    if (item->GetIsLocationBold()) node->Include(TTreeNode::kBoldSecondText);
    node->Data = item;
    TTreeNode* added = TTreeNode::AddChild(model->Root(), std::move(node));
    // Both the node's flag and the model's Selected are set, so the new model arrives with the
    // view model's choice already in it.
    if (item == vm_->SelectedItem()) {
      added->Include(TTreeNode::kSelected);
      model->Selected = added;
    }
  }
  popup_.SetModel(std::move(model));
  top_row_ = 0;
  // Sized from the new rows before it is shown; the scroll position was reset first because the
  // size depends on it.
  AutoSizePopup(false);
  if (!popup_visible_) {
    const TBounds window = view_.WindowBounds();
    view_.ShowPopup(window.Left, window.Top + window.Height - 1);
    popup_visible_ = true;
  }
  // Only when no row came in selected, so a choice the view model already made is kept.
  if (vm_->AutoSelect() && !popup_.Selected()) popup_.SelectFirst();
}

void TQuickOpenPresenter::AutoSizePopup(bool keep_larger_width) {
  const std::vector<TTreeNode*> nodes = popup_.VisibleNodes();
  // top_row_ may lie past the end after a collapse; without the limit the unsigned subtraction
  // below would wrap round.
  const size_t first = std::min(top_row_, nodes.size());
  const size_t rows = std::min(nodes.size() - first, static_cast<size_t>(kMaxPopupRows));
  const int image = metrics_.ImageWidth > 0 ? metrics_.ImageWidth + metrics_.ImageSpacing : 0;
  int widest = 0;
  for (size_t i = first; i < first + rows; ++i) {
    const TTreeNode* node = nodes[i];
    // With the default metrics, a level 0 row whose texts measure 70 and 140 needs 18 + 0 + 70 +
    // 140 + 42 = 270 pixels.
    const int width = image + (popup_.Level(node) + 1) * metrics_.Indent + measure_(node->Text) +
                      measure_(node->SecondText) + 42;
    widest = std::max(widest, width);
  }
  const TBounds window = view_.WindowBounds();
  const TBounds work = view_.WorkArea();
  const int popup_top = window.Top + window.Height - 1;
  // Fifteen rows of 20 pixels need 304, but a popup starting at 140 in a work area that ends at
  // 400 gets only 260.
  const int height =
      std::min(static_cast<int>(rows) * metrics_.DefaultNodeHeight + 4, work.Top + work.Height - popup_top);
  int width = keep_larger_width ? std::max(widest, popup_width_) : widest;
  // At least as wide as the window, at most half the work area.
  width = std::min(std::max(width, view_.WindowClientWidth()), std::max(work.Width / 2, view_.WindowClientWidth()));
  popup_width_ = width;
  view_.SetPopupClientSize(width, height);
}

// Scrolling brings other rows into the measured range; keeping the larger width stops the popup
// from shrinking and growing as they pass.
void TQuickOpenPresenter::PopupScrolled(size_t top_row) {
  top_row_ = top_row;
  AutoSizePopup(true);
}

// Here the set of rows itself changed, so the popup may also become narrower.
void TQuickOpenPresenter::PopupExpandedOrCollapsed() { AutoSizePopup(false); }

void TQuickOpenPresenter::HidePopup() {
  // Both ShowResults and Closed may call this with no popup showing, in which case the tree is
  // left alone.
  if (!popup_visible_) return;
  view_.HidePopup();
  popup_visible_ = false;
  popup_.Clear();
}

void TQuickOpenPresenter::KeepPopupBelow() {
  if (!popup_visible_) return;
  const TBounds window = view_.WindowBounds();
  // The same place as in ShowResults, overlapping the window's last pixel row: top 100 and height
  // 41 give 140. Change both together.
  view_.MovePopup(window.Left, window.Top + window.Height - 1);
}

void TQuickOpenPresenter::SelectNext() {
  if (popup_visible_) popup_.SelectNext();
}

void TQuickOpenPresenter::SelectPrevious() {
  if (popup_visible_) popup_.SelectPrevious();
}

void TQuickOpenPresenter::Deactivated() {
  if (!close_on_deactivate_ || !vm_ || vm_->IsPreviewing() || forwarding_wheel_) return;
  // The close is only posted, so AcceptPreview runs before Closed stops the session.
  view_.PostClose();
  vm_->AcceptPreview();
}

void TQuickOpenPresenter::Activated() { KeepPopupBelow(); }

void TQuickOpenPresenter::Moved() { KeepPopupBelow(); }

// The view model is kept, so a later Show can start a new session on it.
void TQuickOpenPresenter::Closed() {
  if (vm_) vm_->StopSession();
  HidePopup();
}

}  // namespace corvane
