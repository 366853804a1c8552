/*
 * Turns a go-to command into a provider request and shows its outcome. FindDefinitionRequest picks
 * a row of a fixed table, and the row's Bind finds the document's provider and wraps it in a call
 * of one common signature, so TDefinitionAction::Execute handles the seven commands alike.
 * TTextEditorCommand supplies the document and the position, translating editor columns into
 * character indexes. g_current links successive requests, so that a new one can cancel one still
 * waiting.
 */
#include "features/go_to_actions.h"

#include <array>

#include "kit/editor.h"
#include "kit/workspace_host.h"

namespace corvane {

// The position passes through four systems: document position, editor column, point within the
// control, and screen point. The view is dereferenced only once a control has been found.
void TTextEditorHintService::ShowHint(const std::string& text, const TPosition& position) {
  auto view = ambrel::GetCurrentEditView();
  auto control = ambrel::GetEditControl(view);
  if (!control) return;
  ide::TOTAEditPos at = ambrel::CharPosToEditPos(*view, ambrel::ToEditPos(position));
  ide::TPoint point = control->ClientToScreen(control->PointFromEdPos(at, true, true));
  if (auto* services = ide::BorlandIDEServices()) services->ShowBalloonHint(text, point);
}

namespace {

// The one source of the request that waits; cancelled when another starts.
std::shared_ptr<halvik::TCancellationTokenSource> g_current;

// The provider's type comes from the registry itself, so one template serves the different
// provider kinds. The returned function holds its own copy of the provider and can outlive this
// call. An empty function means that no provider matched, which Execute tests before calling.
template <class Registry, class Call>
TDefinitionCall bind_with(const Registry& registry, const TextDocument& document, Call call) {
  typename std::decay_t<decltype(*registry)>::Provider provider;
  if (!registry->TryGetProvider(document, provider)) return {};
  return [provider, call](const TextDocument& d, const TPosition& p, const TCancellationToken& t) {
    return call(provider, d, p, t);
  };
}

// Keeps the order of the items. The first field is left unset, as a hierarchy item carries no
// range for the place the request started from.
std::vector<TLocationLink> to_links(const std::vector<TTypeHierarchyItem>& items) {
  std::vector<TLocationLink> links;
  for (const TTypeHierarchyItem& item : items) links.push_back({std::nullopt, item.Uri, item.Range, item.SelectionRange});
  return links;
}

// Prepares the hierarchy at the position, then asks for the first item's
// supertypes or subtypes.
Task<std::vector<TLocationLink>> hierarchy(const std::shared_ptr<ITypeHierarchyProvider>& provider, const TextDocument& document,
                                           const TPosition& position, const TCancellationToken& token, bool base) {
  // The captures are copies because the body can run after this function has returned and its
  // reference parameters are gone.
  auto task = halvik::TTask<std::vector<TLocationLink>>::Create(
      [provider, document, position, token, base]() -> std::vector<TLocationLink> {
        // Both requests block until they are answered, the second needing an item from the first.
        // Running them in one task leaves the caller free to wait with its busy cursor.
        std::vector<TTypeHierarchyItem> items = provider->PrepareAsyc(document, position, token)->GetResult();
        // No item at the position gives an empty list, which Execute reports with the row's "no
        // result" text.
        if (items.empty()) return {};
        auto next = base ? provider->GetBaseSymbolsAsync(items.front(), token)
                         : provider->GetDerivedSymbolsAsync(items.front(), token);
        return to_links(next->GetResult());
      },
      token);
  task->Start();
  return task;
}

// The table is built on first use and lives until the program ends, so the pointers
// FindDefinitionRequest returns and the reference an action keeps stay valid. GoToDefinition and
// PeekDefinition ask the same question and differ only in the peek flag.
const std::array<TDefinitionRequest, 7>& requests() {
  static const std::array<TDefinitionRequest, 7> table = {{
      {"GoToDefinition", "No definition found", false,
       [](const TLanguages& l, const TextDocument& d) {
         return bind_with(l.Definitions(), d, [](const std::shared_ptr<IDefinitionProvider>& p, auto& doc, auto& pos, auto& tok) {
           return p->GetDefinitionsAsync(doc, pos, tok);
         });
       }},
      {"PeekDefinition", "No definition found", true,
       [](const TLanguages& l, const TextDocument& d) {
         return bind_with(l.Definitions(), d, [](const std::shared_ptr<IDefinitionProvider>& p, auto& doc, auto& pos, auto& tok) {
           return p->GetDefinitionsAsync(doc, pos, tok);
         });
       }},
      {"GoToTypeDefinition", "No type definition found", true,
       [](const TLanguages& l, const TextDocument& d) {
         return bind_with(l.TypeDefinitions(), d, [](const std::shared_ptr<ITypeDefinitionProvider>& p, auto& doc, auto& pos, auto& tok) {
           return p->GetTypeDefinitionsAsync(doc, pos, tok);
         });
       }},
      {"GoToBase", "No base symbols found", true,
       [](const TLanguages& l, const TextDocument& d) {
         // GoToBase and GoToDerived share this provider kind; the last argument of hierarchy, true
         // here and false there, selects the direction.
         return bind_with(l.TypeHierarchies(), d, [](const std::shared_ptr<ITypeHierarchyProvider>& p, auto& doc, auto& pos, auto& tok) {
           return hierarchy(p, doc, pos, tok, true);
         });
       }},
      {"GoToDerived", "No derived symbols found", true,
       [](const TLanguages& l, const TextDocument& d) {
         return bind_with(l.TypeHierarchies(), d, [](const std::shared_ptr<ITypeHierarchyProvider>& p, auto& doc, auto& pos, auto& tok) {
           return hierarchy(p, doc, pos, tok, false);
         });
       }},
      {"GoToImplementation", "No implementation symbols found", true,
       [](const TLanguages& l, const TextDocument& d) {
         return bind_with(l.Implementations(), d, [](const std::shared_ptr<IImplementationProvider>& p, auto& doc, auto& pos, auto& tok) {
           return p->GetImplementationsAsync(doc, pos, tok);
         });
       }},
      {"GoToContainingDeclaration", "No containing declaration found", false,
       [](const TLanguages& l, const TextDocument& d) {
         return bind_with(l.ContainingDeclarations(), d,
                          [](const std::shared_ptr<IContainingDeclarationProvider>& p, auto& doc, auto& pos, auto& tok) {
                            return p->GetContainingDeclarationAsync(doc, pos, tok);
                          });
       }},
  }};
  return table;
}

}  // namespace

// The view must not be null, as it is read at once. The selection is captured here and does not
// follow later caret moves.
TTextEditorCommand::TTextEditorCommand(std::shared_ptr<ide::IOTAEditView> view) : editor_(std::move(view)) {
  // The conversion turns the column into a character index; the line stays.
  auto position_at = [this](const ide::TOTAEditPos& pos) {
    return TPosition::Create(pos.Line, ambrel::EditPosToCharPos(*editor_, pos).CharIndex);
  };
  const TPosition caret = position_at(editor_->GetCursorPos());
  const std::optional<ide::TOTABlock> block = editor_->SelectedBlock();
  // Without a block the test stops at its first half, so the optional is not dereferenced.
  column_ = block && block->Type == ide::kColumnBlock;
  if (!block) {
    selection_ = {caret, caret};
  } else {
    TPosition start, end;
    // A column block's ends are the corners of its rectangle, whose right
    // edge lies after the block's last column.
    const int32_t first_column = block->Start.CharIndex, end_column = block->End.CharIndex + 1;
    if (column_) {
      start = position_at({first_column, block->Start.Line});
      end = position_at({end_column, block->End.Line});
    } else {
      start = TPosition::Create(block->Start.Line, block->Start.CharIndex);
      end = TPosition::Create(block->End.Line, block->End.CharIndex);
    }
    // A caret at the start means the block was selected backwards, so the ends are swapped to keep
    // Active at the caret. A caret elsewhere counts as standing at the end.
    selection_ = caret == start ? TSelection{end, start} : TSelection{start, end};
    // Converted line by line, because the same column can fall on a different character index in
    // each line.
    if (column_)
      for (int32_t line = block->Start.Line; line <= block->End.Line; ++line)
        selections_.push_back({position_at({first_column, line}), position_at({end_column, line})});
  }
  // Callers can thus loop over Selections() without asking whether the block is a column block.
  if (!column_) selections_ = {selection_};
}

const TextDocument& TTextEditorCommand::Document() const {
  // Made once and kept, so repeated calls return the same document; the member is mutable to allow
  // this in a const method.
  if (!document_) document_ = ambrel::CreateTextDocument(editor_->GetBuffer());
  return document_;
}

const TDefinitionRequest* FindDefinitionRequest(std::string_view commandId) {
  for (const TDefinitionRequest& request : requests())
    if (ide::SameText(request.CommandId, commandId)) return &request;
  return nullptr;
}

void TDefinitionAction::Execute(const TTextEditorCommand& command) {
  // Taken before the wait, so a hint appears where the command was given even if the caret moves
  // meanwhile.
  TPosition position = command.Position();
  TDefinitionCall call = request_.Bind(languages_, command.Document());
  // Returns before the cancellation below, so a command without a provider leaves a waiting
  // request alone.
  if (!call) return hints_->ShowHint(kNoProviderText, position);
  // Since Clear empties g_current on the way out, a source found here belongs to an Execute that
  // is still waiting. Once its task is cancelled, the status test there drops the request.
  if (g_current) g_current->Cancel();
  auto source = halvik::TCancellationTokenSource::Create();
  g_current = source;
  struct Clear {
    // Runs on each way out from here, including an exception from the call or the wait.
    ~Clear() { g_current.reset(); }
  } clear;
  auto task = call(command.Document(), position, source->GetToken());
  halvik::WaitWithBusyCursor(task, {}, 300);
  // Comes before GetResult, so only a completed task is asked for its links. An empty answer is a
  // completed one and gets the hint.
  if (task->GetStatus() != halvik::TTaskStatus::RanToCompletion) return;
  std::vector<TLocationLink> links = task->GetResult();
  if (links.empty()) return hints_->ShowHint(request_.NoResultText, position);
  present_({std::move(links), request_.Peek});
}

}  // namespace corvane
