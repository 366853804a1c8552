/*
 * Checks what the server tells a client about its abilities, first as the bare provider record and
 * then as the full answer to initialize. The second test feeds the first one's record into
 * `initialize_result` and inspects the encoded JSON, so a provider added to the record changes the
 * expectations of both.
 */
#include "server/capabilities.h"

#include <gtest/gtest.h>

namespace server {
namespace {

// The expected keys are not in alphabetical order, so the comparison also pins the order in which
// the record lists them.
TEST(Capabilities, RecordHoldsExactlyTheProviders) {
  Json caps = server_capabilities();
  std::vector<std::string> keys;
  for (auto it = caps.begin(); it != caps.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"textDocumentSync", "hoverProvider", "completionProvider",
                                            "definitionProvider", "typeDefinitionProvider", "implementationProvider",
                                            "documentSymbolProvider", "workspaceSymbolProvider"}));
  EXPECT_EQ(caps["completionProvider"].dump(),
            R"j({"resolveProvider":true,"triggerCharacters":[".","(","["],)j"
            R"j("allCommitCharacters":[" ",".",";",",","(",")","[","]","<",">","="]})j");
}

TEST(Capabilities, AnswerAnnouncesEncodingAndDocumentSymbolsOnlyWithoutRegistration) {
  // A client that registers document symbols dynamically learns of them that
  // way; any other only from the answer.
  struct Case {
    DocumentSymbolAnnouncement announcement;
    bool static_member;
  } cases[] = {
      {DocumentSymbolAnnouncement::Registered, false},
      {DocumentSymbolAnnouncement::Static, true},
  };
  for (const Case& c : cases) {
    for (PositionEncoding e : {PositionEncoding::Utf8, PositionEncoding::Utf16}) {
      InitializeResultEx result =
          initialize_result(server_capabilities(), e, c.announcement, "Corvane", Version{1, 1, 0, 2});
      auto encoded = json::encode(result);
      ASSERT_TRUE(encoded);
      const Json& caps = (*encoded)["capabilities"];
      // Pins the key's place as well as its presence: it comes ahead of those taken from the
      // record.
      EXPECT_EQ(caps.begin().key(), "typeHierarchyProvider");
      EXPECT_EQ(caps["positionEncoding"], position_encoding_name(e));
      EXPECT_EQ(caps.contains("documentSymbolProvider"), c.static_member);
      if (c.static_member) {
        EXPECT_EQ(caps["documentSymbolProvider"], true);
      }
      // The record has eight providers; type hierarchy and position encoding make ten. Without the
      // static document symbol member nine remain.
      EXPECT_EQ(caps.size(), c.static_member ? 10u : 9u);
      EXPECT_EQ((*encoded)["serverInfo"].dump(), R"({"name":"Corvane","version":"1.1.0.2"})");
    }
  }
}

}  // namespace
}  // namespace server
