/*
 * Turns a typed query such as "12:4" into one entry that moves the caret there. Enter must run
 * before a search: it takes the current view's file name, line count and caret, and
 * GetResultsAsync checks the query against these and not against the live buffer. A line in range
 * gives an entry; other queries give a hint with the valid range, or nothing when there is no line
 * count.
 */
#include "quickopen/go_to_line.h"

#include <charconv>
#include <vector>

#include "foundation/utils.h"
#include "kit/editor.h"
#include "lsp/uri.h"
#include "quickopen/items.h"

namespace corvane {
namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool try_int(std::string_view text, int32_t& value) {
  text = trim_blanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // from_chars accepts no leading plus sign, hence the strip above. The end check turns down
  // trailing text, so "12x" fails, as does a number too large for 32 bits.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

bool ParseLineColumn(std::string_view text, TLineColumn& result) {
  std::vector<std::string> words = halvik::SplitString(text, ",:");
  if (words.empty() || !try_int(words[0], result.Line)) return false;
  int32_t column = 0;
  // Parsed into a local, as try_int has already written 4 by the time it turns down "4x". A bad
  // column becomes 0 and the line still counts.
  result.Column = words.size() > 1 && try_int(words[1], column) && column > 0 ? column : 0;
  return true;
}

TLineEntry::TLineEntry(std::string file_name, TLineColumn position)
    : TPresentableItem(position.Column > 0
                           ? "Go to line " + std::to_string(position.Line) + " and character " +
                                 std::to_string(position.Column)
                           : "Go to line " + std::to_string(position.Line),
                       "", "", ""),
      file_name_(std::move(file_name)),
      position_(position) {}

ambrel::TPosition TLineEntry::position() const {
  return {position_.Line, position_.Column > 0 ? position_.Column - 1 : 0};
}

void TLineEntry::Open() { OpenFileAtPosition(file_name_, position()); }

TLocation TLineEntry::GetFileLocation() {
  const ambrel::TPosition at = position();
  return {halvik::lsp::FileNameToUri(file_name_), {at, at}};
}

void TGoToLineHandler::Enter() {
  // Reset first, so that without a view the count is 0 and no line passes the range check.
  file_name_.clear();
  line_count_ = 0;
  cursor_ = {};
  if (auto view = ambrel::GetCurrentEditView()) {
    if (auto buffer = view->GetBuffer()) {
      file_name_ = buffer->GetFileName();
      line_count_ = static_cast<int32_t>(ambrel::GetLineStarts(buffer->GetText()).size());
      cursor_ = view->GetCursorPos();
    }
  }
  preview_.BeginPreview();
}

ResultsTask TGoToLineHandler::GetResultsAsync(const std::string& query, bool, TCancellationToken) {
  TLineColumn position;
  if (ParseLineColumn(query, position) && position.Line >= 1 && position.Line <= line_count_)
    return CompletedResults({std::make_shared<TLineEntry>(file_name_, position)});
  if (line_count_ < 1) return CompletedResults({});
  return CompletedResults({std::make_shared<TTextItem>(
      "Type a line number between 1 and " + std::to_string(line_count_) + " (Cursor: " +
          std::to_string(cursor_.Line) + ":" + std::to_string(cursor_.Col) + ")",
      "")});
}

}  // namespace corvane
