/*
 * Connects code that wants a language feature with whatever implements it. A provider is
 * registered under a selector, and the disposable returned ends that registration; a consumer asks
 * the registry of the feature with a document or language id and calls the interface it gets,
 * which answers with a task. Providers for the same language can pile up in registration order,
 * whereas a configuration is replaced by the next one for its id and the change is announced
 * through an event. TLanguages owns the registries and forwards registrations to them.
 */
#pragma once
// Language features reached through registries keyed by language: one
// registry of language configurations and one per kind of provider. A
// lookup takes the earliest registration whose first filter names the
// language, ignoring case. Registries are guarded by a reader-writer lock
// and hold providers by shared ownership, so a lookup on a worker thread
// never meets a provider that a restart disposed.
#include <algorithm>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/events.h"
#include "foundation/threading.h"
#include "host/ascii.h"
#include "kit/disposing.h"
#include "kit/workspace_host.h"
#include "lsp/protocol.h"

namespace corvane {

using ambrel::ITextDocument;
using ambrel::TextDocument;
using halvik::Disposable;
using halvik::ITask;
using halvik::TCancellationToken;
using halvik::lsp::TDocumentFilter;
using halvik::lsp::TLocationLink;
using halvik::lsp::TMergedDocumentSymbol;
using halvik::lsp::TPosition;
using halvik::lsp::TRange;
using halvik::lsp::TSymbolInfo;
using halvik::lsp::TTypeHierarchyItem;

using TLanguageId = std::string;
using TDocumentSelector = std::vector<TDocumentFilter>;

// One filter naming the language, without scheme or pattern.
TDocumentSelector DocumentSelector(const TLanguageId& languageId);

// A shared handle, so the side that completes a task and the sides that wait for it can each hold
// it.
template <class T>
using Task = std::shared_ptr<ITask<T>>;

// Common root of the provider interfaces. It has no operations; the virtual destructor lets a
// provider be destroyed through its interface.
class ILanguageService {
public:
  virtual ~ILanguageService() = default;
};

// Resolving takes a symbol and returns one of the same type, so an implementation with nothing to
// add can simply hand its argument back.
class IWorkspaceSymbolProvider : public ILanguageService {
public:
  virtual Task<std::vector<TSymbolInfo>> GetSymbolsAsync(const std::string& query, const TCancellationToken& token) = 0;
  virtual Task<TSymbolInfo> ResolveSymbolAsync(const TSymbolInfo& symbol, const TCancellationToken& token) = 0;
};
class IDocumentSymbolProvider : public ILanguageService {
public:
  virtual Task<std::vector<TMergedDocumentSymbol>> GetSymbolsAsync(const TextDocument& document,
                                                                   const TCancellationToken& token) = 0;
};
// The result is a list, so callers must be ready for no target, one target or several.
class IDefinitionProvider : public ILanguageService {
public:
  virtual Task<std::vector<TLocationLink>> GetDefinitionsAsync(const TextDocument& document, const TPosition& position,
                                                               const TCancellationToken& token) = 0;
};
class ITypeDefinitionProvider : public ILanguageService {
public:
  virtual Task<std::vector<TLocationLink>> GetTypeDefinitionsAsync(const TextDocument& document,
                                                                   const TPosition& position,
                                                                   const TCancellationToken& token) = 0;
};
// PrepareAsyc comes first: the other two calls take an item instead of a position. They return
// items again, so a caller can go on level by level.
class ITypeHierarchyProvider : public ILanguageService {
public:
  virtual Task<std::vector<TTypeHierarchyItem>> PrepareAsyc(const TextDocument& document, const TPosition& position,
                                                            const TCancellationToken& token) = 0;
  virtual Task<std::vector<TTypeHierarchyItem>> GetBaseSymbolsAsync(const TTypeHierarchyItem& item,
                                                                    const TCancellationToken& token) = 0;
  virtual Task<std::vector<TTypeHierarchyItem>> GetDerivedSymbolsAsync(const TTypeHierarchyItem& item,
                                                                       const TCancellationToken& token) = 0;
};
class IImplementationProvider : public ILanguageService {
public:
  virtual Task<std::vector<TLocationLink>> GetImplementationsAsync(const TextDocument& document,
                                                                   const TPosition& position,
                                                                   const TCancellationToken& token) = 0;
};
class IContainingDeclarationProvider : public ILanguageService {
public:
  virtual Task<std::vector<TLocationLink>> GetContainingDeclarationAsync(const TextDocument& document,
                                                                         const TPosition& position,
                                                                         const TCancellationToken& token) = 0;
};
// Answers with bare ranges that name no file, so they refer to the document passed in.
class ISelectionRangeProvider : public ILanguageService {
public:
  virtual Task<std::vector<TRange>> GetSelectionRangesAsync(const TextDocument& document, const TPosition& position,
                                                            const TCancellationToken& token) = 0;
};

// Holds the registrations for one provider interface T. An instance must be owned by a shared
// pointer before anything is registered, because registering calls shared_from_this, which
// otherwise throws std::bad_weak_ptr.
template <class T>
class TLanguageFeatureRegistry final : public std::enable_shared_from_this<TLanguageFeatureRegistry<T>> {
public:
  using Provider = std::shared_ptr<T>;

  Disposable RegisterProvider(const TLanguageId& languageId, Provider provider) {
    return RegisterProvider(DocumentSelector(languageId), std::move(provider));
  }

  // Raises EAssertionFailed for an empty selector. The registration owns a
  // copy of the selector; disposing it removes that entry only.
  Disposable RegisterProvider(const TDocumentSelector& selector, Provider provider) {
    // Lookup reads the first filter of each entry without checking, so an empty selector has to be
    // refused before it enters the list.
    ambrel::Assert(!selector.empty(), "A document selector needs at least one filter.");
    // The address of this copy is the identity of the registration. Registering the same provider
    // twice with equal selectors gives two addresses, and so two entries that can be removed one
    // by one. The disposable captures the copy as well, which keeps the address from being reused
    // while the disposable can still ask for removal.
    auto copy = std::make_shared<const TDocumentSelector>(selector);
    {
      std::unique_lock lock(mutex_);
      // Appending keeps registration order, which decides lookups: a second provider for a
      // language is found only once the first has been unregistered.
      entries_.push_back({copy, std::move(provider)});
    }
    // Weak, so that a disposable kept for long does not keep the registry and its other providers
    // alive.
    std::weak_ptr<TLanguageFeatureRegistry> weak = this->shared_from_this();
    return ambrel::CreateDelegatedDisposable([weak, copy] {
      if (auto self = weak.lock()) self->Unregister(copy.get());
    });
  }

  // Null when none is registered for the document's language.
  Provider GetProvider(const TextDocument& document) const {
    // Starts null and stays null on a miss, because the lookup writes to it only on a match.
    Provider provider;
    TryGetProvider(document, provider);
    return provider;
  }

  // Raises EArgumentNilException for a null document.
  bool TryGetProvider(const TextDocument& document, Provider& provider) const {
    if (!document) throw halvik::EArgumentNilException("Specified argument cannot be nil: document");
    // Only the language id of the document takes part in the search; the scheme and pattern of a
    // filter are not looked at.
    return TryGetProvider(document->GetLanguageId(), provider);
  }

  // Leaves provider as it was when nothing matches.
  bool TryGetProvider(const TLanguageId& languageId, Provider& provider) const {
    std::shared_lock lock(mutex_);
    for (const Entry& entry : entries_) {
      // Later filters of a selector are not compared. With filters for "c" and then "cpp", the id
      // "C" finds the entry and "cpp" does not.
      if (host::SameTextAscii(entry.selector->front().Language, languageId)) {
        // Copied while the lock is held, which gives the caller its own reference before another
        // thread can erase the entry.
        provider = entry.provider;
        return true;
      }
    }
    return false;
  }

  // A snapshot: another thread may register or remove an entry as soon as the lock is released.
  size_t Count() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
  }

private:
  struct Entry {
    std::shared_ptr<const TDocumentSelector> selector;
    Provider provider;
  };

  // Compares addresses, not filter contents, so an equal selector from another registration is
  // left alone. If the entry is already gone, nothing happens.
  void Unregister(const TDocumentSelector* selector) {
    // Locals are destroyed in reverse order, so declaring this before the lock makes the
    // provider's destructor run with the mutex free. A destructor that called back into this
    // registry would otherwise block on a mutex its own thread holds.
    Provider released;  // dropped after the lock
    std::unique_lock lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (it->selector.get() == selector) {
        released = std::move(it->provider);
        // The base of a reverse iterator lies one past its element, so the step forward is needed
        // to reach the element itself. With three entries and a match on the last, std::next(it)
        // refers to index 1 and its base to index 2, the entry to erase.
        entries_.erase(std::next(it).base());
        // Leaves at once, since erasing has invalidated the iterators of the loop.
        return;
      }
  }

  // Mutable so that the const lookups can take the shared lock.
  mutable std::shared_mutex mutex_;
  std::vector<Entry> entries_;
};

template <class T>
using LanguageFeatureRegistry = std::shared_ptr<TLanguageFeatureRegistry<T>>;

// Each side is a single UTF-16 code unit, so a bracket outside the basic multilingual plane does
// not fit.
struct TCharacterPair {
  char16_t Open = 0;
  char16_t Close = 0;
  static TCharacterPair Create(char16_t open, char16_t close) { return {open, close}; }
  friend bool operator==(const TCharacterPair&, const TCharacterPair&) = default;
};

// Membership ignores ASCII case.
struct TFoldedLess {
  // Two spellings of which neither is less count as the same key: after "begin" is inserted,
  // "BEGIN" is found and inserting it adds nothing.
  bool operator()(const std::string& a, const std::string& b) const { return host::CompareTextAscii(a, b) < 0; }
};
using TKeywordSet = std::set<std::string, TFoldedLess>;

// A value; copies share the bracket array and the keyword set.
struct TLanguageConfiguration {
  // Null in a default configuration, as is the keyword set, so readers must check before
  // dereferencing. The contents are const: a change means registering a new configuration, not
  // editing the shared one.
  std::shared_ptr<const std::vector<TCharacterPair>> Brackets;
  std::shared_ptr<const TKeywordSet> IndentKeywords;
};

// Carries only the id and does not tell a registration from a removal. A listener finds out by
// looking the id up again.
struct TLanguageConfigurationChangeEvent {
  TLanguageId LanguageId;
  static TLanguageConfigurationChangeEvent Create(TLanguageId languageId) { return {std::move(languageId)}; }
};

// Like the provider registries, it must be owned by a shared pointer before the first
// registration.
class TLanguageConfigurationRegistry final : public std::enable_shared_from_this<TLanguageConfigurationRegistry> {
public:
  // Replaces what is stored under the id and raises OnChanged; disposing
  // removes whatever is then stored there and raises it again.
  Disposable RegisterConfiguration(const TLanguageId& languageId, const TLanguageConfiguration& configuration);
  // Exact, case-sensitive id; an empty configuration when there is none.
  bool TryGetConfiguration(const TLanguageId& languageId, TLanguageConfiguration& configuration) const;
  halvik::IEvent<TLanguageConfigurationChangeEvent> OnChanged();

private:
  void Remove(const TLanguageId& languageId);
  mutable std::shared_mutex mutex_;
  // The key is matched exactly, unlike provider lookup: "Pascal" and "pascal" are two entries here
  // but one language there.
  std::unordered_map<TLanguageId, TLanguageConfiguration> configurations_;
  halvik::TEvent<TLanguageConfigurationChangeEvent> changed_;
};

// Copying is disabled, so there is one owner of the set of registries; other code can still share
// a single registry by copying its pointer.
class TLanguages {
public:
  TLanguages();
  TLanguages(const TLanguages&) = delete;
  TLanguages& operator=(const TLanguages&) = delete;

  // The accessors return const references: a caller can use and change the registry behind the
  // pointer, but cannot put another registry in its place.
  const std::shared_ptr<TLanguageConfigurationRegistry>& Configurations() const { return configurations_; }
  const LanguageFeatureRegistry<IWorkspaceSymbolProvider>& WorkspaceSymbols() const { return workspace_symbols_; }
  const LanguageFeatureRegistry<IDocumentSymbolProvider>& DocumentSymbols() const { return document_symbols_; }
  const LanguageFeatureRegistry<IDefinitionProvider>& Definitions() const { return definitions_; }
  const LanguageFeatureRegistry<ITypeDefinitionProvider>& TypeDefinitions() const { return type_definitions_; }
  const LanguageFeatureRegistry<ITypeHierarchyProvider>& TypeHierarchies() const { return type_hierarchies_; }
  const LanguageFeatureRegistry<IImplementationProvider>& Implementations() const { return implementations_; }
  const LanguageFeatureRegistry<IContainingDeclarationProvider>& ContainingDeclarations() const {
    return containing_declarations_;
  }
  // This feature has no forwarding method below; its providers are registered on the registry
  // itself.
  const LanguageFeatureRegistry<ISelectionRangeProvider>& SelectionRanges() const { return selection_ranges_; }

  // The forwarding methods return the registry's disposable unchanged, and that disposable is the
  // means to undo the registration.
  Disposable RegisterConfiguration(const TLanguageId& languageId, const TLanguageConfiguration& configuration) {
    return configurations_->RegisterConfiguration(languageId, configuration);
  }
  // The selector is checked in the registry, so an empty one raises EAssertionFailed from here and
  // from the other provider methods.
  Disposable RegisterWorkspaceSymbolProvider(const TDocumentSelector& selector,
                                             std::shared_ptr<IWorkspaceSymbolProvider> provider) {
    return workspace_symbols_->RegisterProvider(selector, std::move(provider));
  }
  Disposable RegisterDocumentSymbolProvider(const TDocumentSelector& selector,
                                            std::shared_ptr<IDocumentSymbolProvider> provider) {
    return document_symbols_->RegisterProvider(selector, std::move(provider));
  }
  Disposable RegisterDefinitionProvider(const TDocumentSelector& selector,
                                        std::shared_ptr<IDefinitionProvider> provider) {
    return definitions_->RegisterProvider(selector, std::move(provider));
  }
  Disposable RegisterTypeDefinitionProvider(const TDocumentSelector& selector,
                                            std::shared_ptr<ITypeDefinitionProvider> provider) {
    return type_definitions_->RegisterProvider(selector, std::move(provider));
  }
  Disposable RegisterTypeHierarchyProvider(const TDocumentSelector& selector,
                                           std::shared_ptr<ITypeHierarchyProvider> provider) {
    return type_hierarchies_->RegisterProvider(selector, std::move(provider));
  }
  Disposable RegisterImplementationProvider(const TDocumentSelector& selector,
                                            std::shared_ptr<IImplementationProvider> provider) {
    return implementations_->RegisterProvider(selector, std::move(provider));
  }
  Disposable RegisterContainingDeclarationProvider(const TDocumentSelector& selector,
                                                   std::shared_ptr<IContainingDeclarationProvider> provider) {
    return containing_declarations_->RegisterProvider(selector, std::move(provider));
  }

private:
  // The pointers are set in the constructor and not reassigned, so the accessors need no lock;
  // each registry guards its own contents.
  std::shared_ptr<TLanguageConfigurationRegistry> configurations_;
  LanguageFeatureRegistry<IWorkspaceSymbolProvider> workspace_symbols_;
  LanguageFeatureRegistry<IDocumentSymbolProvider> document_symbols_;
  LanguageFeatureRegistry<IDefinitionProvider> definitions_;
  LanguageFeatureRegistry<ITypeDefinitionProvider> type_definitions_;
  LanguageFeatureRegistry<ITypeHierarchyProvider> type_hierarchies_;
  LanguageFeatureRegistry<IImplementationProvider> implementations_;
  LanguageFeatureRegistry<IContainingDeclarationProvider> containing_declarations_;
  LanguageFeatureRegistry<ISelectionRangeProvider> selection_ranges_;
};

}  // namespace corvane
