/*
 * Registers the requests that start from a position in a document, together with the two that take
 * a type hierarchy item from an earlier answer and follow it up or down.
 */
#include "lsp/protocols.h"

namespace halvik::lsp {

void RegisterNavigationProtocols(const TRegisterProtocolProc& registerProc) {
  registerProc(Contract<THoverRequestType>());
  registerProc(Contract<TDefinitionRequestType>());
  registerProc(Contract<TTypeDefinitionRequestType>());
  registerProc(Contract<TBaseSymbolsRequestType>());
  registerProc(Contract<TDerivedSymbolsRequestType>());
  registerProc(Contract<TImplementationsRequestType>());
  registerProc(Contract<TContainingDeclarationRequestType>());
  registerProc(Contract<TTypeHierarchyPrepareRequestType>());
  registerProc(Contract<TTypeHierarchySupertypesRequestType>());
  registerProc(Contract<TTypeHierarchySubtypesRequestType>());
}

}  // namespace halvik::lsp
