/*
 * Builds the two messages that register and withdraw the document-symbol capability, and tracks
 * which of the server's request ids await an answer. Both builders use the same registration id,
 * by which the client matches the withdrawal.
 */
#include "server/registration.h"

namespace server {

int32_t OutgoingRequests::file_next() {
  int32_t id = next_++;
  pending_.insert(id);
  return id;
}

// Ids arrive as 64 bits but are filed as 32. 4294967296 would narrow to 0, so a value that does
// not survive the cast becomes -1, which is never filed.
void OutgoingRequests::answered(const RequestId& id) {
  if (const auto* n = std::get_if<int64_t>(&id.value)) pending_.erase(int32_t(*n) == *n ? int32_t(*n) : -1);
}

Message register_document_symbol_capability(OutgoingRequests& requests) {
  Json filter = {{"language", "pascal"}, {"scheme", "file"}};
  Json registration = {{"id", kDocumentSymbolRegistrationId},
                       {"method", "textDocument/documentSymbol"},
                       {"registerOptions", {{"documentSelector", Json::array({filter})}}}};
  Json params = {{"registrations", Json::array({registration})}};
  return Request{RequestId{int64_t(requests.file_next())}, "client/registerCapability", std::move(params)};
}

Message unregister_document_symbol_capability(OutgoingRequests& requests) {
  Json unregistration = {{"id", kDocumentSymbolRegistrationId}, {"method", "textDocument/documentSymbol"}};
  // The protocol spells the member so.
  Json params = {{"unregisterations", Json::array({unregistration})}};
  return Request{RequestId{int64_t(requests.file_next())}, "client/unregisterCapability", std::move(params)};
}

}  // namespace server
