/*
 * Stores one configuration per language id, announces changes to listeners, and creates the
 * registries that TLanguages hands out. Registering and removing follow the same pattern: change
 * the map under the exclusive lock, release it, then raise the event.
 */
#include "features/languages.h"

namespace corvane {

TDocumentSelector DocumentSelector(const TLanguageId& languageId) { return {TDocumentFilter{languageId, "", ""}}; }

Disposable TLanguageConfigurationRegistry::RegisterConfiguration(const TLanguageId& languageId,
                                                                 const TLanguageConfiguration& configuration) {
  {
    // The inner block ends the lock before the event is raised. A handler can then call
    // TryGetConfiguration on the same thread; with the lock still held that would deadlock, as
    // std::shared_mutex is not recursive.
    std::unique_lock lock(mutex_);
    configurations_[languageId] = configuration;
  }
  changed_.Invoke(TLanguageConfigurationChangeEvent::Create(languageId));
  // The weak reference lets a disposable outlive the registry: it does not keep the registry
  // alive, and disposing it afterwards does nothing.
  std::weak_ptr<TLanguageConfigurationRegistry> weak = shared_from_this();
  return ambrel::CreateDelegatedDisposable([weak, languageId] {
    if (auto self = weak.lock()) self->Remove(languageId);
  });
}

void TLanguageConfigurationRegistry::Remove(const TLanguageId& languageId) {
  {
    std::unique_lock lock(mutex_);
    configurations_.erase(languageId);
  }
  // Raised even when the id had no entry left to erase.
  changed_.Invoke(TLanguageConfigurationChangeEvent::Create(languageId));
}

bool TLanguageConfigurationRegistry::TryGetConfiguration(const TLanguageId& languageId,
                                                         TLanguageConfiguration& configuration) const {
  std::shared_lock lock(mutex_);
  auto found = configurations_.find(languageId);
  if (found == configurations_.end()) {
    // Clears the caller's value, so a variable reused for several languages cannot keep the
    // settings of the previous one.
    configuration = {};
    return false;
  }
  configuration = found->second;
  return true;
}

halvik::IEvent<TLanguageConfigurationChangeEvent> TLanguageConfigurationRegistry::OnChanged() {
  return changed_.GetEvent();
}

// Registration calls shared_from_this, so the registries must be owned by shared pointers from the
// start.
TLanguages::TLanguages()
    : configurations_(std::make_shared<TLanguageConfigurationRegistry>()),
      workspace_symbols_(std::make_shared<TLanguageFeatureRegistry<IWorkspaceSymbolProvider>>()),
      document_symbols_(std::make_shared<TLanguageFeatureRegistry<IDocumentSymbolProvider>>()),
      definitions_(std::make_shared<TLanguageFeatureRegistry<IDefinitionProvider>>()),
      type_definitions_(std::make_shared<TLanguageFeatureRegistry<ITypeDefinitionProvider>>()),
      type_hierarchies_(std::make_shared<TLanguageFeatureRegistry<ITypeHierarchyProvider>>()),
      implementations_(std::make_shared<TLanguageFeatureRegistry<IImplementationProvider>>()),
      containing_declarations_(std::make_shared<TLanguageFeatureRegistry<IContainingDeclarationProvider>>()),
      selection_ranges_(std::make_shared<TLanguageFeatureRegistry<ISelectionRangeProvider>>()) {}

}  // namespace corvane
