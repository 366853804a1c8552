// The server's own requests to the client: the dynamic registration of the
// document-symbol capability and its withdrawal, with the table of ids whose
// answers are pending.
#pragma once

#include <cstdint>
#include <set>

#include "server/transport.h"

namespace server {

inline constexpr std::string_view kDocumentSymbolRegistrationId = "corvane-document-symbol";

// Ids count from 0; registrations and unregistrations share the counter.
class OutgoingRequests {
 public:
  // Files the next id as pending and returns it.
  int32_t file_next();
  // Forgets an answered id; an unknown one is ignored.
  void answered(const RequestId& id);
  bool pending(int32_t id) const { return pending_.count(id) != 0; }
  size_t pending_count() const { return pending_.size(); }

 private:
  int32_t next_ = 0;
  std::set<int32_t> pending_;
};

// "client/registerCapability" for "textDocument/documentSymbol" on Pascal files.
Message register_document_symbol_capability(OutgoingRequests& requests);
// "client/unregisterCapability" of that registration.
Message unregister_document_symbol_capability(OutgoingRequests& requests);

}  // namespace server
