#pragma once
// A row of a result list: the texts it shows, its icon name, the result of
// the last match against the user's pattern, and what opening it does.
// Texts are UTF-8; matched spans count UTF-16 code units, as the matcher does.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui_types.h"

namespace corvane {

using ui::IPatternMatcher;
using ui::TTextSpan;
using TTextSpans = std::vector<TTextSpan>;

class INavigableItem {
public:
  virtual ~INavigableItem() = default;
  virtual std::string GetName() = 0;
  virtual std::string GetDescription() = 0;
  virtual std::string GetLocation() = 0;
  virtual std::string GetImageName() = 0;
  virtual bool GetIsCurrent() = 0;
  virtual std::string GetSortText() = 0;
  virtual int GetScore() = 0;
  virtual TTextSpans GetNameMatches() = 0;
  virtual TTextSpans GetDescriptionMatches() = 0;
  virtual TTextSpans GetLocationMatches() = 0;
  virtual bool GetIsNameBold() = 0;
  virtual bool GetIsLocationBold() = 0;
  virtual void SetIsCurrent(bool value) = 0;
  virtual void SetIsNameBold(bool value) = 0;
  virtual void SetIsLocationBold(bool value) = 0;
  virtual void SetScore(int value) = 0;
  virtual void SetNameMatches(TTextSpans value) = 0;
  virtual void SetLocationMatches(TTextSpans value) = 0;
  virtual void SetDescriptionMatches(TTextSpans value) = 0;
  // Score 0 and no spans.
  virtual void ResetMatch() = 0;
  // Stores score and spans; true when the score is above 0.
  virtual bool Match(const IPatternMatcher& matcher) = 0;
  virtual bool CanOpen() = 0;
  virtual void Open() = 0;
};
using NavigableItems = std::vector<std::shared_ptr<INavigableItem>>;

class TPresentableItem : public INavigableItem {
public:
  TPresentableItem(std::string name, std::string description, std::string location, std::string image_name)
      : name_(std::move(name)),
        description_(std::move(description)),
        location_(std::move(location)),
        image_name_(std::move(image_name)) {}

  std::string GetName() override { return name_; }
  std::string GetDescription() override { return description_; }
  std::string GetLocation() override { return location_; }
  std::string GetImageName() override { return image_name_; }
  bool GetIsCurrent() override { return is_current_; }
  std::string GetSortText() override { return name_; }
  int GetScore() override { return score_; }
  TTextSpans GetNameMatches() override { return name_matches_; }
  TTextSpans GetDescriptionMatches() override { return description_matches_; }
  TTextSpans GetLocationMatches() override { return location_matches_; }
  bool GetIsNameBold() override { return is_name_bold_; }
  bool GetIsLocationBold() override { return is_location_bold_; }
  void SetIsCurrent(bool value) override { is_current_ = value; }
  void SetIsNameBold(bool value) override { is_name_bold_ = value; }
  void SetIsLocationBold(bool value) override { is_location_bold_ = value; }
  void SetScore(int value) override { score_ = value; }
  void SetNameMatches(TTextSpans value) override { name_matches_ = std::move(value); }
  void SetLocationMatches(TTextSpans value) override { location_matches_ = std::move(value); }
  void SetDescriptionMatches(TTextSpans value) override { description_matches_ = std::move(value); }
  void ResetMatch() override;
  // The name alone; the other span lists are left as they are.
  bool Match(const IPatternMatcher& matcher) override;
  bool CanOpen() override { return true; }

  // The order of every result list: items with name matches first, then
  // higher score, then sort text ignoring case. Negative when left sorts first.
  static int Compare(INavigableItem& left, INavigableItem& right);
  // Compare as a strict weak order, for std::sort.
  static bool Less(const std::shared_ptr<INavigableItem>& left, const std::shared_ptr<INavigableItem>& right) {
    return Compare(*left, *right) < 0;
  }

protected:
  std::string name_, description_, location_, image_name_;
  bool is_current_ = false, is_name_bold_ = false, is_location_bold_ = false;
  int score_ = 0;
  TTextSpans name_matches_, description_matches_, location_matches_;
};

}  // namespace corvane
