#include "lsp/protocols.h"

#include "lsp/uri.h"

namespace halvik::lsp {

void TLanguageServerProtocols::RegisterProtocols(const TRegisterProtocolProc& registerProc) const {
  registerProc(Contract<TInitializeRequestType>());
  registerProc(Contract<TInitializedNotificationType>());
  registerProc(Contract<TShutdownRequestType>());
  registerProc(Contract<TExitNotificationType>());
  registerProc(Contract<TCancelRequestNotificationType>());
  registerProc(Contract<TDocumentSymbolRequestType>());
  registerProc(Contract<TMergedDocumentSymbolRequestType>());
  registerProc(Contract<TWorkspaceSymbolRequestType>());
  registerProc(Contract<THoverRequestType>());
  registerProc(Contract<TDefinitionRequestType>());
  registerProc(Contract<TTypeDefinitionRequestType>());
  registerProc(Contract<TBaseSymbolsRequestType>());
  registerProc(Contract<TDerivedSymbolsRequestType>());
  registerProc(Contract<TImplementationsRequestType>());
  registerProc(Contract<TContainingDeclarationRequestType>());
  registerProc(Contract<TDidOpenProjectGroupNotification>());
  registerProc(Contract<TDidCloseProjectGroupNotification>());
  registerProc(Contract<TDidActivateProjectNotification>());
  registerProc(Contract<TDidChangeProjectNotification>());
  registerProc(Contract<TDidOpenTextDocumentNotificationType>());
  registerProc(Contract<TDidCloseTextDocumentNotificationType>());
  registerProc(Contract<TDidChangeTextDocumentNotificationType>());
  registerProc(Contract<TUpdateCheckRequest>());
  registerProc(Contract<TUpdateDownloadRequest>());
  registerProc(Contract<TTypeHierarchyPrepareRequestType>());
  registerProc(Contract<TTypeHierarchySupertypesRequestType>());
  registerProc(Contract<TTypeHierarchySubtypesRequestType>());
}

bool operator==(const TLocation& a, const TLocation& b) {
  if (a.Range != b.Range || a.Uri.size() != b.Uri.size()) return false;
  for (size_t i = 0; i < a.Uri.size(); ++i) {
    char x = a.Uri[i], y = b.Uri[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string TLocation::GetFileName() const { return UriToFileName(Uri); }
std::string TSymbolLocation::GetFileName() const { return UriToFileName(Uri); }

}  // namespace halvik::lsp
