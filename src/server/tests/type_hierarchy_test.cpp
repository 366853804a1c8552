/*
 * Sends type-hierarchy requests through a router to a server holding a two-unit scratch project,
 * and checks the JSON that comes back. A prepare request turns a cursor position into items, and
 * the data string of an item is what the supertypes and subtypes requests follow. Tests either
 * pass a prepared item on unchanged or build one with chosen data. Each test makes its own project
 * and router, so nothing carries over between them.
 */
#include "server/type_hierarchy.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "project_fixture.h"
#include "server/main_loop.h"
#include "utils/log.h"

namespace server {
namespace {

using testing::ScratchProject;

// Line numbers below are zero-based.
const std::vector<std::pair<std::string, std::string>> kHierarchyUnits = {
    {"Base.pas",
     "unit Base;\n"
     "interface\n"
     "type\n"
     "  IFirst = interface\n"
     "    procedure Bar;\n"
     "  end;\n"
     "  ISecond = interface\n"
     "    procedure Bar;\n"
     "  end;\n"
     "  TFoo = class\n"              // 9
     "    procedure Bar; virtual;\n"  // 10
     "  end;\n"
     "implementation\n"
     "procedure TFoo.Bar; begin end;\n"
     "end.\n"},
    {"Kinds.pas",
     "unit Kinds;\n"                            // 0
     "interface\n"                              // 1
     "uses Base;\n"                             // 2
     "type\n"                                   // 3
     "  TBaz = class(TFoo, ISecond, IFirst)\n"  // 4
     "    procedure Bar; override;\n"           // 5
     "  end;\n"                                 // 6
     "  TGamma = class(TBaz) end;\n"
     "  tbeta = class(TBaz) end;\n"
     "  TAlpha = class(TBaz) end;\n"
     "implementation\n"
     "procedure TBaz.Bar; begin end;\n"
     "end.\n"},
};

// Every event at ERROR and above.
class ErrorSink : public utils::log::Sink {
 public:
  // More severe levels have smaller values, so "at most Error" keeps errors and anything graver.
  bool enabled(utils::log::Level level, std::string_view) const override {
    return level <= utils::log::Level::Error;
  }
  void write(const utils::log::Event& e) override { lines.push_back(std::string(e.target) + " " + e.message); }
  std::vector<std::string> lines;
};

struct Hierarchy {
  ScratchProject p{"server_type_hierarchy", kHierarchyUnits};
  Router<Server> router;
  int64_t next_id = 1;

  // The handlers must be registered before the first send, which dispatches through this router.
  Hierarchy() { register_handlers(router, Json::object()); }
  Response send(std::string_view method, Json params) {
    return routing::dispatch_request(router, p.server, Request{RequestId{next_id++}, std::string(method), params}).value();
  }
  // Takes a zero-based position and also checks that the request leaves no kibitz state in the
  // database for the next one.
  Json prepare(const char* file, uint32_t line, uint32_t character) {
    Json params = {{"textDocument", {{"uri", p.uri(file).href()}}},
                   {"position", {{"line", line}, {"character", character}}}};
    Response r = send("textDocument/prepareTypeHierarchy", params);
    EXPECT_FALSE(p.server.database->kibitz()) << "the cursor is cleared";
    // The streamed text is evaluated only when the check fails, so error is dereferenced only when
    // it is set.
    EXPECT_FALSE(r.error) << r.error->message;
    // A missing result becomes JSON null, which differs from the empty array the handlers answer
    // with when they find nothing.
    return r.result.value_or(Json());
  }
  Json follow(std::string_view method, Json item) {
    Response r = send(method, Json{{"item", std::move(item)}});
    EXPECT_FALSE(r.error) << r.error->message;
    return r.result.value_or(Json());
  }
  // An item of Kinds.pas whose data is `data` (none when discarded).
  Json item_with(Json data) {
    Json range = {{"start", {{"line", 4}, {"character", 2}}}, {"end", {{"line", 4}, {"character", 6}}}};
    Json item = {{"name", "TBaz"}, {"kind", 5}, {"uri", p.uri("Kinds.pas").href()}, {"range", range},
                 {"selectionRange", range}};
    // A discarded value stands for "no data member at all", which is a different case from a null
    // one.
    if (!data.is_discarded()) item["data"] = std::move(data);
    return item;
  }
};

// Keeps the order of the answer, so comparing with a list checks the sorting too.
std::vector<std::string> names(const Json& items) {
  std::vector<std::string> out;
  for (const Json& item : items) out.push_back(item.at("name").get<std::string>());
  return out;
}

TEST(TypeHierarchyRequests, PrepareAnswersOneItemWhoseDataLeadsToItsSupertypes) {
  Hierarchy t;
  // Character 3 is inside TBaz, which starts at 2; the selection range below still covers the
  // whole name, 2 up to but not including 6.
  Json prepared = t.prepare("Kinds.pas", 4, 3);
  ASSERT_EQ(prepared.size(), 1u);
  const Json& item = prepared[0];
  EXPECT_EQ(item.at("name"), "TBaz");
  EXPECT_EQ(item.at("kind"), 5);
  EXPECT_EQ(item.at("uri"), t.p.uri("Kinds.pas").href());
  EXPECT_EQ(item.at("selectionRange"),
            Json({{"start", {{"line", 4}, {"character", 2}}}, {"end", {{"line", 4}, {"character", 6}}}}));
  EXPECT_EQ(item.at("data"), "App:Kinds|Kinds.TBaz");
  EXPECT_FALSE(item.contains("tags"));

  // Supertypes come in the order of the class heading: ISecond before IFirst, although Base.pas
  // declares IFirst first.
  Json up = t.follow("typeHierarchy/supertypes", item);
  EXPECT_EQ(names(up), (std::vector<std::string>{"TFoo", "ISecond", "IFirst"}));
  ASSERT_EQ(up.size(), 3u);
  EXPECT_EQ(up[0].at("uri"), t.p.uri("Base.pas").href());
  EXPECT_EQ(up[0].at("selectionRange").at("start"), Json({{"line", 9}, {"character", 2}}));
  EXPECT_TRUE(up[0].at("data").is_string());
  EXPECT_EQ(names(t.follow("typeHierarchy/supertypes", up[0])), std::vector<std::string>{})
      << "a root class has no supertypes";
}

TEST(TypeHierarchyRequests, AnOverrideLeadsToTheOverriddenMethodFirst) {
  Hierarchy t;
  // Four spaces, "procedure" and one more space put Bar at characters 14 to 16, so 15 falls inside
  // the method name.
  Json prepared = t.prepare("Kinds.pas", 5, 15);
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(prepared[0].at("kind"), 6);
  EXPECT_EQ(names(t.follow("typeHierarchy/supertypes", prepared[0])),
            (std::vector<std::string>{"TFoo.Bar", "ISecond.Bar", "IFirst.Bar"}));
}

TEST(TypeHierarchyRequests, SubtypesAreTheDirectDescendantsByName) {
  Hierarchy t;
  // The same keys must give the same answers with and without an active project.
  for (bool active : {false, true}) {
    SCOPED_TRACE(active ? "in the active project's package" : "in the unit's own package");
    t.p.server.active_project = active ? t.p.project : types::Project{};
    // The expected order ignores case: declaration order would start with TGamma, and a plain byte
    // comparison would put tbeta last.
    EXPECT_EQ(names(t.follow("typeHierarchy/subtypes", t.item_with(Json("App:Kinds|Kinds.TBaz")))),
              (std::vector<std::string>{"TAlpha", "tbeta", "TGamma"}));
    // The item's name and range still say TBaz; the answer follows the data alone.
    EXPECT_EQ(names(t.follow("typeHierarchy/subtypes", t.item_with(Json("App:Base|Base.TFoo.Bar")))),
              std::vector<std::string>{"TBaz.Bar"});
  }
  // Data that is no string, or a key without separators, gives an empty array and not an error.
  // The whole value is compared because names() would turn a null result into an empty list as
  // well.
  EXPECT_EQ(t.follow("typeHierarchy/subtypes", t.item_with(Json(5))), Json::array());
  EXPECT_EQ(t.follow("typeHierarchy/subtypes", t.item_with(Json("Kinds.TBaz"))), Json::array());
}

TEST(TypeHierarchyRequests, NothingAtThePositionOrBehindTheData) {
  Hierarchy t;
  EXPECT_EQ(t.prepare("Kinds.pas", 4, 0), Json::array()) << "whitespace";
  EXPECT_EQ(t.prepare("Kinds.pas", 100000, 0), Json::array()) << "a line past the end";

  ErrorSink sink;
  // Trace lets every event reach the sink, whose own filter then keeps the errors.
  utils::log::set_sink(&sink, utils::log::Level::Trace);
  struct Case {
    const char* what;
    Json data;
    bool logged;
  };
  // Only a string that cannot be decoded, or whose package is unknown, is logged. Absent or
  // non-string data and a well-formed key that finds nothing stay silent, yet all five answer with
  // an empty array.
  const Case cases[] = {
      {"a number", Json(5), false},
      {"no data", Json(Json::value_t::discarded), false},
      {"no separators", Json("Kinds.TBaz"), true},
      {"a package no project names", Json("Nobody:Kinds|Kinds.TBaz"), true},
      {"a key that names nothing", Json("App:Kinds|Kinds.TNothing"), false},
  };
  for (const Case& c : cases) {
    sink.lines.clear();
    EXPECT_EQ(t.follow("typeHierarchy/supertypes", t.item_with(c.data)), Json::array()) << c.what;
    std::vector<std::string> expected;
    // Reading the data as a string would throw for a number, so a case marked as logged must hold
    // a string.
    if (c.logged)
      expected.push_back(std::string(kTypeHierarchyTarget) + " Failed to decode symbol key: '" +
                         c.data.get<std::string>() + "'");
    EXPECT_EQ(sink.lines, expected) << c.what;
  }
  // The sink is a local variable, so it has to be detached before the test returns.
  utils::log::set_sink(nullptr, utils::log::Level::Error);
}

TEST(TypeHierarchyRequests, PrepareWithoutAProjectFails) {
  Hierarchy t;
  t.p.server.database->set_ProjectGroup(db::ProjectGroupData{});
  Json params = {{"textDocument", {{"uri", t.p.uri("Kinds.pas").href()}}},
                 {"position", {{"line", 4}, {"character", 3}}}};
  // Uses send directly because prepare() expects no error. The position is the one that finds TBaz
  // in the first test, so the emptied project group is what makes it fail.
  Response r = t.send("textDocument/prepareTypeHierarchy", params);
  ASSERT_TRUE(r.error);
  // -32603 is the JSON-RPC code for an internal error.
  EXPECT_EQ(r.error->code, -32603);
  EXPECT_EQ(r.error->message, "No active project.");
}

}  // namespace
}  // namespace server
