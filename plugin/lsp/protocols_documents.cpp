/*
 * Registers the notifications that keep the server's view of the project group, its projects and
 * the open documents up to date; none of them has an answer.
 */
#include "lsp/protocols.h"

namespace halvik::lsp {

void RegisterDocumentProtocols(const TRegisterProtocolProc& registerProc) {
  registerProc(Contract<TDidOpenProjectGroupNotification>());
  registerProc(Contract<TDidCloseProjectGroupNotification>());
  registerProc(Contract<TDidActivateProjectNotification>());
  registerProc(Contract<TDidChangeProjectNotification>());
  registerProc(Contract<TDidOpenTextDocumentNotificationType>());
  registerProc(Contract<TDidCloseTextDocumentNotificationType>());
  registerProc(Contract<TDidChangeTextDocumentNotificationType>());
}

}  // namespace halvik::lsp
