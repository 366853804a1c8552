/*
 * Turns calls for language features into requests to the server. A call packs its arguments into
 * the request's parameter struct, passes them to Send with the request type as template argument,
 * and returns the task without waiting for it. Documents are reduced to their URI on the way, so
 * no text travels with these requests. Resolving a workspace symbol is the exception: it needs no
 * round trip and is answered by a task that is finished from the start.
 */
#include "features/language_adapters.h"

namespace corvane {

using namespace halvik::lsp;

// The position is passed on as given, with no conversion from editor coordinates. The document is
// dereferenced here, so it must not be null.
TTextDocumentPositionParams TLanguageProvider::PositionParams(const TextDocument& document, const TPosition& position) {
  return {TTextDocumentIdentifier::Create(document->GetUri()), position};
}

Task<std::vector<TSymbolInfo>> TWorkspaceSymbolProvider::GetSymbolsAsync(const std::string& query,
                                                                         const TCancellationToken& token) {
  return Send<TWorkspaceSymbolRequestType>(TWorkspaceSymbolParams{query}, token);
}

namespace {
// A task that already ran to completion with its value; no thread.
template <class T>
class TCompletedTask final : public halvik::ITask<T> {
public:
  explicit TCompletedTask(T value) : value_(std::move(value)) {}
  halvik::TTaskStatus GetStatus() const override { return halvik::TTaskStatus::RanToCompletion; }
  std::shared_ptr<halvik::EAggregateException> GetException() const override { return nullptr; }
  // A finished task cannot be started again, so code that starts each task it receives gets an
  // exception from this one.
  void Start() override { throw halvik::EInvalidOperation("Start"); }
  using halvik::ITask<T>::Wait;
  // The waits report success at once whatever the timeout or token, because the value exists from
  // construction on.
  bool Wait(uint32_t) override { return true; }
  bool WaitForCompletion(std::chrono::milliseconds) const override { return true; }
  bool WaitForCompletion(std::chrono::milliseconds, const halvik::TCancellationToken&) const override { return true; }
  // Returns a copy, so the result can be read more than once.
  T GetResult() override { return value_; }

private:
  T value_;
};
}  // namespace

// The token is ignored: even with a cancelled token the caller gets a completed task holding a
// copy of its argument.
Task<TSymbolInfo> TWorkspaceSymbolProvider::ResolveSymbolAsync(const TSymbolInfo& symbol, const TCancellationToken&) {
  return std::make_shared<TCompletedTask<TSymbolInfo>>(symbol);
}

Task<std::vector<TMergedDocumentSymbol>> TDocumentSymbolProvider::GetSymbolsAsync(const TextDocument& document,
                                                                                  const TCancellationToken& token) {
  return Send<TMergedDocumentSymbolRequestType>(TDocumentSymbolParams{TTextDocumentIdentifier::Create(document->GetUri())},
                                                token);
}

Task<std::vector<TTypeHierarchyItem>> TTypeHierarchyProvider::PrepareAsyc(const TextDocument& document,
                                                                          const TPosition& position,
                                                                          const TCancellationToken& token) {
  return Send<TTypeHierarchyPrepareRequestType>(PositionParams(document, position), token);
}

Task<std::vector<TTypeHierarchyItem>> TTypeHierarchyProvider::GetBaseSymbolsAsync(const TTypeHierarchyItem& item,
                                                                                  const TCancellationToken& token) {
  return Send<TTypeHierarchySupertypesRequestType>(TTypeHierarchySupertypesParams{item}, token);
}

Task<std::vector<TTypeHierarchyItem>> TTypeHierarchyProvider::GetDerivedSymbolsAsync(const TTypeHierarchyItem& item,
                                                                                     const TCancellationToken& token) {
  return Send<TTypeHierarchySubtypesRequestType>(TTypeHierarchySubtypesParams{item}, token);
}

Task<std::vector<TLocationLink>> TContainingDeclarationProvider::GetContainingDeclarationAsync(
    const TextDocument& document, const TPosition& position, const TCancellationToken& token) {
  return Send<TContainingDeclarationRequestType>(PositionParams(document, position), token);
}

}  // namespace corvane
