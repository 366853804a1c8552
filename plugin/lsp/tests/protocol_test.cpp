/*
 * Pins the JSON text that the protocol structures are written to and read from. The tests send
 * values through wire(), a serialiser they share; where they compare whole strings, member order,
 * key spelling, nulls and escapes count as much as the values. Reading is tried with JSON that
 * lacks members or carries extra ones. The location test compares structures directly, without
 * JSON.
 */
#include "lsp/protocol.h"

#include <gtest/gtest.h>

#include "lsp/messages.h"

namespace halvik::lsp {
namespace {

// The connection's serialiser: first letters lowered.
TJsonSerializer& wire() {
  static TJsonSerializer serializer(1);
  return serializer;
}

TEST(Protocol, PositionLinesAreOneBasedInsideAndZeroBasedOnTheWire) {
  EXPECT_EQ(wire().Serialize(TPosition::Create(10, 4)), R"({"line":9,"character":4})");
  EXPECT_EQ(wire().Deserialize<TPosition>(TJsonValue::parse(R"({"line":0})")), TPosition::Create(1, 0));
  // A range made from one position is empty: its start and end are equal.
  EXPECT_EQ(wire().Serialize(TRange::Create(TPosition::Create(1, 2))),
            R"({"start":{"line":0,"character":2},"end":{"line":0,"character":2}})");
  auto range = wire().Deserialize<TRange>(
      TJsonValue::parse(R"({"start":{"line":4,"character":1},"end":{"line":6,"character":0}})"));
  EXPECT_EQ(range, TRange::Create(5, 1, 7, 0));
}

TEST(Protocol, AFullTextChangeHasNullRangeAndLength) {
  // Unset optionals must appear as null; leaving the two members out would fail the comparison.
  TTextDocumentContentChangeEvent change{std::nullopt, std::nullopt, "unit A;\r\n"};
  EXPECT_EQ(wire().Serialize(change), R"({"range":null,"rangeLength":null,"text":"unit A;\r\n"})");
  TDidChangeTextDocumentParams params{TVersionedTextDocumentIdentifier::Create("file:///C:/a.pas", 17), {change}};
  // The URI's slashes leave as \/, which a JSON reader takes as plain slashes.
  EXPECT_EQ(wire().Serialize(params),
            R"({"textDocument":{"uri":"file:\/\/\/C:\/a.pas","version":17},"contentChanges":[{"range":null,)"
            R"("rangeLength":null,"text":"unit A;\r\n"}]})");
}

TEST(Protocol, InitializeParamsBytes) {
  // The root path and URI are not set here, so they are expected as null.
  TInitializeParams params;
  params.ClientInfo = TClientInfo{"Delphi 13 (x64)", "37.0.1"};
  params.Capabilities.General.PositionEncodings = {"utf-8"};
  params.InitializationOptions.Toolchain = TToolchainOptions{"delphi", "37.0", "x64", "Software\\BDS\\37.0"};
  params.InitializationOptions.CompilerVersion = "37.0";
  params.InitializationOptions.BaseRegistryKey = "Software\\BDS\\37.0";
  // PATH stands before BDS to show that the variables keep their given order and are not sorted.
  params.InitializationOptions.EnvironmentVariables = {{"PATH", "C:\\bin"}, {"BDS", "C:\\BDS"}};
  // Some keys are not the lowered member name: CompilerVersion leaves as delphiVersion,
  // BaseRegistryKey as baseRegKey and EnvironmentVariables as envVars.
  EXPECT_EQ(wire().Serialize(params),
            R"j({"clientInfo":{"name":"Delphi 13 (x64)","version":"37.0.1"},"rootPath":null,"rootUri":null,)j"
            R"j("capabilities":{"general":{"positionEncodings":["utf-8"]}},)j"
            R"j("initializationOptions":{"toolchain":{"kind":"delphi","version":"37.0","arch":"x64",)j"
            R"j("regKey":"Software\\BDS\\37.0"},"delphiVersion":"37.0","baseRegKey":"Software\\BDS\\37.0",)j"
            R"j("envVars":{"PATH":"C:\\bin","BDS":"C:\\BDS"}}})j");
}

TEST(Protocol, SymbolsReadWhatIsThereAndIgnoreTheRest) {
  // The unknown member "extra" must be skipped with its nested array, and the members missing here
  // must stay unset.
  auto symbol = wire().Deserialize<TSymbolInfo>(TJsonValue::parse(
      R"({"name":"TFoo","kind":5,"tags":[1],"extra":{"deep":[1,2]},"location":{"uri":"file:///C:/a.pas",)"
      R"("range":{"start":{"line":2,"character":0},"end":{"line":2,"character":4}}},"containerName":"A"})"));
  EXPECT_EQ(symbol.Name, "TFoo");
  EXPECT_EQ(symbol.Kind, TSymbolKind::skClass);
  EXPECT_FALSE(symbol.Visibility);
  EXPECT_FALSE(symbol.Location.SelectionRange);
  EXPECT_EQ(symbol.Location.Range, TRange::Create(3, 0, 3, 4));
  EXPECT_EQ(symbol.Tags, std::vector<uint8_t>{1});
  EXPECT_EQ(symbol.ContainerName, "A");
  EXPECT_FALSE(symbol.Documentation);
  // A symbol with one member can be read too; no other member is required.
  EXPECT_EQ(wire().Deserialize<TSymbolInfo>(TJsonValue::parse(R"({"visibility":5})")).Visibility,
            TSymbolVisibility::svPublished);
}

TEST(Protocol, AHierarchyItemsDataGoesBackUnchanged) {
  // The data is a string that happens to hold JSON. It must return as that same string, not as a
  // parsed object.
  const std::string data = R"({"id":"x/y","n":[1,2]})";
  TJsonValue item = {{"name", "TBase"}, {"kind", 5}, {"uri", "file:///C:/a.pas"}, {"data", data}};
  auto read = wire().Deserialize<TTypeHierarchyItem>(item);
  EXPECT_FALSE(read.Tags);
  TJsonValue back = TJsonValue::parse(wire().Serialize(TTypeHierarchySupertypesParams{read}));
  EXPECT_EQ(back["item"]["data"], data);
  // Tags absent on reading are written back as null.
  EXPECT_TRUE(back["item"]["tags"].is_null());
}

TEST(Protocol, DidOpenEscapesTheText) {
  TDidOpenTextDocumentParams open{{"file:///C:/a.pas", "pascal", 3, "s := '/\"';"}};
  EXPECT_EQ(wire().Serialize(open),
            R"({"textDocument":{"uri":"file:\/\/\/C:\/a.pas","languageId":"pascal","version":3,)"
            R"("text":"s := '\/\"';"}})");
}

TEST(Protocol, LocationsCompareUrisIgnoringCase) {
  auto a = TLocation::Create("file:///C:/Dev/A.pas", 3, 1);
  // Letter case differs in the scheme, drive, folder and extension, yet the locations are equal;
  // the next check shows that a different character still separates them.
  EXPECT_TRUE(a == TLocation::Create("FILE:///c:/dev/a.PAS", TPosition::Create(3, 1)));
  EXPECT_FALSE(a == TLocation::Create("file:///C:/Dev/A.pas", 3, 2));
  TLocationLink link{std::nullopt, "file:///C:/b.pas", TRange::Create(1, 0, 9, 0), TRange::Create(2, 2, 2, 5)};
  EXPECT_TRUE(link.GetTargetLocation() == TLocation::Create("file:///C:/b.pas", TRange::Create(2, 2, 2, 5)));
}

TEST(Protocol, ProjectsWriteTheirPropertiesAsOneObject) {
  // The pairs become members of one object, and their keys are data: DCC_Define keeps its capital
  // although Name is lowered to name.
  TBuildConfigurationInfo config{"Debug", "Win64", {{"DCC_Define", "DEBUG"}, {"Out", "bin"}}};
  EXPECT_EQ(wire().Serialize(config),
            R"({"name":"Debug","platform":"Win64","properties":{"DCC_Define":"DEBUG","Out":"bin"}})");
}

}  // namespace
}  // namespace halvik::lsp
