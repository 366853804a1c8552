#include "kit/disposing.h"

namespace ambrel {

TNotifierDisposer::~TNotifierDisposer() {
  try {
    Dispose();
  } catch (...) {
    // A destructor must not throw; the item is forgotten either way.
  }
}

void TNotifierDisposer::Dispose() {
  if (index_ == -1) return;
  proc_(index_);
  index_ = -1;
}

}  // namespace ambrel
