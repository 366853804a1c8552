/*
 * Runs the extension against a scripted language server at the other end of a pipe and checks what
 * it registers and what it takes back. The launcher hands over a client wired to the peer,
 * Activate performs the handshake, and the peer keeps the frames it received. Both tests put the
 * extension in an inner block, because the goodbye traffic and the removal of registrations can
 * only be checked after its destructor has run. The peer and the launcher sit outside that block
 * so that they outlive it.
 */
#include "features/delphi_extension.h"

#include <gtest/gtest.h>

#include "host/application.h"
#include "ide/fake_ide.h"
#include "kit/tests/pipe_peer.h"

namespace corvane {
namespace {

using testing_peer::json;
using testing_peer::PipePeer;

// Takes the place of starting a server: it keeps the command line for the test and returns a
// client connected to the peer. It holds the peer by reference, so the peer has to outlive it.
class PeerLauncher final : public halvik::lsp::ILanguageServerLauncher {
public:
  explicit PeerLauncher(PipePeer& peer) : peer_(peer) {}
  std::unique_ptr<TLanguageClient> Launch(const std::vector<std::string>& commandLine) override {
    command_line = commandLine;
    return peer_.make_client();
  }
  std::vector<std::string> command_line;

private:
  PipePeer& peer_;
};

using testing_peer::refuse_initialize;

// Sums eight registries, so a total of zero proves that none of them holds a provider. Language
// configurations are not part of the sum and are checked on their own.
size_t provider_count(const TLanguages& l) {
  return l.WorkspaceSymbols()->Count() + l.DocumentSymbols()->Count() + l.Definitions()->Count() +
         l.TypeDefinitions()->Count() + l.TypeHierarchies()->Count() + l.Implementations()->Count() +
         l.ContainingDeclarations()->Count() + l.SelectionRanges()->Count();
}

class DelphiExtension : public ::testing::Test {
protected:
  host::ManualClock clock;
  host::Application app{clock};
  ide::FakeIde ide{ide::BuildProfile{ide::TDelphiVersion::Delphi13, true}};
  TLanguages languages;

  // Runs before the fixture's members are destroyed, so background work has ended while the
  // registries and the application still exist.
  void TearDown() override { halvik::CancelAndJoinWorkers(); }
};

TEST_F(DelphiExtension, AFailedHandshakeShowsOneErrorRegistersNoProviderAndStillSaysGoodbye) {
  PipePeer peer(refuse_initialize);
  PeerLauncher launcher(peer);
  {
    TDelphiExtension extension(languages, launcher, {"corvane", "lsp"});
    extension.Activate();
    EXPECT_EQ(launcher.command_line, (std::vector<std::string>{"corvane", "lsp"}));
    ASSERT_EQ(app.dialogs().shown().size(), 1u);
    EXPECT_EQ(app.dialogs().shown()[0].kind, host::Dialogs::Kind::Error);
    EXPECT_EQ(app.dialogs().shown()[0].text, "no toolchain");
    EXPECT_EQ(provider_count(languages), 0u);
    TLanguageConfiguration configuration;
    // The configuration is registered even though the handshake was refused; only the providers
    // depend on the server's answer.
    EXPECT_TRUE(languages.Configurations()->TryGetConfiguration("pascal", configuration));
    EXPECT_EQ(extension.WorkspaceSync(), nullptr);
  }
  // No "initialized" appears, because the handshake was refused, yet "shutdown" and "exit" still
  // go out when the extension is destroyed.
  EXPECT_EQ(peer.methods(), (std::vector<std::string>{"initialize", "shutdown", "exit"}));
  TLanguageConfiguration configuration;
  EXPECT_FALSE(languages.Configurations()->TryGetConfiguration("pascal", configuration));
  EXPECT_EQ(app.dialogs().shown().size(), 1u);
}

TEST_F(DelphiExtension, AGoodHandshakeRegistersSevenProvidersAndTheSynchronisation) {
  PipePeer peer(testing_peer::answer_null);
  PeerLauncher launcher(peer);
  {
    TDelphiExtension extension(languages, launcher, {"corvane", "lsp"});
    extension.Activate();
    EXPECT_TRUE(app.dialogs().shown().empty());
    for (size_t count : {languages.WorkspaceSymbols()->Count(), languages.DocumentSymbols()->Count(),
                         languages.Definitions()->Count(), languages.TypeDefinitions()->Count(),
                         languages.TypeHierarchies()->Count(), languages.Implementations()->Count(),
                         languages.ContainingDeclarations()->Count()})
      EXPECT_EQ(count, 1u);
    // Selection ranges are the eighth registry and stay empty, which leaves one provider in each
    // of the seven above.
    EXPECT_EQ(languages.SelectionRanges()->Count(), 0u);
    std::shared_ptr<IDefinitionProvider> definitions;
    EXPECT_TRUE(languages.Definitions()->TryGetProvider("Pascal", definitions));
    EXPECT_NE(dynamic_cast<TDefinitionProvider*>(definitions.get()), nullptr);
    EXPECT_NE(extension.WorkspaceSync(), nullptr);
    EXPECT_EQ(ide.ide_notifier_count(), 1u);

    TLanguageConfiguration configuration;
    ASSERT_TRUE(languages.Configurations()->TryGetConfiguration("pascal", configuration));
    ASSERT_EQ(configuration.Brackets->size(), 5u);
    // A quote opens and closes with the same character, so both halves of the pair are equal.
    EXPECT_EQ((*configuration.Brackets)[3], TCharacterPair::Create(u'\'', u'\''));
    EXPECT_EQ(configuration.IndentKeywords->size(), 16u);
    EXPECT_EQ(configuration.IndentKeywords->count("Uses"), 1u);
    EXPECT_EQ(configuration.IndentKeywords->count("begin"), 0u);
  }
  EXPECT_EQ(peer.methods(), (std::vector<std::string>{"initialize", "initialized", "shutdown", "exit"}));
  // Frame 0 is the "initialize" request, as the method list above establishes. Its name, version
  // and architecture follow from the fixture's build profile.
  json init = peer.frames()[0]["params"];
  EXPECT_EQ(init["clientInfo"]["name"], "Delphi 13 (x64)");
  EXPECT_EQ(init["capabilities"]["general"]["positionEncodings"], json::array({"utf-8"}));
  EXPECT_EQ(init["initializationOptions"]["toolchain"]["version"], "13");
  EXPECT_EQ(init["initializationOptions"]["toolchain"]["arch"], "x64");
  EXPECT_EQ(provider_count(languages), 0u);
  EXPECT_EQ(ide.ide_notifier_count(), 0u);
  TLanguageConfiguration configuration;
  EXPECT_FALSE(languages.Configurations()->TryGetConfiguration("pascal", configuration));
}

}  // namespace
}  // namespace corvane
