/*
 * Sends hover requests through the router as a client would and checks the encoded answers:
 * Markdown with links, null where nothing is declared, and an error for a URI without a path. A
 * scratch project of two units serves all tests, Client.pas using types from Shapes.pas. Expected
 * positions are tied to the exact lines of those texts, so an edit there shifts the numbers used
 * below.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "project_fixture.h"
#include "server/document_sync.h"
#include "server/main_loop.h"
#include "server/position_requests.h"
#include "utils/ascii.h"

namespace server {
namespace {

using testing::ScratchProject;

// Line numbers below are zero-based.
const std::vector<std::pair<std::string, std::string>> kHoverUnits = {
    {"Shapes.pas",
     "unit Shapes;\n"                                          // 0
     "interface\n"                                             // 1
     "type\n"                                                  // 2
     "  {ü} TFoo = record\n"                                   // 3: a two-byte letter before the name
     "  end;\n"                                                // 4
     "  /// <summary>Holds a <see cref=\"TFoo\"/>.</summary>\n"  // 5
     "  TBox = record\n"                                       // 6
     "  end;\n"                                                // 7
     "implementation\n"                                        // 8
     "end.\n"},
    {"Client.pas",
     "unit Client;\n"     // 0
     "interface\n"        // 1
     "uses Shapes;\n"     // 2
     "var\n"              // 3
     "  B: TBox;\n"       // 4
     "  { a comment }\n"  // 5
     "implementation\n"   // 6
     "end.\n"},
};

// A server on the scratch project with a router set up for hover. Each test builds its own, so
// open documents and the chosen encoding do not leak between tests.
struct Hovers {
  ScratchProject p{"server_hover_request", kHoverUnits};
  Router<Server> router;
  int64_t next_id = 1;

  Hovers() { register_handlers(router, Json::object({{"hoverProvider", true}})); }
  // Dispatches by method name instead of calling the handler, so the decoding of parameters and
  // the encoding of the answer are tested too.
  Response ask(const std::string& uri, uint32_t line, uint32_t character) {
    Json params = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
    Response r = routing::dispatch_request(router, p.server,
                                           Request{RequestId{next_id++}, "textDocument/hover", params}).value();
    // Runs after each request, including those that answer null or an error, so a cursor left set
    // on any of these paths is caught.
    EXPECT_FALSE(p.server.database->kibitz()) << "the cursor is cleared";
    return r;
  }
};

// The arguments of the hover's go-to-locations link, decoded.
Json link_arguments(const std::string& markdown) {
  // Without a link the function returns null, and undecodable text gives a discarded value;
  // neither is an array, so the caller's `is_array` check fails in both cases.
  const std::string command = "](command:corvane.goToLocations?";
  std::size_t at = markdown.find(command);
  if (at == std::string::npos) return nullptr;
  std::string json;
  // The link's target ends at the first space, so a space within the arguments has to arrive
  // percent-encoded.
  for (std::size_t i = at + command.size(); i < markdown.size() && markdown[i] != ' '; ++i) {
    if (markdown[i] == '%' && i + 2 < markdown.size()) {
      // Two hex digits make one byte: `%5B` gives 5 * 16 + 11 = 91, an opening bracket. The extra
      // step of two then skips the digits.
      json += char(utils::ascii::hex_value(markdown[i + 1]) * 16 + utils::ascii::hex_value(markdown[i + 2]));
      i += 2;
    } else {
      json += markdown[i];
    }
  }
  return Json::parse(json, nullptr, false);
}

// The hover is Markdown content without a range; its cross-reference link
// counts characters in the client's encoding.
TEST(HoverRequest, MarkdownWithLinksInTheClientsEncoding) {
  struct Case {
    PositionEncoding encoding;
    uint32_t name_character;  // of TFoo on line 3
  };
  for (const Case& c : {Case{PositionEncoding::Utf8, 7}, Case{PositionEncoding::Utf16, 6}}) {
    Hovers t;
    t.p.server.position_encoding = c.encoding;
    // Character 6 falls inside `TBox`. The line is plain ASCII, so the asked position is the same
    // in both encodings and only the link's target differs.
    Response r = t.ask(t.p.uri("Client.pas").href(), 4, 6);
    ASSERT_TRUE(r.result) << (r.error ? r.error->message : "");
    const Json& hover = *r.result;
    // One member means `contents` alone, so the optional range is absent.
    EXPECT_EQ(hover.size(), 1u) << hover.dump();
    EXPECT_EQ(hover["contents"]["kind"], "markdown");
    std::string value = hover["contents"]["value"];
    EXPECT_TRUE(value.starts_with("\n```pascal\ntype TBox = record\n```\n---\nHolds a [TFoo](")) << value;
    Json args = link_arguments(value);
    ASSERT_TRUE(args.is_array()) << value;
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0]["targetUri"], t.p.uri("Shapes.pas").href());
    EXPECT_EQ(args[0]["targetSelectionRange"]["start"], (Json{{"line", 3}, {"character", c.name_character}}));
  }
}

// After an edited document is closed, positions and answers both read the
// disk's text again: a hover at a disk position answers what the disk holds
// there, not what the closed buffer held.
TEST(HoverRequest, AClosedDocumentIsReadFromTheDisk) {
  Hovers t;
  t.p.server.position_encoding = PositionEncoding::Utf8;
  const Url client = t.p.uri("Client.pas");
  // Index 1 is Client.pas; reordering the units would break this.
  const std::string disk = kHoverUnits[1].second;
  auto hover_text = [&](uint32_t line, uint32_t character) -> std::string {
    Response r = t.ask(client.href(), line, character);
    // A failed request and a null answer both become "null" here, which is enough because neither
    // can start with the expected text.
    if (!r.result || r.result->is_null()) return "null";
    return (*r.result)["contents"]["value"];
  };
  // Used as a prefix only, so the documentation that follows the code block does not matter.
  const std::string box = "\n```pascal\ntype TBox = record\n```\n";
  auto hovers_box = [&](const std::string& text) { return text.starts_with(box); };
  // Warm: the disk text parsed and answered once.
  EXPECT_TRUE(hovers_box(hover_text(4, 6)));
  handle_did_open(t.p.server, DidOpenTextDocumentParams{{client, "pascal", 1, "\n\n\n" + disk}});
  EXPECT_TRUE(hovers_box(hover_text(7, 6))) << "the buffer's line of B: TBox";
  EXPECT_FALSE(hovers_box(hover_text(4, 6))) << "the buffer's line 4 is the uses clause";
  handle_did_close(t.p.server, DidCloseTextDocumentParams{{client}});
  struct Case {
    const char* what;
    uint32_t line, character;
    bool box;
  };
  // The first position comes back at the end to show that asking at the buffer's old position in
  // between leaves no stale answer.
  const Case cases[] = {
      {"TBox at its disk position", 4, 6, true},
      {"the buffer's position of TBox: the disk's last line", 7, 1, false},
      {"TBox again", 4, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hovers_box(hover_text(c.line, c.character)), c.box);
  }
}

// Tells "nothing here" from "cannot answer": the former is a present result holding JSON null with
// no error, even for a line far past the end.
TEST(HoverRequest, NullWhereNothingIsDeclared) {
  Hovers t;
  const std::string client = t.p.uri("Client.pas").href();
  struct Case {
    const char* what;
    uint32_t line, character;
  };
  const Case cases[] = {
      {"a keyword", 3, 1}, {"a comment", 5, 6}, {"whitespace", 4, 0}, {"a line past the end", 100000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = t.ask(client, c.line, c.character);
    EXPECT_FALSE(r.error);
    ASSERT_TRUE(r.result);
    EXPECT_TRUE(r.result->is_null()) << r.result->dump();
  }
  // A URI that gives no file path is an error and not a null hover, and the conversion's message
  // reaches the client unchanged.
  Response untitled = t.ask("untitled:Untitled-1", 0, 0);
  ASSERT_TRUE(untitled.error);
  EXPECT_EQ(untitled.error->code, kInternalError);
  EXPECT_EQ(untitled.error->message, "Failed to convert url to file path: `untitled:Untitled-1`");
}

}  // namespace
}  // namespace server
