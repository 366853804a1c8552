// The standard LSP records that the protocol extension builds on and that
// the initialize handshake reads, with their JSON member mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/json_record.h"
#include "server/url.h"

namespace server {



// Both numbers count from zero, as LSP defines them, so the default value is the very start of a
// document. They are unsigned, so a position before the start cannot be represented.
struct Position {
  uint32_t line = 0;
  uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

struct TextDocumentIdentifier {
  Url uri;
};

struct TextDocumentItem {
  Url uri;
  std::string language_id;
  // Any 64-bit integer: clients that send a timestamp must not fail in 2038.
  int64_t version = 0;
  std::string text;
};

// The numeric values stay internal; json_enum below gives the words that stand for them in JSON.
enum class MarkupKind : uint8_t { PlainText, Markdown };

struct MarkupContent {
  MarkupKind kind = MarkupKind::PlainText;
  std::string value;
  friend bool operator==(const MarkupContent&, const MarkupContent&) = default;
};

enum class TraceValue : uint8_t { Off, Messages, Verbose };

struct SetTraceParams {
  TraceValue value = TraceValue::Off;
};

// A work-done or partial-result token.
using ProgressToken = std::variant<int32_t, std::string>;

struct ClientInfo {
  std::string name;
  std::optional<std::string> version;
};

// The client capabilities as received: the server keeps the whole record and
// looks up the few members it acts on.
struct ClientCapabilities {
  // Starts as an empty object rather than null, so a record that was never read still writes out
  // as a JSON object.
  Json value = Json::object();
};

struct WorkspaceFolder {
  Url uri;
  std::string name;
};

// Every member but "capabilities" may be absent or null.
struct InitializeParams {
  // LSP sends null here when no parent process started the server, hence the optional.
  std::optional<int64_t> process_id;
  // LSP deprecates this in favour of rootUri, and rootUri in favour of workspaceFolders, so a
  // client may fill more than one of the three.
  std::optional<std::string> root_path;
  std::optional<Url> root_uri;
  // Kept undecoded, because LSP leaves the shape of this member to each server.
  std::optional<Json> initialization_options;
  ClientCapabilities capabilities;
  std::optional<TraceValue> trace;
  // An absent list and an empty one remain distinguishable: the first is nullopt, the second an
  // engaged optional with no elements.
  std::optional<std::vector<WorkspaceFolder>> workspace_folders;
  std::optional<ClientInfo> client_info;
  std::optional<std::string> locale;
  std::optional<ProgressToken> work_done_token;
};

// The parameter has no name and is never read; its pointer type alone selects the overload for a
// record. The other json_record and json_enum overloads follow the same pattern.
constexpr auto json_record(const Position*) {
  return json::record("struct Position", json::field("line", &Position::line),
                      json::field("character", &Position::character));
}
constexpr auto json_record(const Range*) {
  return json::record("struct Range", json::field("start", &Range::start), json::field("end", &Range::end));
}
constexpr auto json_record(const TextDocumentIdentifier*) {
  return json::record("struct TextDocumentIdentifier", json::field("uri", &TextDocumentIdentifier::uri));
}
constexpr auto json_record(const TextDocumentItem*) {
  return json::record("struct TextDocumentItem", json::field("uri", &TextDocumentItem::uri),
                      json::field("languageId", &TextDocumentItem::language_id),
                      json::field("version", &TextDocumentItem::version),
                      json::field("text", &TextDocumentItem::text));
}
// The 2 is the number of pairs in the list, so a new enumerator needs its own pair and a larger
// count.
constexpr auto json_enum(const MarkupKind*) {
  return json::EnumDesc<MarkupKind, 2>{{{{MarkupKind::PlainText, "plaintext"}, {MarkupKind::Markdown, "markdown"}}}};
}
constexpr auto json_record(const MarkupContent*) {
  return json::record("struct MarkupContent", json::field("kind", &MarkupContent::kind),
                      json::field("value", &MarkupContent::value));
}
constexpr auto json_enum(const TraceValue*) {
  return json::EnumDesc<TraceValue, 3>{
      {{{TraceValue::Off, "off"}, {TraceValue::Messages, "messages"}, {TraceValue::Verbose, "verbose"}}}};
}
constexpr auto json_record(const SetTraceParams*) {
  return json::record("struct SetTraceParams", json::field("value", &SetTraceParams::value));
}
constexpr auto json_record(const ClientInfo*) {
  return json::record("struct ClientInfo", json::field("name", &ClientInfo::name),
                      json::field("version", &ClientInfo::version));
}
constexpr auto json_record(const WorkspaceFolder*) {
  return json::record("struct WorkspaceFolder", json::field("uri", &WorkspaceFolder::uri),
                      json::field("name", &WorkspaceFolder::name));
}
// JSON names are camelCase while the members are snake_case, so each pair is spelled out; renaming
// a C++ member leaves the wire format alone, renaming a string changes it.
constexpr auto json_record(const InitializeParams*) {
  using P = InitializeParams;
  return json::record("struct InitializeParams", json::field("processId", &P::process_id),
                      json::field("rootPath", &P::root_path), json::field("rootUri", &P::root_uri),
                      json::field("initializationOptions", &P::initialization_options),
                      json::field("capabilities", &P::capabilities), json::field("trace", &P::trace),
                      json::field("workspaceFolders", &P::workspace_folders),
                      json::field("clientInfo", &P::client_info), json::field("locale", &P::locale),
                      json::field("workDoneToken", &P::work_done_token));
}

}  // namespace server

namespace server::json {

// Written by hand because the record has no fixed list of members to map: the received object
// itself is the value.
template <>
struct Codec<ClientCapabilities> {
  static std::string_view expecting() { return "struct ClientCapabilities"; }
  static bool read(const Json& v, ClientCapabilities& out, std::string& err) {
    // The comma expression stores the message and then yields false, so a non-object leaves `out`
    // untouched.
    if (!v.is_object()) return err = invalid_type(v, expecting()), false;
    // Takes over the whole object, including members that the server has no knowledge of, so that
    // write can return them unchanged.
    out.value = v;
    return true;
  }
  static bool write(const ClientCapabilities& v, Json& out, std::string&) {
    out = v.value;
    return true;
  }
};

// A token carries no tag, so its JSON type picks the alternative: 7 becomes an int32_t and "7" a
// string. Each is written back in the type it came in, which lets the client recognise its own
// token.
template <>
struct Codec<ProgressToken> {
  static std::string_view expecting() { return "an integer or a string"; }
  static bool read(const Json& v, ProgressToken& out, std::string& err) {
    if (v.is_string()) return out = v.get<std::string>(), true;
    // Rejects fractions such as 1.5 as well as null, booleans, arrays and objects, with a message
    // that names both accepted types.
    if (!v.is_number_integer()) return err = invalid_type(v, expecting()), false;
    int32_t n = 0;
    // Decodes into a local through the int32_t codec, so a number which that codec refuses leaves
    // the old token in `out`.
    if (!Codec<int32_t>::read(v, n, err)) return false;
    out = n;
    return true;
  }
  static bool write(const ProgressToken& v, Json& out, std::string&) {
    // The generic lambda assigns whichever alternative is held, so the integer and the string need
    // no separate branches.
    std::visit([&](const auto& x) { out = x; }, v);
    return true;
  }
};

}  // namespace server::json
