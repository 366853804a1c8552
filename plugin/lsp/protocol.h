/*
 * Builds the protocol's data from small value records: positions form ranges, ranges with a URI
 * form locations, and symbols, hierarchy items and projects are composed from those. Each record
 * that travels names its members in HALVIK_JSON_RECORD, so nested records are converted by their
 * own lists. The shift between 1-based and 0-based lines therefore sits in TPosition alone and
 * reaches every range through it. The records own their strings and vectors and can be copied
 * freely. The few members with a body elsewhere are defined in lsp/protocols.cpp.
 */
#pragma once
// The Language Server Protocol records the plug-in sends and receives.
// Lines are 1-based here and 0-based on the wire; characters are 0-based
// UTF-8 byte columns.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json_serialization.h"

namespace halvik::lsp {

using TDocumentUri = std::string;
using TMarkupKind = std::string;
using TPositionEncodingKind = std::string;

struct TPosition {
  int32_t Line = 0;
  int32_t Character = 0;
  static TPosition Create(int32_t line, int32_t character) { return {line, character}; }
  friend bool operator==(const TPosition&, const TPosition&) = default;
  // Just the line goes through the converter. Position (3, 2) is written as
  // {"line":2,"character":2}, and reading that gives (3, 2) again.
  HALVIK_JSON_RECORD(TPosition, JsonField<TOneBasedConverter>("fLine", &Self::Line, "line"),
                     JsonField("fCharIndex", &Self::Character, "character"))
};

// End is exclusive, as in the protocol: a range from (5, 0) to (5, 3) covers the bytes in columns
// 0, 1 and 2.
struct TRange {
  TPosition Start;
  TPosition End;
  static TRange Create(int32_t startLine, int32_t startChar, int32_t endLine, int32_t endChar) {
    return {{startLine, startChar}, {endLine, endChar}};
  }
  // An empty range: start and end coincide, which marks a caret place rather than a stretch of
  // text.
  static TRange Create(TPosition position) { return {position, position}; }
  friend bool operator==(const TRange&, const TRange&) = default;
  HALVIK_JSON_RECORD(TRange, JsonField("fStartPos", &Self::Start, "start"), JsonField("fEndPos", &Self::End, "end"))
};

struct TLocation {
  TDocumentUri Uri;
  TRange Range;
  static TLocation Create(TDocumentUri uri, TRange range) { return {std::move(uri), range}; }
  static TLocation Create(TDocumentUri uri, TPosition position) { return {std::move(uri), TRange::Create(position)}; }
  static TLocation Create(TDocumentUri uri, int32_t line, int32_t character) {
    return Create(std::move(uri), TPosition{line, character});
  }
  // URIs compare as file names do: ignoring case.
  friend bool operator==(const TLocation& a, const TLocation& b);
  std::string GetFileName() const;
  // The first argument has an f prefix, so the plain protocol name has to be given as the third.
  HALVIK_JSON_RECORD(TLocation, JsonField("fUri", &Self::Uri, "uri"), JsonField("fRange", &Self::Range, "range"))
};

// A jump target with two ranges. In the protocol TargetRange spans the whole declaration and
// TargetSelectionRange lies inside it, usually on the name.
struct TLocationLink {
  std::optional<TRange> OriginSelectionRange;
  TDocumentUri TargetUri;
  TRange TargetRange;
  TRange TargetSelectionRange;
  TLocation GetTargetLocation() const { return {TargetUri, TargetSelectionRange}; }
  HALVIK_JSON_RECORD(TLocationLink, JsonField("OriginSelectionRange", &Self::OriginSelectionRange),
                     JsonField("TargetUri", &Self::TargetUri), JsonField("TargetRange", &Self::TargetRange),
                     JsonField("TargetSelectionRange", &Self::TargetSelectionRange))
};

struct TTextDocumentIdentifier {
  TDocumentUri Uri;
  static TTextDocumentIdentifier Create(TDocumentUri uri) { return {std::move(uri)}; }
  HALVIK_JSON_RECORD(TTextDocumentIdentifier, JsonField("fUri", &Self::Uri, "uri"))
};

// The protocol expects Version to grow with each change of a document, undo included. Create
// always sets it; a record built by hand may leave it empty.
struct TVersionedTextDocumentIdentifier {
  TDocumentUri Uri;
  std::optional<int64_t> Version;
  static TVersionedTextDocumentIdentifier Create(TDocumentUri uri, int64_t version) { return {std::move(uri), version}; }
  HALVIK_JSON_RECORD(TVersionedTextDocumentIdentifier, JsonField("fUri", &Self::Uri, "uri"),
                     JsonField("fVersion", &Self::Version, "version"))
};

// Carries the full text of the document, which the server uses in place of the file on disk from
// the moment it is opened.
struct TTextDocumentItem {
  TDocumentUri Uri;
  std::string LanguageId;
  int64_t Version = 0;
  std::string Text;
  HALVIK_JSON_RECORD(TTextDocumentItem, JsonField("Uri", &Self::Uri), JsonField("LanguageId", &Self::LanguageId),
                     JsonField("Version", &Self::Version), JsonField("Text", &Self::Text))
};

// With a Range, Text replaces that stretch of the document. Without one, the protocol takes Text
// as the entire new content, so an event that forgets its Range replaces the whole document with a
// fragment.
struct TTextDocumentContentChangeEvent {
  std::optional<TRange> Range;
  std::optional<int32_t> RangeLength;
  std::string Text;
  HALVIK_JSON_RECORD(TTextDocumentContentChangeEvent, JsonField("Range", &Self::Range),
                     JsonField("RangeLength", &Self::RangeLength), JsonField("Text", &Self::Text))
};

// Registry keys, never sent.
struct TDocumentFilter {
  std::string Language;
  std::string Scheme;
  std::string Pattern;
};

// Kind is a string, not an enum, so a kind unknown to the plug-in survives reading. The protocol
// defines "plaintext" and "markdown".
struct TMarkupContent {
  TMarkupKind Kind;
  std::string Value;
  HALVIK_JSON_RECORD(TMarkupContent, JsonField("Kind", &Self::Kind), JsonField("Value", &Self::Value))
};

struct THover {
  // Singular here but "contents" on the wire, hence the explicit name.
  TMarkupContent Content;
  std::optional<TRange> Range;
  HALVIK_JSON_RECORD(THover, JsonField("Content", &Self::Content, "contents"), JsonField("Range", &Self::Range))
};

// The order matters: skUnknown takes 0, so skFile is 1, skClass 5 and skTypeParameter 26, the
// protocol's own numbers. Inserting a value anywhere but at the end would shift those after it.
enum class TSymbolKind : uint8_t {
  skUnknown, skFile, skModule, skNamespace, skPackage, skClass, skMethod, skProperty, skField, skConstructor,
  skEnum, skInterface, skFunction, skVariable, skConstant, skString, skNumber, skBoolean, skArray, skObject,
  skKey, skNull, skEnumMember, skStruct, skEvent, skOperator, skTypeParameter
};

// Not a protocol type. The value 0 is svStrictPrivate, a real visibility, which is why TSymbolInfo
// holds it in an optional: an absent visibility must not read as strict private.
enum class TSymbolVisibility : uint8_t {
  svStrictPrivate, svPrivate, svStrictProtected, svProtected, svPublic, svPublished, svAutomated
};

// The values 0, 1 and 2 match the protocol's numbers, so the order is fixed.
enum class TTextDocumentSyncKind : uint8_t { None, Full, Incremental };

struct TSymbolLocation {
  TDocumentUri Uri;
  TRange Range;
  // Create always fills this, but a location read from the server may lack it, so readers need a
  // fallback such as Range.
  std::optional<TRange> SelectionRange;
  static TSymbolLocation Create(TDocumentUri uri, TRange range, TRange selectionRange) {
    return {std::move(uri), range, selectionRange};
  }
  std::string GetFileName() const;
  HALVIK_JSON_RECORD(TSymbolLocation, JsonField("Uri", &Self::Uri), JsonField("Range", &Self::Range),
                     JsonField("SelectionRange", &Self::SelectionRange))
};

// A flat record: it names its parent in ContainerName rather than nesting under it. TSymbolNode
// adds the nesting where a tree is needed.
struct TSymbolInfo {
  std::string Name;
  std::string Detail;
  TSymbolKind Kind = TSymbolKind::skUnknown;
  std::optional<TSymbolVisibility> Visibility;
  std::vector<uint8_t> Tags;
  TSymbolLocation Location;
  std::optional<TMarkupContent> Documentation;
  std::string ContainerName;
  HALVIK_JSON_RECORD(TSymbolInfo, JsonField("Name", &Self::Name), JsonField("Detail", &Self::Detail),
                     JsonField("Kind", &Self::Kind), JsonField("Visibility", &Self::Visibility),
                     JsonField("Tags", &Self::Tags), JsonField("Location", &Self::Location),
                     JsonField("Documentation", &Self::Documentation),
                     JsonField("ContainerName", &Self::ContainerName))
};

// A tree in which each node has a Uri of its own, so a child may lie in another document than its
// parent. Take the Uri from the node at hand, not from the root.
struct TMergedDocumentSymbol {
  std::string Name;
  std::string Detail;
  TSymbolKind Kind = TSymbolKind::skUnknown;
  std::vector<uint8_t> Tags;
  TDocumentUri Uri;
  TRange Range;
  TRange SelectionRange;
  std::vector<TMergedDocumentSymbol> Children;
  HALVIK_JSON_RECORD(TMergedDocumentSymbol, JsonField("Name", &Self::Name), JsonField("Detail", &Self::Detail),
                     JsonField("Kind", &Self::Kind), JsonField("Tags", &Self::Tags), JsonField("Uri", &Self::Uri),
                     JsonField("Range", &Self::Range), JsonField("SelectionRange", &Self::SelectionRange),
                     JsonField("Children", &Self::Children))
};

// The vector of the still incomplete type is legal since C++17. A leaf has an empty ChildNodes.
struct TSymbolNode {
  TSymbolInfo Symbol;
  std::vector<TSymbolNode> ChildNodes;
  HALVIK_JSON_RECORD(TSymbolNode, JsonField("Symbol", &Self::Symbol), JsonField("ChildNodes", &Self::ChildNodes))
};

struct TTypeHierarchyItem {
  std::string Name;
  TSymbolKind Kind = TSymbolKind::skUnknown;
  // Keeps a missing list apart from an empty one, a difference that matters as the item is sent
  // back to the server.
  std::optional<std::vector<uint8_t>> Tags;
  std::string Detail;
  TDocumentUri Uri;
  TRange Range;
  TRange SelectionRange;
  std::string Data;  // passed back unchanged
  HALVIK_JSON_RECORD(TTypeHierarchyItem, JsonField("Name", &Self::Name), JsonField("Kind", &Self::Kind),
                     JsonField("Tags", &Self::Tags), JsonField("Detail", &Self::Detail), JsonField("Uri", &Self::Uri),
                     JsonField("Range", &Self::Range), JsonField("SelectionRange", &Self::SelectionRange),
                     JsonField("Data", &Self::Data))
};

struct TProjectGroupIdentifier {
  TDocumentUri Uri;
  HALVIK_JSON_RECORD(TProjectGroupIdentifier, JsonField("Uri", &Self::Uri))
};

struct TProjectIdentifier {
  TDocumentUri Uri;
  HALVIK_JSON_RECORD(TProjectIdentifier, JsonField("Uri", &Self::Uri))
};

struct TBuildConfigurationInfo {
  std::string Name;
  std::string Platform;
  std::vector<TStringPair> Properties;
  HALVIK_JSON_RECORD(TBuildConfigurationInfo, JsonField("Name", &Self::Name), JsonField("Platform", &Self::Platform),
                     JsonField<TMapConverter>("Properties", &Self::Properties))
};

// Describes one project in full. The configurations and platforms are lists of names, and
// CurrentConfig and CurrentPlatform hold single names; the record does not check one against the
// other, so the code that fills it keeps them consistent.
struct TProjectInfo {
  std::string Name;
  TDocumentUri Uri;
  std::string Personality;
  std::string ProjectGuid;
  std::string ProjectType;
  std::string ApplicationType;
  std::string FrameworkType;
  TDocumentUri MainSource;
  // The main source's text along with its URI, for when MainSource alone is not enough; empty
  // otherwise.
  std::optional<TTextDocumentItem> MainSourceDocument;
  std::vector<std::string> Configurations;
  std::vector<std::string> Platforms;
  std::string CurrentConfig;
  std::string CurrentPlatform;
  std::optional<TBuildConfigurationInfo> ActiveConfiguration;
  HALVIK_JSON_RECORD(TProjectInfo, JsonField("Name", &Self::Name), JsonField("Uri", &Self::Uri),
                     JsonField("Personality", &Self::Personality), JsonField("ProjectGuid", &Self::ProjectGuid),
                     JsonField("ProjectType", &Self::ProjectType),
                     JsonField("ApplicationType", &Self::ApplicationType),
                     JsonField("FrameworkType", &Self::FrameworkType), JsonField("MainSource", &Self::MainSource),
                     JsonField("MainSourceDocument", &Self::MainSourceDocument),
                     JsonField("Configurations", &Self::Configurations), JsonField("Platforms", &Self::Platforms),
                     JsonField("CurrentConfig", &Self::CurrentConfig),
                     JsonField("CurrentPlatform", &Self::CurrentPlatform),
                     JsonField("ActiveConfiguration", &Self::ActiveConfiguration))
};

// One row of the dependency graph: a project A that depends on B and C has one entry with Project
// A and Dependencies B, C.
struct TProjectDependencyList {
  TProjectIdentifier Project;
  std::vector<TProjectIdentifier> Dependencies;
  HALVIK_JSON_RECORD(TProjectDependencyList, JsonField("Project", &Self::Project),
                     JsonField("Dependencies", &Self::Dependencies))
};

// Projects holds the descriptions, while Dependencies refers to projects by Uri, so the URIs in
// both must be written alike to be matched.
struct TProjectGroupInfo {
  std::string Name;
  TDocumentUri Uri;
  std::vector<TProjectInfo> Projects;
  std::vector<TProjectDependencyList> Dependencies;
  HALVIK_JSON_RECORD(TProjectGroupInfo, JsonField("Name", &Self::Name), JsonField("Uri", &Self::Uri),
                     JsonField("Projects", &Self::Projects), JsonField("Dependencies", &Self::Dependencies))
};

}  // namespace halvik::lsp
