/*
 * Finds symbols in the current editor or the whole workspace and shows them as items that open at
 * their location. For the editor, Enter picks a provider, which then handles previews and searches
 * until Leave; the source provider flattens the server's symbol tree into a cached item list and
 * filters that list for each query. The workspace search asks the server anew for each query and
 * filters its answer again. Requests are sent on the calling thread, while waiting, matching and
 * sorting run in started tasks.
 */
#include "quickopen/go_to_symbol.h"

#include <algorithm>

#include "foundation/utils.h"
#include "kit/editor.h"
#include "kit/known_images.h"

namespace corvane {
namespace {

using halvik::lsp::TSymbolKind;

bool is_unit_kind(TSymbolKind kind) {
  return kind == TSymbolKind::skFile || kind == TSymbolKind::skModule || kind == TSymbolKind::skNamespace ||
         kind == TSymbolKind::skPackage;
}

// A member is shown with its container, as in "TFoo.Bar". A unit kind keeps its bare name, and
// location_text shows its container instead, unless the file name takes that place.
// TSymbolItem::shows_container repeats this test, and the two must agree or the highlights land on
// the wrong characters.
std::string display_name(const TSymbolInfo& info) {
  return !info.ContainerName.empty() && !is_unit_kind(info.Kind) ? info.ContainerName + "." + info.Name : info.Name;
}

std::string location_text(const TSymbolInfo& info, bool show_file_name) {
  if (show_file_name) return halvik::ExtractFileName(info.Location.GetFileName());
  return is_unit_kind(info.Kind) ? info.ContainerName : std::string();
}

// Raises EOperationCanceled when the token is cancelled before the task ends.
void await_or_cancel(const std::shared_ptr<halvik::ITask<>>& task, const TCancellationToken& token) {
  if (!task->WaitForCompletion(std::chrono::milliseconds::max(), token)) throw halvik::EOperationCanceled();
}

void shift(TTextSpans& spans, int by) {
  for (TTextSpan& span : spans) span.Start += by;
}

// Lists each parent before its children and builds the container path on the way down: Baz inside
// Bar inside TFoo gets the container "TFoo.Bar".
void flatten(const std::vector<TMergedDocumentSymbol>& symbols, const std::string& container,
             const std::string& document_file, const TCancellationToken& token, NavigableItems& items) {
  for (const TMergedDocumentSymbol& symbol : symbols) {
    if (token.IsCancellationRequested()) throw halvik::EOperationCanceled();
    TSymbolInfo info;
    info.Name = symbol.Name;
    info.Kind = symbol.Kind;
    info.ContainerName = container;
    info.Location = halvik::lsp::TSymbolLocation::Create(symbol.Uri, symbol.Range, symbol.SelectionRange);
    // Worked out before info is moved into the item. The file name is shown only for symbols that
    // lie outside the searched document, such as in an include file.
    const bool other_file = !ambrel::SameFileName(info.Location.GetFileName(), document_file);
    items.push_back(std::make_shared<TSymbolItem>(std::move(info), other_file));
    if (!symbol.Children.empty())
      flatten(symbol.Children, container.empty() ? symbol.Name : container + "." + symbol.Name, document_file,
              token, items);
  }
}

}  // namespace

// The base class is initialized before info_, so the texts are read from info before it is moved
// away.
TSymbolItem::TSymbolItem(TSymbolInfo info, bool show_file_name)
    : TPresentableItem(display_name(info), info.Detail, location_text(info, show_file_name),
                       std::string(ambrel::SymbolKindToIconId(info.Kind))),
      info_(std::move(info)) {}

bool TSymbolItem::shows_container() const { return !info_.ContainerName.empty() && !is_unit_kind(info_.Kind); }

bool TSymbolItem::Match(const IPatternMatcher& matcher) {
  const std::u16string pattern = matcher.GetPattern();
  name_matches_.clear();
  // Where the bare name starts in the displayed text, in UTF-16 units as the spans are: with
  // container "TFoo" it is 4 + 1 = 5, so a match at 0 in "Bar" is highlighted at 5 in "TFoo.Bar".
  const int offset = static_cast<int>(halvik::Utf8ToUtf16(info_.ContainerName).size()) + 1;
  // A typed dot is matched against the full displayed name, whose spans need no shift.
  if (pattern.find(u'.') != std::u16string::npos) {
    score_ = matcher.Match(halvik::Utf8ToUtf16(name_), name_matches_);
  } else if (matcher.GetWords().size() < 2 || !shows_container()) {
    // A single word is matched against the bare name only, so typing a class name does not bring
    // up all its members.
    score_ = matcher.Match(halvik::Utf8ToUtf16(info_.Name), name_matches_);
    if (shows_container()) shift(name_matches_, offset);
  } else {
    // Two or more words without a dot may be spread over container and name. Container spans
    // already fit the displayed text, which starts with the container; name spans are shifted past
    // it and appended, which keeps the container's part first.
    TTextSpans name_spans, container_spans;
    score_ = matcher.Match(halvik::Utf8ToUtf16(info_.Name), halvik::Utf8ToUtf16(info_.ContainerName), name_spans,
                           container_spans);
    if (score_ > 0) {
      shift(name_spans, offset);
      name_matches_ = std::move(container_spans);
      name_matches_.insert(name_matches_.end(), name_spans.begin(), name_spans.end());
    }
  }
  // A failed match may have left spans behind, so they are dropped with it.
  if (score_ <= 0) name_matches_.clear();
  return score_ > 0;
}

TLocation TSymbolItem::GetFileLocation() {
  // Prefers the selection range and falls back to the symbol's whole range when there is none.
  return {info_.Location.Uri, info_.Location.SelectionRange.value_or(info_.Location.Range)};
}

void TSymbolItem::Open() { OpenLocation(info_.Location, false); }

void TGoToSymbolHandler::Enter() {
  current_.reset();
  auto editor = ambrel::GetCurrentEditor();
  // The first provider that accepts the editor wins, so the order of providers_ is their priority.
  // Its BeginPreview is paired with the EndPreview in Leave.
  for (const auto& provider : providers_)
    if (provider->CanHandle(editor)) {
      current_ = provider;
      current_->BeginPreview();
      break;
    }
}

void TGoToSymbolHandler::Leave(bool is_opened) {
  if (current_) current_->EndPreview(is_opened);
  current_.reset();
}

void TGoToSymbolHandler::Preview(const std::shared_ptr<INavigableItem>& item) {
  if (current_) current_->Preview(item);
}

ResultsTask TGoToSymbolHandler::GetResultsAsync(const std::string& query, bool include_external_items,
                                                TCancellationToken token) {
  auto editor = ambrel::GetCurrentEditor();
  // Asked again on each search, as the current editor may have changed since Enter.
  if (current_ && current_->CanHandle(editor))
    return current_->GetResultsAsync(editor, query, include_external_items, std::move(token));
  return StartedResults([] {
    return NavigableItems{std::make_shared<TTextItem>("No symbol information for the file", "")};
  });
}

// Each search makes its own items, so unlike the document search it neither waits for an earlier
// one nor resets match state.
ResultsTask TWorkspaceSymbolHandler::GetResultsAsync(const std::string& query, bool, TCancellationToken token) {
  auto matcher = std::make_shared<ui::TPatternMatcher>(halvik::Utf8ToUtf16(query), ".");
  std::shared_ptr<IWorkspaceSymbolProvider> provider;
  if (!registry_ || !registry_->TryGetProvider(TLanguageId("pascal"), provider)) return StartedResults([] { return NavigableItems{}; });
  // Asked from the calling (main) thread, whose send flushes the buffers'
  // pending changes first.
  auto request = provider->GetSymbolsAsync(query, token);
  return StartedResults([request, matcher, token] {
    // A request the server does not answer is abandoned, not awaited.
    await_or_cancel(request, token);
    NavigableItems kept;
    for (TSymbolInfo& info : request->GetResult()) {
      if (token.IsCancellationRequested()) throw halvik::EOperationCanceled();
      auto item = std::make_shared<TSymbolItem>(std::move(info), true);
      if (!matcher->HasPattern() || item->Match(*matcher)) kept.push_back(std::move(item));
    }
    std::stable_sort(kept.begin(), kept.end(), TPresentableItem::Less);
    return kept;
  });
}

bool TSourceEditorSymbolProvider::CanHandle(const std::shared_ptr<ide::IOTAEditor>& editor) {
  // The cast gives null for a null editor as well, so the file name is read only from a real
  // source editor.
  return std::dynamic_pointer_cast<ide::IOTASourceEditor>(editor) && IsPascalSourceFile(editor->GetFileName());
}

ResultsTask TSourceEditorSymbolProvider::get_symbols(const TextDocument& document) {
  std::shared_ptr<IDocumentSymbolProvider> provider;
  if (!registry_ || !registry_->TryGetProvider(document, provider)) return CompletedResults({});
  const std::string file = document->GetFileName();
  // The result is cached and shared by later searches, so the request must not end with the token
  // of the keystroke that happened to start it.
  const TCancellationToken never = TCancellationToken::None();
  // Asked from the calling (main) thread, whose send flushes the buffers'
  // pending changes first, so the answer is for the text being searched.
  auto request = provider->GetSymbolsAsync(document, never);
  return StartedResults([request, file, never] {
    std::vector<TMergedDocumentSymbol> symbols = request->GetResult();
    NavigableItems items;
    flatten(symbols, "", file, never, items);
    return items;
  });
}

ResultsTask TSourceEditorSymbolProvider::GetResultsAsync(const std::shared_ptr<ide::IOTAEditor>& any_editor,
                                                         const std::string& query, bool, TCancellationToken token) {
  auto editor = std::dynamic_pointer_cast<ide::IOTASourceEditor>(any_editor);
  auto view = editor && editor->GetEditViewCount() > 0 ? editor->GetEditView(0) : nullptr;
  auto buffer = view ? view->GetBuffer() : nullptr;
  if (!buffer) return CompletedResults({});
  // Buffers that report no content age are told apart by their last modification instead.
  const int64_t age = buffer->GetContentAge().value_or(buffer->GetLastModified());
  const std::string file = editor->GetFileName();
  // Typing "f", "fo", "foo" in an unchanged buffer asks the server once: a request still running
  // is reused, while a cancelled or failed one is asked again.
  if (!cached_ || cached_->GetIsCanceled() || cached_->GetIsFaulted() || !ambrel::SameFileName(file, cached_file_) ||
      age != cached_age_) {
    cached_file_ = file;
    cached_age_ = age;
    cached_ = get_symbols(ambrel::CreateTextDocument(buffer));
  }
  auto matcher = std::make_shared<ui::TPatternMatcher>(halvik::Utf8ToUtf16(query), " .");
  auto symbols = cached_;
  auto previous = last_filter_;
  // The earlier filter is waited for before any item is touched, since both work on the same
  // cached items.
  last_filter_ = StartedResults([symbols, previous, matcher, token] {
    // The previous filter ends at its next token check, having been
    // cancelled by this keystroke; the symbol request may take as long as
    // the server likes, and goes on for the searches after this one.
    if (previous) previous->WaitForCompletion(std::chrono::milliseconds::max());
    await_or_cancel(symbols, token);
    NavigableItems kept;
    for (const auto& item : symbols->GetResult()) {
      if (token.IsCancellationRequested()) throw halvik::EOperationCanceled();
      // The items come from the cache and may still carry the highlights of the previous query.
      item->ResetMatch();
      if (!matcher->HasPattern() || item->Match(*matcher)) kept.push_back(item);
    }
    // Without a pattern the symbols stay in the order of the server's tree, parents before
    // children.
    if (matcher->HasPattern()) std::stable_sort(kept.begin(), kept.end(), TPresentableItem::Less);
    return kept;
  });
  return last_filter_;
}

}  // namespace corvane
