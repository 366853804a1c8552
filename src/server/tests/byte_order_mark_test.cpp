#include <functional>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "project_fixture.h"
#include "server/document_sync.h"
#include "server/position_requests.h"
#include "server/symbols.h"

namespace server {
namespace {

using testing::ScratchProject;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Line 0 declares a type after a two-byte letter, so that both encodings count differently on it.
const std::string kMarkedFirstLine = "unit Shapes; interface type {\xC3\xBC} TFoo = class end;";
const std::string kMarkedRest = "\n  TBar = record end;\nimplementation\nend.\n";
const std::string kMarkedUser = "unit Client;\ninterface\nuses Shapes;\nvar\n  B: TFoo;\nimplementation\nend.\n";

// How the client's text with a leading mark reaches the server.
enum class Arrival { Open, WholeChange, EditOnLineZero, MarkTypedIn };

struct MarkCase {
  const char* what;
  Arrival arrival;
};

// The protocol columns of line 0 that the client counts for the bytes of
// the unmarked line before `byte`, and the mark's own width.
uint32_t client_column(std::size_t byte, PositionEncoding encoding, bool marked) {
  const std::size_t letter = kMarkedFirstLine.find("\xC3\xBC");
  uint32_t column = uint32_t(encoding == PositionEncoding::Utf16 && byte > letter ? byte - 1 : byte);
  if (marked) column += encoding == PositionEncoding::Utf8 ? 3 : 1;
  return column;
}

// Every position on line 0 moved right by `by` characters.
void shift_line_zero(Json& json, uint32_t by) {
  if (json.is_object() && json.contains("line") && json.contains("character") && json["line"] == 0) {
    json["character"] = json["character"].get<uint32_t>() + by;
    return;
  }
  if (json.is_structured())
    for (Json& child : json) shift_line_zero(child, by);
}

template <class T>
Json answer(const RequestResult<T>& result) {
  if (const auto* failure = std::get_if<Failure>(&result)) return {{"failure", failure->text()}};
  auto encoded = json::encode(std::get<T>(result));
  return encoded ? *encoded : Json("not encoded");
}

struct MarkedDocuments {
  ScratchProject p{"server_byte_order_mark", {{"Shapes.pas", kMarkedFirstLine + kMarkedRest}, {"Client.pas", kMarkedUser}}};
  Url shapes = p.uri("Shapes.pas");
  Url client = p.uri("Client.pas");

  explicit MarkedDocuments(PositionEncoding encoding) { p.server.position_encoding = encoding; }

  void open(std::string text) { handle_did_open(p.server, DidOpenTextDocumentParams{{shapes, "pascal", 1, std::move(text)}}); }
  void change(std::optional<Range> range, std::string text) {
    DidChangeTextDocumentParams params{{shapes, 2}, {}};
    params.content_changes.push_back(TextDocumentContentChangeEvent{range, std::nullopt, std::move(text)});
    handle_did_change(p.server, std::move(params));
  }
  // Brings the client's marked text in as `arrival` says.
  void arrive(Arrival arrival, PositionEncoding encoding) {
    const std::string plain = kMarkedFirstLine + kMarkedRest;
    const std::string marked = std::string(kByteOrderMark) + plain;
    switch (arrival) {
      case Arrival::Open: return open(marked);
      case Arrival::WholeChange:
        open(plain);
        return change(std::nullopt, marked);
      case Arrival::EditOnLineZero: {
        std::string misspelt = marked;
        const std::size_t at = misspelt.find("TFoo");
        misspelt.replace(at, 4, "TFxx");
        open(misspelt);
        const std::size_t byte = kMarkedFirstLine.find("TFoo") + 2;
        const uint32_t start = client_column(byte, encoding, true);
        return change(Range{{0, start}, {0, start + 2}}, "oo");
      }
      case Arrival::MarkTypedIn:
        open(plain);
        return change(Range{{0, 0}, {0, 0}}, std::string(kByteOrderMark));
    }
  }

  Json hover(const Url& uri, uint32_t line, uint32_t character) {
    return answer(handle_hover(p.server, TextDocumentPositionParams{{uri}, {line, character}, {}, {}}));
  }
  Json definition(const Url& uri, uint32_t line, uint32_t character) {
    return answer(handle_definition(p.server, TextDocumentPositionParams{{uri}, {line, character}, {}, {}}));
  }
  Json outline() { return answer(handle_document_symbol(p.server, DocumentSymbolParams{{shapes}, {}, {}})); }
};

// A client's text that starts with a byte-order mark is read as the Pascal
// text after it, whichever way it arrives; the client's positions still
// count the mark on line 0. Every answer equals the one for the unmarked
// text, its positions on line 0 moved right by the mark's width.
TEST(ByteOrderMark, AClientsMarkIsNoPascalTextButKeepsItsColumn) {
  const MarkCase cases[] = {
      {"didOpen with the mark", Arrival::Open},
      {"didChange of the whole text with the mark", Arrival::WholeChange},
      {"didChange editing line 0 of a marked text", Arrival::EditOnLineZero},
      {"didChange typing the mark in", Arrival::MarkTypedIn},
  };
  const std::size_t unit_name = kMarkedFirstLine.find("Shapes");
  const std::size_t type_name = kMarkedFirstLine.find("TFoo");
  for (PositionEncoding encoding : {PositionEncoding::Utf8, PositionEncoding::Utf16}) {
    const uint32_t width = encoding == PositionEncoding::Utf8 ? 3 : 1;
    MarkedDocuments plain(encoding);
    plain.open(kMarkedFirstLine + kMarkedRest);
    for (const MarkCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " in " + std::string(position_encoding_name(encoding)));
      MarkedDocuments t(encoding);
      t.arrive(c.arrival, encoding);
      struct Ask {
        const char* what;
        Json marked, expected;
      };
      const Ask asks[] = {
          {"hover at the unit's name",
           t.hover(t.shapes, 0, client_column(unit_name + 2, encoding, true)),
           plain.hover(plain.shapes, 0, client_column(unit_name + 2, encoding, false))},
          {"hover at the first type",
           t.hover(t.shapes, 0, client_column(type_name + 1, encoding, true)),
           plain.hover(plain.shapes, 0, client_column(type_name + 1, encoding, false))},
          {"definition of the first type in its unit",
           t.definition(t.shapes, 0, client_column(type_name + 1, encoding, true)),
           plain.definition(plain.shapes, 0, client_column(type_name + 1, encoding, false))},
          {"definition from the unit that uses it", t.definition(t.client, 4, 5), plain.definition(plain.client, 4, 5)},
          {"hover in the unit that uses it", t.hover(t.client, 4, 5), plain.hover(plain.client, 4, 5)},
          {"outline", t.outline(), plain.outline()},
      };
      for (const Ask& a : asks) {
        SCOPED_TRACE(a.what);
        Json expected = a.expected;
        shift_line_zero(expected, width);
        EXPECT_FALSE(expected.is_null() || expected.empty()) << "the unmarked text answers";
        EXPECT_EQ(a.marked, expected);
      }
      const Json outline = t.outline();
      ASSERT_TRUE(outline.is_array() && !outline.empty()) << outline.dump();
      EXPECT_EQ(outline[0]["name"], "unit Shapes");
      EXPECT_EQ(outline[0]["selectionRange"]["start"],
                (Json{{"line", 0}, {"character", client_column(unit_name, encoding, true)}}));
    }
  }
}

// The mark leaves as it came: an edit that deletes it, a whole text without
// it, or the document's closing (the disk's text, which decoding read
// without its mark) give the unmarked text's answers and columns.
TEST(ByteOrderMark, ATextThatLosesItsMarkCountsFromItsFirstByte) {
  const std::string plain = kMarkedFirstLine + kMarkedRest;
  const std::string marked = std::string(kByteOrderMark) + plain;
  for (PositionEncoding encoding : {PositionEncoding::Utf8, PositionEncoding::Utf16}) {
    const uint32_t width = encoding == PositionEncoding::Utf8 ? 3 : 1;
    MarkedDocuments expected(encoding);
    expected.open(plain);
    const Json outline = expected.outline();
    ASSERT_TRUE(outline.is_array() && !outline.empty()) << outline.dump();
    struct Case {
      const char* what;
      std::function<void(MarkedDocuments&)> leave;
    };
    const Case cases[] = {
        {"an edit deleting the mark", [&](MarkedDocuments& t) { t.change(Range{{0, 0}, {0, width}}, ""); }},
        {"a whole text without it", [&](MarkedDocuments& t) { t.change(std::nullopt, plain); }},
        {"the document closed",
         [](MarkedDocuments& t) { handle_did_close(t.p.server, DidCloseTextDocumentParams{{t.shapes}}); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " in " + std::string(position_encoding_name(encoding)));
      MarkedDocuments t(encoding);
      t.open(marked);
      c.leave(t);
      EXPECT_EQ(t.outline(), outline);
      EXPECT_EQ(t.definition(t.client, 4, 5), expected.definition(expected.client, 4, 5));
    }
  }
}

}  // namespace
}  // namespace server
