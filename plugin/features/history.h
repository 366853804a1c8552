#pragma once
// Jumps in the IDE's editor as history items of the IDE's Back and Forward,
// and the small back/forward history an embedded editor keeps for itself.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide.h"

namespace corvane {

class ITextFileLocation {
public:
  virtual ~ITextFileLocation() = default;
  virtual std::string GetFileName() = 0;
  virtual ide::TOTAEditPos GetCursorPos() = 0;
};

// A text position the IDE can return to. Every live item is kept in one
// list until the IDE drops it.
class TTextFileLocationHistoryItem final : public ide::IOTAHistoryItem,
                                           public ITextFileLocation,
                                           public std::enable_shared_from_this<TTextFileLocationHistoryItem> {
public:
  static std::shared_ptr<TTextFileLocationHistoryItem> Create(std::string file_name, ide::TOTAEditPos cursor_pos,
                                                              ide::TOTAEditPos top_pos = {0, 0});
  TTextFileLocationHistoryItem(std::string file_name, ide::TOTAEditPos cursor_pos, ide::TOTAEditPos top_pos)
      : file_name_(std::move(file_name)), cursor_pos_(cursor_pos), top_pos_(top_pos) {}

  void Execute() override;
  std::string GetItemCaption() override;
  // Same file name (ignoring case) and cursor position; the top position
  // does not count.
  bool IsEqual(const std::shared_ptr<ide::IOTAHistoryItem>& item) override;
  void Destroyed() override;
  std::string GetFileName() override { return file_name_; }
  ide::TOTAEditPos GetCursorPos() override { return cursor_pos_; }
  ide::TOTAEditPos GetTopPos() const { return top_pos_; }

private:
  std::string file_name_;
  ide::TOTAEditPos cursor_pos_, top_pos_;
};

// The items the IDE still holds, oldest first.
const std::vector<std::shared_ptr<ide::IOTAHistoryItem>>& LiveHistoryItems();
// At unload: takes every live item off the IDE's history service, last
// first, and empties the list.
void ReleaseHistoryItems();

// Gives the IDE's history service the jump; a jump that ends where it
// started (the same file and caret) is no step.
void AddHistoryStep(std::shared_ptr<ide::IOTAHistoryItem> before, std::shared_ptr<ide::IOTAHistoryItem> after);
// Null for a null view: the view's file, caret and top position otherwise.
std::shared_ptr<ide::IOTAHistoryItem> CreateHistoryItem(const std::shared_ptr<ide::IOTAEditView>& view);
// Opens the file in the editor, focuses it and records the jump.
void OpenFileWithHistory(std::string_view file_name);

class ILocation {
public:
  virtual ~ILocation() = default;
  virtual std::string GetFileName() = 0;
  virtual bool IsEqual(const std::shared_ptr<ILocation>& other) = 0;
};

class TNavigationHistory {
public:
  static constexpr int kMaxCount = 10;

  // Null when there is no current entry.
  std::shared_ptr<ILocation> Current() const;
  bool CanGoBack() const { return !back_.empty(); }
  bool CanGoForward() const { return !forward_.empty(); }
  // Drops the entries ahead of the current one, then appends; the oldest
  // goes beyond the maximum count.
  void Add(std::shared_ptr<ILocation> location);
  void GoBack();
  void GoForward();
  void Clear();
  size_t Count() const { return items_.size(); }

private:
  std::vector<std::shared_ptr<ILocation>> items_, back_, forward_;
  int index_ = -1;
  int max_count_ = kMaxCount;
};

}  // namespace corvane
