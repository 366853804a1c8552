#include "lsp/protocols.h"

#include "host/ascii.h"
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
  return a.Range == b.Range && host::SameTextAscii(a.Uri, b.Uri);
}

std::string TLocation::GetFileName() const { return UriToFileName(Uri); }
std::string TSymbolLocation::GetFileName() const { return UriToFileName(Uri); }

}  // namespace halvik::lsp
