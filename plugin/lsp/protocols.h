/*
 * Ties each method name to the C++ types of its params and result, so that a send and the reading
 * of its answer agree at compile time. A contract derives from a request type, which has an
 * answer, or from a notification type, which has none. Callers pass Contract<...>() to the
 * connection, and TLanguageServerProtocols walks the same contracts through a callback. A new
 * method needs a contract here and a line in one of the three register functions.
 */
#pragma once
// The method table: one contract per LSP method the plug-in knows, with the
// types of its params and result.
#include "foundation/json_rpc.h"
#include "lsp/messages.h"

namespace halvik::lsp {

// The base type comes last and as variadic arguments because the preprocessor splits at the commas
// inside TRequestType<A, B>; __VA_ARGS__ puts the pieces together again. kMethod gives the name
// without an object, Method() gives it through the base. The struct's closing semicolon is part of
// the macro, so its uses have none.
#define HALVIK_CONTRACT(Name, MethodName, ...)                   \
  struct Name : __VA_ARGS__ {                                    \
    static constexpr std::string_view kMethod = MethodName;      \
    std::string_view Method() const override { return kMethod; } \
  };

using TLocationLinks = std::vector<TLocationLink>;
using TPositionRequest = TRequestType<TTextDocumentPositionParams, TLocationLinks>;

// The template arguments are params, result and, for this request alone, the error data; void
// means there is nothing to carry. Hover's result is an optional because the protocol lets a
// server answer null where it has nothing to show.
HALVIK_CONTRACT(TInitializeRequestType, "initialize", TRequestType<TInitializeParams, TInitializeResult, TInitializeError>)
HALVIK_CONTRACT(TInitializedNotificationType, "initialized", TNotificationType<void>)
HALVIK_CONTRACT(TShutdownRequestType, "shutdown", TRequestType<void, void>)
HALVIK_CONTRACT(TExitNotificationType, "exit", TNotificationType<void>)
HALVIK_CONTRACT(TCancelRequestNotificationType, "$/cancelRequest", TNotificationType<TCancelParams>)
HALVIK_CONTRACT(TDocumentSymbolRequestType, "textDocument/documentSymbol", TRequestType<TDocumentSymbolParams, std::vector<TSymbolInfo>>)
HALVIK_CONTRACT(TMergedDocumentSymbolRequestType, "halvik/textDocument/mergedDocumentSymbol", TRequestType<TDocumentSymbolParams, std::vector<TMergedDocumentSymbol>>)
HALVIK_CONTRACT(TWorkspaceSymbolRequestType, "workspace/symbol", TRequestType<TWorkspaceSymbolParams, std::vector<TSymbolInfo>>)
HALVIK_CONTRACT(THoverRequestType, "textDocument/hover", TRequestType<TTextDocumentPositionParams, std::optional<THover>>)
HALVIK_CONTRACT(TDefinitionRequestType, "textDocument/definition", TPositionRequest)
HALVIK_CONTRACT(TTypeDefinitionRequestType, "textDocument/typeDefinition", TPositionRequest)
HALVIK_CONTRACT(TBaseSymbolsRequestType, "halvik/textDocument/base", TPositionRequest)
HALVIK_CONTRACT(TDerivedSymbolsRequestType, "halvik/textDocument/derivedSymbols", TRequestType<TTextDocumentPositionParams, std::vector<TSymbolNode>>)
HALVIK_CONTRACT(TImplementationsRequestType, "textDocument/implementation", TPositionRequest)
HALVIK_CONTRACT(TContainingDeclarationRequestType, "halvik/textDocument/containingDeclaration", TPositionRequest)
HALVIK_CONTRACT(TDidOpenProjectGroupNotification, "halvik/workspace/didOpenProjectGroup", TNotificationType<TDidOpenProjectGroupParams>)
HALVIK_CONTRACT(TDidCloseProjectGroupNotification, "halvik/workspace/didCloseProjectGroup", TNotificationType<TDidCloseProjectGroupParams>)
HALVIK_CONTRACT(TDidActivateProjectNotification, "halvik/workspace/didChangeActiveProject", TNotificationType<TDidActivateProjectParams>)
HALVIK_CONTRACT(TDidChangeProjectNotification, "halvik/workspace/didChangeProject", TNotificationType<TDidChangeProjectParams>)
HALVIK_CONTRACT(TDidOpenTextDocumentNotificationType, "textDocument/didOpen", TNotificationType<TDidOpenTextDocumentParams>)
HALVIK_CONTRACT(TDidCloseTextDocumentNotificationType, "textDocument/didClose", TNotificationType<TDidCloseTextDocumentParams>)
HALVIK_CONTRACT(TDidChangeTextDocumentNotificationType, "textDocument/didChange", TNotificationType<TDidChangeTextDocumentParams>)
HALVIK_CONTRACT(TUpdateCheckRequest, "halvik/update/check", TRequestType<TUpdateCheckRequestParams, TUpdateCheckResponse>)
HALVIK_CONTRACT(TUpdateDownloadRequest, "halvik/update/download", TRequestType<TUpdateDownloadParams, TUpdateDownloadResponse>)
HALVIK_CONTRACT(TTypeHierarchyPrepareRequestType, "textDocument/prepareTypeHierarchy", TRequestType<TTextDocumentPositionParams, std::vector<TTypeHierarchyItem>>)
HALVIK_CONTRACT(TTypeHierarchySupertypesRequestType, "typeHierarchy/supertypes", TRequestType<TTypeHierarchySupertypesParams, std::vector<TTypeHierarchyItem>>)
HALVIK_CONTRACT(TTypeHierarchySubtypesRequestType, "typeHierarchy/subtypes", TRequestType<TTypeHierarchySubtypesParams, std::vector<TTypeHierarchyItem>>)

#undef HALVIK_CONTRACT

class TLanguageServerProtocols final : public TMessageProtocols {
public:
  // Calls registerProc once for each contract in the three groups and keeps no state, so it can
  // serve several connections.
  void RegisterProtocols(const TRegisterProtocolProc& registerProc) const override;
};

// The contracts by group, each group's codecs compiled in a file of its own:
// the session, symbols and updates; documents and projects; navigation.
void RegisterSessionProtocols(const TRegisterProtocolProc& registerProc);
// These are all notifications: the server sends no answer, and a sender learns nothing of how it
// handled them.
void RegisterDocumentProtocols(const TRegisterProtocolProc& registerProc);
// These are all requests, so each contract has a result type to decode.
void RegisterNavigationProtocols(const TRegisterProtocolProc& registerProc);

}  // namespace halvik::lsp
