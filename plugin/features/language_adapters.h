/*
 * Joins the feature interfaces that the registries hold to a language client. A common base keeps
 * the client pointer and a templated Send; the contract type given to it fixes the parameters, the
 * result and the method, so a derived class only picks a contract and builds its parameters.
 * Requests that turn a position into definition-like locations share one more template layer. Each
 * concrete provider inherits both the sending base and its feature interface, which lets a
 * registry store it by interface alone.
 */
#pragma once
// The language providers backed by the server: each call sends one request
// through the client's connection and returns the started task whose result
// is the decoded answer. Providers keep no state beyond their client, which
// they do not own.
#include "features/languages.h"
#include "lsp/client.h"
#include "lsp/protocols.h"

namespace corvane {

using halvik::lsp::TLanguageClient;

class TLanguageProvider {
public:
  // Taking a reference means a provider cannot be built without a client. The concrete providers
  // inherit this constructor and add no state to set up.
  explicit TLanguageProvider(TLanguageClient& client) : client_(&client) {}
  virtual ~TLanguageProvider() = default;

protected:
  // Sends the request of contract C; the task ends cancelled, writing
  // nothing, when the token is already cancelled.
  template <class C>
  Task<typename C::Result> Send(typename C::Params params, const TCancellationToken& token) {
    // The parameter and result types are spelled out from the contract, so a derived class cannot
    // pair a method with the wrong result type. The parameters were taken by value and are moved
    // on, which avoids a second copy.
    return client_->Connection().SendRequestAsync<typename C::Params, typename C::Result>(
        halvik::Contract<C>(), std::move(params), token);
  }
  // Needs no client and is therefore static. The definition, hierarchy and containing-declaration
  // requests use it, since they send the same pair of document URI and position.
  static halvik::lsp::TTextDocumentPositionParams PositionParams(const TextDocument& document,
                                                                 const TPosition& position);

private:
  // Not owned and not checked before use: the client must still exist whenever a provider method
  // sends a request.
  TLanguageClient* client_;
};

// Searches by query text alone, so unlike the other providers it involves no document.
class TWorkspaceSymbolProvider final : public TLanguageProvider, public IWorkspaceSymbolProvider {
public:
  using TLanguageProvider::TLanguageProvider;
  Task<std::vector<TSymbolInfo>> GetSymbolsAsync(const std::string& query, const TCancellationToken& token) override;
  // Completed at once with the symbol itself; sends nothing.
  Task<TSymbolInfo> ResolveSymbolAsync(const TSymbolInfo& symbol, const TCancellationToken& token) override;
};

class TDocumentSymbolProvider final : public TLanguageProvider, public IDocumentSymbolProvider {
public:
  using TLanguageProvider::TLanguageProvider;
  Task<std::vector<TMergedDocumentSymbol>> GetSymbolsAsync(const TextDocument& document,
                                                           const TCancellationToken& token) override;
};

// The three location requests differ only in their method.
template <class C>
class TDefinitionProviderBase : public TLanguageProvider {
public:
  using TLanguageProvider::TLanguageProvider;
  using RequestType = C;

protected:
  // RequestType comes from the template argument, so the public methods of the derived classes
  // forward here unchanged and still send different requests.
  Task<std::vector<TLocationLink>> ProvideDefinition(const TextDocument& document, const TPosition& position,
                                                     const TCancellationToken& token) {
    return Send<RequestType>(PositionParams(document, position), token);
  }
};

class TDefinitionProvider final : public TDefinitionProviderBase<halvik::lsp::TDefinitionRequestType>,
                                  public IDefinitionProvider {
public:
  using TDefinitionProviderBase::TDefinitionProviderBase;
  Task<std::vector<TLocationLink>> GetDefinitionsAsync(const TextDocument& document, const TPosition& position,
                                                       const TCancellationToken& token) override {
    return ProvideDefinition(document, position, token);
  }
};

// Follows the same path as the definition provider. It is a class of its own because each feature
// has its own interface and registry.
class TTypeDefinitionProvider final : public TDefinitionProviderBase<halvik::lsp::TTypeDefinitionRequestType>,
                                      public ITypeDefinitionProvider {
public:
  using TDefinitionProviderBase::TDefinitionProviderBase;
  Task<std::vector<TLocationLink>> GetTypeDefinitionsAsync(const TextDocument& document, const TPosition& position,
                                                           const TCancellationToken& token) override {
    return ProvideDefinition(document, position, token);
  }
};

class TImplementationProvider final : public TDefinitionProviderBase<halvik::lsp::TImplementationsRequestType>,
                                      public IImplementationProvider {
public:
  using TDefinitionProviderBase::TDefinitionProviderBase;
  Task<std::vector<TLocationLink>> GetImplementationsAsync(const TextDocument& document, const TPosition& position,
                                                           const TCancellationToken& token) override {
    return ProvideDefinition(document, position, token);
  }
};

// Used in two steps: PrepareAsyc turns a position into items, then the base and derived calls each
// take one item and return the next level. Feeding a returned item back in walks the hierarchy
// further.
class TTypeHierarchyProvider final : public TLanguageProvider, public ITypeHierarchyProvider {
public:
  using TLanguageProvider::TLanguageProvider;
  Task<std::vector<TTypeHierarchyItem>> PrepareAsyc(const TextDocument& document, const TPosition& position,
                                                    const TCancellationToken& token) override;
  // The item goes back exactly as the server gave it, its data included.
  Task<std::vector<TTypeHierarchyItem>> GetBaseSymbolsAsync(const TTypeHierarchyItem& item,
                                                            const TCancellationToken& token) override;
  Task<std::vector<TTypeHierarchyItem>> GetDerivedSymbolsAsync(const TTypeHierarchyItem& item,
                                                               const TCancellationToken& token) override;
};

// Calls Send directly rather than going through the definition template, although its parameters
// and result have the same form.
class TContainingDeclarationProvider final : public TLanguageProvider, public IContainingDeclarationProvider {
public:
  using TLanguageProvider::TLanguageProvider;
  Task<std::vector<TLocationLink>> GetContainingDeclarationAsync(const TextDocument& document,
                                                                 const TPosition& position,
                                                                 const TCancellationToken& token) override;
};

}  // namespace corvane
