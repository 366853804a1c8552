/*
 * Checks that registering and unregistering the document symbol capability take their request ids
 * from the table passed in, which tracks the unanswered ones. Each test has its own table, so its
 * ids start at 0.
 */
#include "server/registration.h"

#include <gtest/gtest.h>

namespace server {
namespace {

// Throws if the message is not a request. The reference points into the message, which must
// outlive it.
const Request& as_request(const Message& m) { return std::get<Request>(m); }

TEST(Registration, RequestsShareOneCounterFromZero) {
  OutgoingRequests table;
  Message first = register_document_symbol_capability(table);
  Message second = unregister_document_symbol_capability(table);
  Message third = register_document_symbol_capability(table);
  EXPECT_EQ(as_request(first).id, (RequestId{int64_t(0)}));
  EXPECT_EQ(as_request(second).id, (RequestId{int64_t(1)}));
  EXPECT_EQ(as_request(third).id, (RequestId{int64_t(2)}));
  EXPECT_EQ(table.pending_count(), 3u);

  // Only this call matches a pending id, so three become two.
  table.answered(RequestId{int64_t(1)});
  table.answered(RequestId{int64_t(7)});          // unknown: ignored
  table.answered(RequestId{std::string("0")});    // a text id is no id of ours
  EXPECT_TRUE(table.pending(0));
  EXPECT_FALSE(table.pending(1));
  EXPECT_TRUE(table.pending(2));
  EXPECT_EQ(table.pending_count(), 2u);
}

TEST(Registration, MessagesHaveTheProtocolShape) {
  OutgoingRequests table;
  Message reg = register_document_symbol_capability(table);
  Message unreg = unregister_document_symbol_capability(table);
  EXPECT_EQ(encode_message(reg),
            R"({"jsonrpc":"2.0","id":0,"method":"client/registerCapability","params":{"registrations":[)"
            R"({"id":"corvane-document-symbol","method":"textDocument/documentSymbol","registerOptions":)"
            R"({"documentSelector":[{"language":"pascal","scheme":"file"}]}}]}})");
  // The protocol itself spells the member "unregisterations". The id inside repeats the
  // registration's, which is how a client finds what to remove.
  EXPECT_EQ(encode_message(unreg),
            R"({"jsonrpc":"2.0","id":1,"method":"client/unregisterCapability","params":{"unregisterations":[)"
            R"({"id":"corvane-document-symbol","method":"textDocument/documentSymbol"}]}})");
}

}  // namespace
}  // namespace server
