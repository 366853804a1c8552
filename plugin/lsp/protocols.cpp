/*
 * Hands the whole method table to a connection, group by group, and registers the session, symbol
 * and update contracts itself. It also defines how locations compare and become file names, which
 * keeps the text and URI helpers out of the headers.
 */
#include "lsp/protocols.h"

#include "host/ascii.h"
#include "lsp/uri.h"

namespace halvik::lsp {

void TLanguageServerProtocols::RegisterProtocols(const TRegisterProtocolProc& registerProc) const {
  RegisterSessionProtocols(registerProc);
  RegisterDocumentProtocols(registerProc);
  RegisterNavigationProtocols(registerProc);
}

void RegisterSessionProtocols(const TRegisterProtocolProc& registerProc) {
  registerProc(Contract<TInitializeRequestType>());
  registerProc(Contract<TInitializedNotificationType>());
  registerProc(Contract<TShutdownRequestType>());
  registerProc(Contract<TExitNotificationType>());
  registerProc(Contract<TCancelRequestNotificationType>());
  registerProc(Contract<TDocumentSymbolRequestType>());
  registerProc(Contract<TMergedDocumentSymbolRequestType>());
  registerProc(Contract<TWorkspaceSymbolRequestType>());
  registerProc(Contract<TUpdateCheckRequest>());
  registerProc(Contract<TUpdateDownloadRequest>());
}

bool operator==(const TLocation& a, const TLocation& b) {
  return a.Range == b.Range && host::SameTextAscii(a.Uri, b.Uri);
}

std::string TLocation::GetFileName() const { return UriToFileName(Uri); }
std::string TSymbolLocation::GetFileName() const { return UriToFileName(Uri); }

}  // namespace halvik::lsp
