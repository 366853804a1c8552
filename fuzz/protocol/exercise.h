// One input through every protocol record reader and the URL parser, with
// the properties that must hold for any input: a failed read gives a text,
// a record read and written again reads back to the same text, and a
// serialised URL parses to itself. Shared by the fuzz target and the random
// input test of src/server.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "server/protocol_lsp.h"
#include "server/protocol_toolchain.h"
#include "server/protocol_update.h"
#include "server/protocol_workspace.h"
#include "server/uri_path.h"
#include "server/url.h"

namespace server::fuzzing {

struct Outcome {
  size_t decoded = 0;     // readers that accepted the value
  size_t violations = 0;  // broken properties; must stay 0
  std::string first_violation;
};

namespace detail {

inline void violation(Outcome& o, std::string what) {
  if (o.violations++ == 0) o.first_violation = std::move(what);
}

template <class T, bool kWritable>
void read_one(const Json& v, Outcome& o, const char* name) {
  auto r = json::decode<T>(v);
  if (!r) {
    if (r.error().message.empty()) violation(o, std::string(name) + ": failure without a text");
    return;
  }
  ++o.decoded;
  if constexpr (kWritable) {
    auto once = json::encode(r.value());
    if (!once) return;  // paths that are not UTF-8 cannot be written; reading never checks that
    auto again = json::decode<T>(once.value());
    if (!again) return violation(o, std::string(name) + ": written record does not read back: " +
                                        again.error().message);
    auto twice = json::encode(again.value());
    if (!twice || twice.value().dump() != once.value().dump())
      violation(o, std::string(name) + ": round trip changed " + once.value().dump());
  }
}

}  // namespace detail

inline void exercise_url(std::string_view text, Outcome& o) {
  auto parsed = Url::parse(text);
  if (auto* e = std::get_if<UrlError>(&parsed)) {
    if (url_error_text(*e).empty()) detail::violation(o, "URL failure without a text");
    return;
  }
  const Url& url = std::get<Url>(parsed);
  auto again = Url::parse(url.href());
  if (!std::holds_alternative<Url>(again) || std::get<Url>(again).href() != url.href())
    detail::violation(o, "URL does not reparse to itself: " + url.href());
  (void)windows_path_from_file_uri(url);
  if (auto p = posix_path_from_file_uri(url)) {
    if (auto back = file_uri_from_posix_path(*p); !back) detail::violation(o, "path of a file URL has no URL: " + *p);
  }
  (void)file_uri_from_windows_path(text);
  (void)file_uri_from_posix_path(text);
}

inline Outcome exercise(std::string_view text) {
  Outcome o;
  exercise_url(text, o);
  Json v = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return o;
  using detail::read_one;
  read_one<ProjectIdentifier, true>(v, o, "ProjectIdentifier");
  read_one<ProjectGroupIdentifier, false>(v, o, "ProjectGroupIdentifier");
  read_one<BuildConfiguration, true>(v, o, "BuildConfiguration");
  read_one<ProjectInfo, true>(v, o, "ProjectInfo");
  read_one<ProjectDependencyList, true>(v, o, "ProjectDependencyList");
  read_one<ProjectGroupInfo, false>(v, o, "ProjectGroupInfo");
  read_one<LoadWorkspaceParams, false>(v, o, "LoadWorkspaceParams");
  read_one<DidOpenProjectGroupParams, false>(v, o, "DidOpenProjectGroupParams");
  read_one<DidCloseProjectGroupParams, false>(v, o, "DidCloseProjectGroupParams");
  read_one<DidChangeProjectGroupParams, false>(v, o, "DidChangeProjectGroupParams");
  read_one<DidChangeActiveProjectParams, false>(v, o, "DidChangeActiveProjectParams");
  read_one<DidChangeProjectConfigurationParams, false>(v, o, "DidChangeProjectConfigurationParams");
  read_one<ToolchainOptions, false>(v, o, "ToolchainOptions");
  read_one<InitializationOptions, false>(v, o, "InitializationOptions");
  read_one<Toolchain, true>(v, o, "Toolchain");
  read_one<DidChangeToolchainParams, false>(v, o, "DidChangeToolchainParams");
  read_one<UpdateCheckRequestParams, true>(v, o, "UpdateCheckRequestParams");
  read_one<UpdateInfo, true>(v, o, "UpdateInfo");
  read_one<UpdateDownloadParams, false>(v, o, "UpdateDownloadParams");
  read_one<InitializeParams, false>(v, o, "InitializeParams");
  read_one<TextDocumentItem, true>(v, o, "TextDocumentItem");
  read_one<SetTraceParams, true>(v, o, "SetTraceParams");
  if (v.is_string()) exercise_url(v.get_ref<const std::string&>(), o);
  return o;
}

}  // namespace server::fuzzing
