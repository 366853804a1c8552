/*
 * Builds file rows, taking name, icon and sort key from the path, and matches them by name before
 * trying name and location together.
 */
#include "quickopen/items.h"

#include "features/history.h"
#include "foundation/utils.h"
#include "host/ascii.h"

namespace corvane {

TFileItem::TFileItem(std::string path, std::string location, std::string image_name)
    : TPresentableItem(halvik::ExtractFileName(path), "", std::move(location), std::move(image_name)),
      path_(std::move(path)) {
  const std::string ext = halvik::ExtractFileExt(path_);
  if (image_name_.empty()) image_name_ = ext;
  // '"' sorts before digits, letters, '.' and '_'.
  sort_text_ = halvik::ExtractFileNameWithoutExt(path_);
  // Foo.pas sorts as Foo and Foo.dfm as Foo".dfm, so both come before Foo2.
  if (!host::SameTextAscii(ext, ".pas")) sort_text_ += '"' + ext;
}

bool TFileItem::Match(const IPatternMatcher& matcher) {
  if (TPresentableItem::Match(matcher)) return true;
  // Replaces the score of the failed first attempt; zero means no match.
  score_ = matcher.Match(halvik::Utf8ToUtf16(name_), halvik::Utf8ToUtf16(location_), name_matches_,
                         location_matches_);
  return score_ > 0;
}

void TFileItem::Open() { OpenFileWithHistory(path_); }

}  // namespace corvane
