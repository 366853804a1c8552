// Subtypes and implementations in a group of an application and a package:
// the same answers whichever file they are asked from and whichever project
// is active.
#include <filesystem>

#include <gtest/gtest.h>

#include "db/database.h"
#include "server/main_loop.h"
#include "server/server.h"
#include "server/uri_path.h"
#include "server/workspace.h"

namespace server {
namespace {

namespace fs = std::filesystem;

// tests/lsp/fixtures/relations: App (a program whose search path holds the
// package's folder and Syn, a library that no project names) and Pkg (a
// package of UBase with TBase and its method Run, and UDerived with TDerived,
// which overrides it). Lines and characters are zero-based.
struct Relations {
  fs::path root = fs::path(CORVANE_SOURCE_DIR) / "tests/lsp/fixtures/relations";
  Server server{config()};
  Router<Server> router;
  int64_t next_id = 1;

  Relations() {
    db::EnvOptionsData env = server.database->EnvOptions();
    env.env_vars.clear();
    server.database->set_EnvOptions(std::move(env));
    register_handlers(router, Json::object({{"implementationProvider", true}, {"definitionProvider", true}}));
    server.position_encoding = PositionEncoding::Utf8;
    RequestResult<LoadWorkspaceResponse> loaded =
        workspace::handle_load_workspace(server, LoadWorkspaceParams{std::vector<Url>{uri("Relations.groupproj")}});
    if (auto* f = std::get_if<Failure>(&loaded)) ADD_FAILURE() << f->text();
  }
  static ServerConfig config() {
    ServerConfig config;
    config.trace = std::make_shared<trace::TraceCell>();
    return config;
  }
  Url uri(const fs::path& relative) const { return *file_uri_from_path((root / relative).native()); }
  // The group's project of that name; none for "".
  types::Project project(std::string_view name) {
    for (types::Project p : server.database->ProjectGroup().projects)
      if (server.database->Project_data(p).name.view() == name) return p;
    if (!name.empty()) ADD_FAILURE() << "no project " << name;
    return types::Project{};
  }
  Json send(std::string_view method, Json params) {
    Response r =
        routing::dispatch_request(router, server, Request{RequestId{next_id++}, std::string(method), params}).value();
    EXPECT_FALSE(r.error) << method << ": " << r.error->message;
    return r.result.value_or(Json());
  }
  static Json at(const Url& uri, uint32_t line, uint32_t character) {
    return {{"textDocument", {{"uri", uri.href()}}}, {"position", {{"line", line}, {"character", character}}}};
  }
  // The names of the subtypes of the item prepared at the position.
  std::vector<std::string> subtypes(const Url& uri, uint32_t line, uint32_t character) {
    Json prepared = send("textDocument/prepareTypeHierarchy", at(uri, line, character));
    if (!prepared.is_array() || prepared.size() != 1) {
      ADD_FAILURE() << "prepared " << prepared.dump();
      return {};
    }
    std::vector<std::string> out;
    for (const Json& item : send("typeHierarchy/subtypes", Json{{"item", prepared[0]}}))
      out.push_back(item.at("name").get<std::string>());
    return out;
  }
  // Each implementation as "File.pas:line" of its name.
  std::vector<std::string> implementations(const Url& uri, uint32_t line, uint32_t character) {
    std::vector<std::string> out;
    for (const Json& link : send("textDocument/implementation", at(uri, line, character)))
      out.push_back(fs::path(link.at("targetUri").get<std::string>()).filename().string() + ":" +
                    std::to_string(link.at("targetSelectionRange").at("start").at("line").get<int>()));
    return out;
  }
};

TEST(RelationScope, SubtypesAndImplementationsFromEveryFileWithEveryProjectActive) {
  Relations t;
  const Url base = t.uri("Pkg/UBase.pas"), derived = t.uri("Pkg/UDerived.pas"), main = t.uri("App/Main.pas");
  struct Asked {
    const char* what;
    Url uri;
    uint32_t line, character;
  };
  // TBase where it is declared, named as an ancestor in the package, and used by the application.
  const Asked classes[] = {
      {"the package's declaration", base, 5, 3},
      {"the package's ancestor", derived, 8, 20},
      {"the application's variable type", main, 8, 9},
  };
  // TBase.Run declared in the package, and called in the application.
  const Asked methods[] = {
      {"the package's declaration", base, 6, 15},
      {"the application's call", main, 15, 8},
  };
  const std::vector<std::string> implementations{"UBase.pas:11", "UDerived.pas:14"};
  for (const char* active : {"", "App", "Pkg"}) {
    SCOPED_TRACE(std::string("active: ") + (*active ? active : "none"));
    t.server.active_project = t.project(active);
    for (const Asked& a : classes)
      EXPECT_EQ(t.subtypes(a.uri, a.line, a.character), std::vector<std::string>{"TDerived"}) << a.what;
    for (const Asked& a : methods)
      EXPECT_EQ(t.implementations(a.uri, a.line, a.character), implementations) << a.what;
  }
}

TEST(RelationScope, AClassOfALibraryReachedThroughADefinitionHasItsSubtypes) {
  Relations t;
  const Url main = t.uri("App/Main.pas");
  // A file of no project is analysed in the active project: without one it has no answers.
  for (const char* active : {"App", "Pkg"}) {
    SCOPED_TRACE(std::string("active: ") + active);
    t.server.active_project = t.project(active);
    // Definition on TSynEdit in the application leads into Syn/SynEdit.pas.
    Json links = t.send("textDocument/definition", Relations::at(main, 9, 12));
    ASSERT_EQ(links.size(), 1u) << links.dump();
    const std::string target = links[0].at("targetUri").get<std::string>();
    EXPECT_EQ(target, t.uri("Syn/SynEdit.pas").href());
    const Json& start = links[0].at("targetSelectionRange").at("start");
    const Url library = std::get<Url>(Url::parse(target));
    const uint32_t line = start.at("line").get<uint32_t>(), character = start.at("character").get<uint32_t>() + 1;
    EXPECT_EQ(t.subtypes(library, line, character), std::vector<std::string>{"TSynMemo"});
    // The supertypes of the library's TSynMemo, though the package that
    // prepared it may not find its unit again.
    Json prepared = t.send("textDocument/prepareTypeHierarchy", Relations::at(t.uri("Syn/SynMemo.pas"), 8, 3));
    ASSERT_EQ(prepared.size(), 1u);
    Json up = t.send("typeHierarchy/supertypes", Json{{"item", prepared[0]}});
    ASSERT_EQ(up.size(), 1u) << up.dump();
    EXPECT_EQ(up[0].at("name"), "TSynEdit");
    EXPECT_EQ(t.subtypes(main, 9, 12), std::vector<std::string>{"TSynMemo"}) << "from the application";
  }
}

}  // namespace
}  // namespace server
