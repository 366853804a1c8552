/*
 * Sends textDocument/implementation requests through the router to a server holding a scratch
 * project of two small Pascal units, and compares the links that come back with expected ones. The
 * fixture registers the handlers, and its ask method builds a request, dispatches it and checks
 * the state left behind. Expected lines and columns are counted by hand from the unit texts, so an
 * edit to those texts shifts the numbers in the cases.
 */
#include <gtest/gtest.h>

#include "db/database.h"
#include "project_fixture.h"
#include "server/main_loop.h"
#include "server/position_requests.h"

namespace server {
namespace {

using testing::ScratchProject;

// Line numbers below are zero-based.
const std::vector<std::pair<std::string, std::string>> kImplementationUnits = {
    {"Base.pas",
     "unit Base;\n"                    // 0
     "interface\n"                     // 1
     "type\n"                          // 2
     "  TA = class\n"                  // 3
     "    procedure Foo; virtual;\n"   // 4
     "  end;\n"                        // 5
     "implementation\n"                // 6
     "procedure TA.Foo; begin end;\n"  // 7
     "end.\n"},
    {"Derived.pas",
     "unit Derived;\n"                 // 0
     "interface\n"                     // 1
     "uses Base;\n"                    // 2
     "type\n"                          // 3
     "  TB = class(TA)\n"              // 4
     "    procedure Foo; override;\n"  // 5
     "  end;\n"                        // 6
     "implementation\n"                // 7
     "procedure TB.Foo; begin end;\n"  // 8
     "end.\n"},
};

struct Implementations {
  ScratchProject p{"server_implementation_request", kImplementationUnits};
  Router<Server> router;
  int64_t next_id = 1;

  Implementations() {
    register_handlers(router, Json::object({{"implementationProvider", true}}));
    p.server.position_encoding = PositionEncoding::Utf8;
  }
  // Relies on the handler answering at once: a request put off for later gives an empty optional,
  // and value() throws on that.
  Response ask(const std::string& uri, uint32_t line, uint32_t character) {
    Json params = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
    Response r = routing::dispatch_request(router, p.server,
                                           Request{RequestId{next_id++}, "textDocument/implementation", params}).value();
    // This runs after a failing request too, so a cursor left set on an error path shows up here.
    EXPECT_FALSE(p.server.database->kibitz()) << "the cursor is cleared";
    return r;
  }
  std::string uri(const char* file) { return p.uri(file).href(); }
};

// A link whose ranges cover one line: the whole span and the name.
Json link(const std::string& uri, uint32_t line, std::array<uint32_t, 2> range, std::array<uint32_t, 2> name) {
  auto r = [&](std::array<uint32_t, 2> v) {
    return Json{{"start", {{"line", line}, {"character", v[0]}}}, {"end", {{"line", line}, {"character", v[1]}}}};
  };
  return Json{{"targetUri", uri}, {"targetRange", r(range)}, {"targetSelectionRange", r(name)}};
}

// In the first case column 15 falls inside Foo, which starts at 14 after four spaces and
// "procedure ". The implementation "procedure TA.Foo; begin end;" is 28 characters long with Foo
// at 13 up to but excluding 16, hence {0, 28} and {13, 16}.
TEST(ImplementationRequest, AVirtualMethodGivesItselfAndItsOverrides) {
  Implementations t;
  const std::string base = t.uri("Base.pas"), derived = t.uri("Derived.pas");
  struct Case {
    const char* what;
    std::string uri;
    uint32_t line, character;
    Json expected;
  };
  const Case cases[] = {
      {"the virtual method, at its implementations", base, 4, 15,
       Json::array({link(base, 7, {0, 28}, {13, 16}), link(derived, 8, {0, 28}, {13, 16})})},
      {"an override: only itself", derived, 5, 15, Json::array({link(derived, 8, {0, 28}, {13, 16})})},
      {"whitespace: nothing", base, 2, 4, Json::array()},
      {"a line past the end: nothing", base, 100000, 0, Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = t.ask(c.uri, c.line, c.character);
    ASSERT_FALSE(r.error) << r.error->message;
    // Arrays compare by order as well, so the base method must come before its override.
    EXPECT_EQ(*r.result, c.expected);
  }
}

TEST(ImplementationRequest, NoProjectFails) {
  Implementations t;
  // The same position gives two links in the test above, so the error here stems from the replaced
  // project group.
  t.p.server.database->set_ProjectGroup(db::ProjectGroupData{});
  Response r = t.ask(t.uri("Base.pas"), 4, 15);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->message, "No active project.");
}

}  // namespace
}  // namespace server
