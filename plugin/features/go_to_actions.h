#pragma once
// The editor commands that ask a language provider where to go and hand the
// answer to the definition presenter, or say why there is none in a hint
// at the caret.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/languages.h"
#include "features/peek_definition.h"
#include "ide/ide.h"

namespace corvane {

// Active is the end the caret stands at; an empty selection has both ends
// at the caret.
struct TSelection {
  TPosition Anchor;
  TPosition Active;
  friend bool operator==(const TSelection&, const TSelection&) = default;
};

// An editor command made from a view: its selection, one selection per
// line of a column block, and the document made on first use. The request's
// position is the primary selection's active end.
class TTextEditorCommand {
public:
  explicit TTextEditorCommand(std::shared_ptr<ide::IOTAEditView> view);
  const std::shared_ptr<ide::IOTAEditView>& Editor() const { return editor_; }
  const TSelection& Selection() const { return selection_; }
  const std::vector<TSelection>& Selections() const { return selections_; }
  bool IsColumnSelection() const { return column_; }
  TPosition Position() const { return selection_.Active; }
  const TextDocument& Document() const;

private:
  std::shared_ptr<ide::IOTAEditView> editor_;
  TSelection selection_;
  std::vector<TSelection> selections_;
  bool column_ = false;
  mutable TextDocument document_;
};

class ITextEditorHintService {
public:
  virtual ~ITextEditorHintService() = default;
  virtual void ShowHint(const std::string& text, const TPosition& position) = 0;
};

// Shows the text as a balloon hint at the screen point of the position in
// the current edit view; nothing without a view or its edit control.
class TTextEditorHintService final : public ITextEditorHintService {
public:
  void ShowHint(const std::string& text, const TPosition& position) override;
};

inline constexpr const char* kNoProviderText = "No language provider found for this file type";

using TDefinitionCall =
    std::function<Task<std::vector<TLocationLink>>(const TextDocument&, const TPosition&, const TCancellationToken&)>;

// One go-to command: how it asks its provider kind, what it says without a
// result and whether its results open in the peek window.
struct TDefinitionRequest {
  std::string CommandId;
  std::string NoResultText;
  bool Peek = false;
  // Null when the document's language has no provider of this kind.
  TDefinitionCall (*Bind)(const TLanguages& languages, const TextDocument& document) = nullptr;
};

// The six commands run through the presenter, by command id: "GoToDefinition",
// "PeekDefinition", "GoToTypeDefinition", "GoToBase", "GoToDerived",
// "GoToImplementation", "GoToContainingDeclaration". Null for another id.
const TDefinitionRequest* FindDefinitionRequest(std::string_view commandId);

class TDefinitionAction {
public:
  using TPresent = std::function<void(const TGoToDefinitionCommand&)>;
  TDefinitionAction(const TDefinitionRequest& request, const TLanguages& languages,
                    std::shared_ptr<ITextEditorHintService> hints, TPresent present)
      : request_(request), languages_(languages), hints_(std::move(hints)), present_(std::move(present)) {}

  // Main thread: waits for the answer with the hourglass once it is not
  // already there; a cancelled or failed request shows nothing.
  void Execute(const TTextEditorCommand& command);

private:
  const TDefinitionRequest& request_;
  const TLanguages& languages_;
  std::shared_ptr<ITextEditorHintService> hints_;
  TPresent present_;
};

}  // namespace corvane
