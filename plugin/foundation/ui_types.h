#pragma once
// The matcher as the lists use it: a score per candidate (0: no match) and
// the matched characters to highlight.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/pattern_matching.h"

namespace ui {

using halvik::TPatternMatch;
using halvik::TTextSpan;

// The kind's base score, +5 after a separator, -5 when punctuation was skipped.
int GetMatchScore(const TPatternMatch& match);

class IPatternMatcher {
public:
  virtual ~IPatternMatcher() = default;
  virtual std::u16string GetPattern() const = 0;
  virtual std::vector<std::u16string> GetWords() const = 0;
  virtual bool HasPattern() const = 0;
  // Empties matches on failure.
  virtual int Match(std::u16string_view text, std::vector<TTextSpan>& matches) const = 0;
  // The higher score of the two word matches; both lists stay as they were
  // on failure.
  virtual int Match(std::u16string_view text1, std::u16string_view text2, std::vector<TTextSpan>& matches1,
                    std::vector<TTextSpan>& matches2) const = 0;
};

class TPatternMatcher final : public IPatternMatcher {
public:
  TPatternMatcher(std::u16string pattern, std::string_view separators) : matcher_(std::move(pattern), separators) {}

  std::u16string GetPattern() const override { return matcher_.Pattern(); }
  std::vector<std::u16string> GetWords() const override { return matcher_.Words(); }
  bool HasPattern() const override { return !matcher_.Words().empty(); }
  int Match(std::u16string_view text, std::vector<TTextSpan>& matches) const override;
  int Match(std::u16string_view text1, std::u16string_view text2, std::vector<TTextSpan>& matches1,
            std::vector<TTextSpan>& matches2) const override;

private:
  halvik::TPatternMatcher matcher_;
};

}  // namespace ui
