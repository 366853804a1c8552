/*
 * Serves two independent histories. For the IDE's own, CreateHistoryItem captures a view's file,
 * caret and top position, AddHistoryStep hands over the places before and after a jump, and
 * live_items keeps the created items until Destroyed or ReleaseHistoryItems lets them go.
 * TNavigationHistory is a plain in-memory list: index_ marks the current entry of items_, and
 * back_ and forward_ hold the entries before and after it, so its methods must change all of them
 * together.
 */
#include "features/history.h"

#include <algorithm>

#include "kit/editor.h"

namespace corvane {

namespace {
// A static inside a function exists from its first use, whatever order other statics are
// initialised in.
std::vector<std::shared_ptr<ide::IOTAHistoryItem>>& live_items() {
  static std::vector<std::shared_ptr<ide::IOTAHistoryItem>> items;
  return items;
}
}  // namespace

std::shared_ptr<TTextFileLocationHistoryItem> TTextFileLocationHistoryItem::Create(std::string file_name,
                                                                                   ide::TOTAEditPos cursor_pos,
                                                                                   ide::TOTAEditPos top_pos) {
  auto item = std::make_shared<TTextFileLocationHistoryItem>(std::move(file_name), cursor_pos, top_pos);
  live_items().push_back(item);
  return item;
}

void TTextFileLocationHistoryItem::Execute() {
  ambrel::ShowModule(ambrel::FindOrOpenModule(file_name_));
  auto view = ambrel::GetCurrentEditView();
  if (!view) return;
  view->SetCursorPos(cursor_pos_);
  // Scrolling to the caret comes first and the saved top position last, so the old scroll state
  // wins. A top line or column of zero or less counts as not saved, and the view stays where the
  // caret put it.
  view->MoveViewToCursor();
  view->Paint();
  if (top_pos_.Line > 0 && top_pos_.Col > 0) {
    view->SetTopPos(top_pos_);
    view->Paint();
  }
}

std::string TTextFileLocationHistoryItem::GetItemCaption() {
  return file_name_ + " " + std::to_string(cursor_pos_.Line);
}

// The top position is left out, so the same caret place in a scrolled view is still equal. An item
// of another kind fails the cast and is unequal.
bool TTextFileLocationHistoryItem::IsEqual(const std::shared_ptr<ide::IOTAHistoryItem>& item) {
  auto other = std::dynamic_pointer_cast<ITextFileLocation>(item);
  return other && ambrel::SameFileName(other->GetFileName(), file_name_) &&
         ambrel::SameEditPos(other->GetCursorPos(), cursor_pos_);
}

void TTextFileLocationHistoryItem::Destroyed() {
  auto& items = live_items();
  // An item no longer listed, for example after ReleaseHistoryItems, is simply not found.
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.get() == this; });
  if (it != items.end()) items.erase(it);  // may free this object: nothing after
}

const std::vector<std::shared_ptr<ide::IOTAHistoryItem>>& LiveHistoryItems() { return live_items(); }

void ReleaseHistoryItems() {
  // The list is emptied before the removals, so a Destroyed call made during them cannot change
  // the vector being walked. The local copy also keeps the items alive until the loop, newest
  // first, is done.
  auto items = std::move(live_items());
  live_items().clear();
  ide::Ide* services = ide::BorlandIDEServices();
  if (services)
    for (auto it = items.rbegin(); it != items.rend(); ++it) services->HistoryRemoveItem(*it);
}

std::shared_ptr<ide::IOTAHistoryItem> CreateHistoryItem(const std::shared_ptr<ide::IOTAEditView>& view) {
  // Without a view there is no item; a view without a buffer gives one with an empty file name.
  if (!view) return nullptr;
  auto buffer = view->GetBuffer();
  return TTextFileLocationHistoryItem::Create(buffer ? buffer->GetFileName() : std::string(), view->GetCursorPos(),
                                              view->GetTopPos());
}

void OpenFileWithHistory(std::string_view file_name) {
  // Captured before the file opens, because opening can change the current view. If opening fails,
  // no step is added.
  auto before = CreateHistoryItem(ambrel::GetCurrentEditView());
  if (!ambrel::ActionServicesOpenFile(file_name)) return;
  auto view = ambrel::ShowFileInEditor(file_name);
  if (!view) return;
  ambrel::FocusEditView(view);
  AddHistoryStep(std::move(before), CreateHistoryItem(view));
}

void AddHistoryStep(std::shared_ptr<ide::IOTAHistoryItem> before, std::shared_ptr<ide::IOTAHistoryItem> after) {
  // Only two existing, equal places cancel the step; when one of them is null, the step is still
  // passed on.
  if (before && after && before->IsEqual(after)) return;
  if (ide::Ide* services = ide::BorlandIDEServices()) services->HistoryAddStep(std::move(before), std::move(after));
}

std::shared_ptr<ILocation> TNavigationHistory::Current() const {
  return index_ >= 0 ? items_[static_cast<size_t>(index_)] : nullptr;
}

// Adding after going back discards the entries ahead. With A, B, C and A current, adding D cuts
// items_ to A, puts A into back_ and leaves A, D with index_ 1.
void TNavigationHistory::Add(std::shared_ptr<ILocation> location) {
  // The entries ahead are those after the current one.
  items_.resize(static_cast<size_t>(index_ + 1));
  forward_.clear();
  if (index_ >= 0) back_.push_back(items_[static_cast<size_t>(index_)]);
  items_.push_back(std::move(location));
  index_ = static_cast<int>(items_.size()) - 1;
  // A limit of zero or less means no limit. With a limit of 3, adding D to A, B, C drops A: items_
  // is B, C, D, back_ is B, C and index_ goes from 3 to 2.
  if (max_count_ > 0 && static_cast<int>(items_.size()) > max_count_) {
    items_.erase(items_.begin());
    if (!back_.empty()) back_.erase(back_.begin());
    --index_;
  }
}

void TNavigationHistory::GoBack() {
  if (back_.empty()) return;
  // Inserted at the front, so forward_ starts with the nearest entry. From C in A, B, C, forward_
  // becomes C, back_ shrinks to A and index_ goes from 2 to 1; items_ is untouched.
  forward_.insert(forward_.begin(), items_[static_cast<size_t>(index_)]);
  back_.pop_back();
  --index_;
}

void TNavigationHistory::GoForward() {
  if (forward_.empty()) return;
  // The exact reverse of GoBack: from B, back_ becomes A, B, forward_ loses C and index_ returns
  // to 2.
  back_.push_back(items_[static_cast<size_t>(index_)]);
  forward_.erase(forward_.begin());
  ++index_;
}

void TNavigationHistory::Clear() {
  items_.clear();
  back_.clear();
  forward_.clear();
  // Marks the history as empty: Current returns null, and the next Add has no entry to move into
  // back_.
  index_ = -1;
}

}  // namespace corvane
