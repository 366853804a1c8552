/*
 * Matches file names against wildcard masks and walks one folder, without descending into
 * subfolders. MoveNext passes each entry to Accept, which checks its kind and then the masks. An
 * enumerator runs once: state_ goes from 0 (not started) to 1 (on an entry) to 2 (finished).
 */
#include "foundation/io.h"

#include <system_error>

#include "foundation/utils.h"
#include "host/ascii.h"

namespace halvik {
namespace {

// Backtracking over the last "*" keeps this linear in practice.
bool match_from(std::string_view name, std::string_view mask) {
  // star is the last "*" seen and resume the name position its span has reached. On a mismatch the
  // span grows by one and matching restarts after the star: "*.cpp" against "a.b.cpp" fails at
  // "b", then succeeds from the second dot.
  size_t n = 0, m = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || host::FoldAscii(mask[m]) == host::FoldAscii(name[n]))) {
      ++n, ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Matches names without a dot too, which match_from would refuse.
  if (mask == "*.*") return true;
  return match_from(name, mask);
}

bool TFileNameMatcher::Matches(std::string_view name) const {
  for (const std::string& mask : masks_)
    if (MatchesMask(name, mask)) return true;
  return false;
}

TDirectoryEnumerator::TDirectoryEnumerator(std::string_view folder, std::string_view patterns, TFileEntryKind kind)
    : folder_(folder), kind_(kind) {
  // An empty folder stays empty instead of turning into "/", the root.
  if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_ += '/';
  std::vector<std::string> masks;
  for (std::string& mask : SplitString(patterns, ";"))
    if (!mask.empty()) masks.push_back(std::move(mask));
  // Without a usable mask no matcher is made and Accept lets every name through; an empty matcher
  // would refuse them all.
  if (!masks.empty()) matcher_.emplace(std::move(masks));
}

bool TDirectoryEnumerator::Accept(const std::filesystem::directory_entry& entry) const {
  std::error_code error;
  // An entry whose type cannot be read counts as not a folder.
  const bool is_folder = entry.is_directory(error);
  if (kind_ == TFileEntryKind::Folders && !is_folder) return false;
  if (kind_ == TFileEntryKind::Files && is_folder) return false;
  const std::string name = entry.path().filename().string();
  if (is_folder && name.starts_with('.')) return false;
  return !matcher_ || matcher_->Matches(name);
}

bool TDirectoryEnumerator::MoveNext() {
  std::error_code error;
  if (state_ == 2) return false;
  if (state_ == 0) {
    it_ = std::filesystem::directory_iterator(folder_, error);
    state_ = 1;
  } else {
    // Steps past the entry returned last time before searching on.
    it_.increment(error);
  }
  // A read error ends the walk just as the last entry does, so callers cannot tell them apart.
  for (; !error && it_ != std::filesystem::directory_iterator(); it_.increment(error)) {
    if (Accept(*it_)) {
      current_ = folder_ + it_->path().filename().string();
      return true;
    }
  }
  state_ = 2;
  current_.clear();
  it_ = {};
  matcher_.reset();
  return false;
}

std::string TDirectoryEnumerator::GetCurrent() const { return state_ == 1 ? current_ : std::string(); }

std::vector<std::string> EnumerateFiles(std::string_view folder, std::string_view patterns) {
  std::vector<std::string> files;
  TDirectoryEnumerator enumerator(folder, patterns, TFileEntryKind::Files);
  while (enumerator.MoveNext()) files.push_back(enumerator.GetCurrent());
  return files;
}

}  // namespace halvik
