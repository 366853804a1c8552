#pragma once
// IDE objects as protocol records: the initialize params of the handshake,
// the text document every feature provider receives, and the project-group,
// project and document records the workspace synchronisation sends.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ide/ide.h"
#include "lsp/messages.h"

namespace ambrel {

using halvik::lsp::TDocumentUri;

class ITextDocument {
public:
  virtual ~ITextDocument() = default;
  virtual TDocumentUri GetUri() const = 0;
  virtual std::string GetFileName() const = 0;
  virtual std::string GetLanguageId() const = 0;
  // Unix seconds of the buffer's last change.
  virtual int64_t GetVersion() const = 0;
};
using TextDocument = std::shared_ptr<ITextDocument>;

class THostTextDocument final : public ITextDocument {
public:
  THostTextDocument(TDocumentUri uri, std::string language_id, int64_t version)
      : uri_(std::move(uri)), language_id_(std::move(language_id)), version_(version) {}
  TDocumentUri GetUri() const override { return uri_; }
  std::string GetFileName() const override;
  std::string GetLanguageId() const override { return language_id_; }
  int64_t GetVersion() const override { return version_; }

private:
  TDocumentUri uri_;
  std::string language_id_;
  int64_t version_;
};

// "pascal" for the Pascal sources ".pas", ".dpr", ".dpk" and ".inc"; empty
// for every other file.
std::string LanguageIdOf(std::string_view file_name);
bool IsSourceFile(std::string_view file_name);
bool IsProjectFile(std::string_view file_name);
bool IsProjectGroupFile(std::string_view file_name);

// The kit's name of the IDE version ("Delphi 13", "Delphi XE7", "Delphi 10.1").
std::string DelphiDisplayName(ide::TDelphiVersion version);

halvik::lsp::TInitializeParams CreateInitializeParams();
TextDocument CreateTextDocument(const std::shared_ptr<ide::IOTAEditBuffer>& buffer);
halvik::lsp::TTextDocumentItem CreateTextDocumentItem(const std::shared_ptr<ide::IOTASourceEditor>& editor);
halvik::lsp::TProjectGroupInfo CreateProjectGroupInfo(ide::IOTAProjectGroup& group);
// Raises EArgumentNilException "Specified argument cannot be nil: project".
halvik::lsp::TProjectInfo CreateProjectInfo(const std::shared_ptr<ide::IOTAProject>& project);
// An empty platform or name stands for the active configuration's; empty
// when the base or the named configuration is missing. Raises
// EArgumentNilException "Specified argument cannot be nil: configurations".
halvik::lsp::TBuildConfigurationInfo CreateBuildConfigurationInfo(
    const std::shared_ptr<ide::IOTAProjectOptionsConfigurations>& configurations, std::string platform,
    std::string configuration_name);

}  // namespace ambrel
