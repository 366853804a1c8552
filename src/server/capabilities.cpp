/*
 * Builds the fixed capability object and, from it, the initialize answer for one client. The
 * choices that depend on the client, its position encoding and how it learns of document symbols,
 * are made on a fresh object, so the record passed in stays unchanged.
 */
#include "server/capabilities.h"

namespace server {

Json server_capabilities() {
  Json caps = Json::object();
  caps["textDocumentSync"] = 1;
  caps["hoverProvider"] = true;
  caps["completionProvider"] = Json{
      {"resolveProvider", true},
      {"triggerCharacters", Json::array({".", "(", "["})},
      {"allCommitCharacters", Json::array({" ", ".", ";", ",", "(", ")", "[", "]", "<", ">", "="})},
  };
  caps["definitionProvider"] = true;
  caps["typeDefinitionProvider"] = true;
  caps["implementationProvider"] = true;
  caps["documentSymbolProvider"] = true;
  caps["workspaceSymbolProvider"] = true;
  return caps;
}

InitializeResultEx initialize_result(const Json& capabilities, PositionEncoding encoding,
                                     DocumentSymbolAnnouncement document_symbols, const std::string& product_name,
                                     const Version& version) {
  InitializeResultEx result;
  Json caps = Json::object();
  caps["positionEncoding"] = std::string(position_encoding_name(encoding));
  // The entries are copied after "positionEncoding" is set, so a record that held that key would
  // overwrite the chosen encoding; the one built above does not have it.
  for (auto it = capabilities.begin(); it != capabilities.end(); ++it)
    if (it.key() != "documentSymbolProvider" || document_symbols == DocumentSymbolAnnouncement::Static)
      caps[it.key()] = it.value();
  result.capabilities.type_hierarchy_provider = true;
  result.capabilities.capabilities = std::move(caps);
  std::string version_text;
  format_four_part_version(version, version_text);
  result.server_info = ServerInfo{product_name, std::move(version_text)};
  return result;
}

}  // namespace server
