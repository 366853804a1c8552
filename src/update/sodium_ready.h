// libsodium's one-time set-up, done before the first use of its primitives.
#pragma once

namespace update {

void ensure_sodium();

}  // namespace update
