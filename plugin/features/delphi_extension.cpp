/*
 * Connects a language server for Pascal to the editor's language registry. Activate builds up in a
 * fixed order, in which later steps need the earlier ones: the configuration, the server, the
 * handshake, the providers and last the synchronisation. What is registered along the way goes
 * into context_, so one Dispose withdraws it, and the destructor releases the client after
 * everything that was built on it.
 */
#include "features/delphi_extension.h"

#include "foundation/log.h"
#include "host/application.h"

namespace corvane {

namespace {
constexpr const char* kLanguageId = "pascal";

// What the application's exception handler shows: a task's failure by its
// one inner exception.
std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const halvik::EAggregateException& e) {
    return e.Count() == 1 ? halvik::ExceptionText(e.InnerExceptions(0)) : e.ToString();
  } catch (...) {
    return halvik::ExceptionText(failure);
  }
}
}  // namespace

// The registry and the launcher are kept by reference, so both must still exist when Activate
// runs.
TDelphiExtension::TDelphiExtension(TLanguages& languages, halvik::lsp::ILanguageServerLauncher& launcher,
                                   std::vector<std::string> commandLine)
    : launcher_(launcher),
      languages_(languages),
      command_line_(std::move(commandLine)),
      context_(ambrel::CreateExtensionContext()) {}

TLanguageConfiguration TDelphiExtension::PascalConfiguration() {
  TLanguageConfiguration configuration;
  // Both tables are shared as const, so copies of the configuration can point at the same data.
  // The two quote characters are paired with themselves.
  configuration.Brackets = std::make_shared<const std::vector<TCharacterPair>>(std::vector<TCharacterPair>{
      TCharacterPair::Create(u'(', u')'), TCharacterPair::Create(u'[', u']'), TCharacterPair::Create(u'{', u'}'),
      TCharacterPair::Create(u'\'', u'\''), TCharacterPair::Create(u'"', u'"')});
  configuration.IndentKeywords = std::make_shared<const TKeywordSet>(TKeywordSet{
      "uses", "contains", "requires", "type", "var", "threadvar", "const", "resourcestring", "private", "protected",
      "public", "published", "except", "finally", "initialization", "finalization"});
  return configuration;
}

void TDelphiExtension::Activate() {
  // Attached before the launch, so the configuration stays registered until destruction even when
  // the launch throws or the handshake fails.
  context_->Attach(languages_.RegisterConfiguration(kLanguageId, PascalConfiguration()));
  client_ = launcher_.Launch(command_line_);
  try {
    client_->Start();
    // The protocol wants the initialize request answered before the initialized notification, and
    // other requests only after that. This is why the providers are registered below and not
    // earlier.
    client_->Initialize(ambrel::CreateInitializeParams(), halvik::TCancellationToken::None());
    client_->Initialized();
  } catch (...) {
    std::string text = failure_text(std::current_exception());
    // Without a running application there is no dialog, but the log entry below is written in
    // either case.
    if (host::Application* app = host::Application::current()) app->dialogs().show_error(text);
    halvik::Error("Corvane.Extensions.Delphi", "Starting the language server failed: " + text);
    // client_ stays set here, so Client() is not null after a failed handshake and the destructor
    // still tries to shut the server down.
    return;
  }

  TLanguageClient& client = *client_;
  TDocumentSelector selector = DocumentSelector(kLanguageId);
  context_->Attach(std::vector<Disposable>{
      languages_.RegisterWorkspaceSymbolProvider(selector, std::make_shared<TWorkspaceSymbolProvider>(client)),
      languages_.RegisterDocumentSymbolProvider(selector, std::make_shared<TDocumentSymbolProvider>(client)),
      languages_.RegisterDefinitionProvider(selector, std::make_shared<TDefinitionProvider>(client)),
      languages_.RegisterTypeDefinitionProvider(selector, std::make_shared<TTypeDefinitionProvider>(client)),
      languages_.RegisterTypeHierarchyProvider(selector, std::make_shared<TTypeHierarchyProvider>(client)),
      languages_.RegisterImplementationProvider(selector, std::make_shared<TImplementationProvider>(client)),
      languages_.RegisterContainingDeclarationProvider(selector,
                                                       std::make_shared<TContainingDeclarationProvider>(client))});
  // Created after the handshake, so that document notifications do not reach a server that is not
  // initialised.
  workspace_sync_ = std::make_unique<ambrel::TWorkspaceSync>(client);
  context_->Attach(workspace_sync_->Start());
}

TDelphiExtension::~TDelphiExtension() {
  // Comes first because the context also holds what Start returned, and the synchronisation it
  // came from still exists at this point.
  context_->Dispose();
  workspace_sync_.reset();
  if (client_) {
    // An exception leaving a destructor would end the process, so it stops here. When Shutdown
    // throws, Exit is skipped and the client is still released.
    try {
      client_->Shutdown();
      client_->Exit();
    } catch (...) {
      // A server that is gone needs no goodbye.
    }
  }
  client_.reset();
}

}  // namespace corvane
