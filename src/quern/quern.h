// quern: the incremental query engine. Memoised queries over interned,
// tracked and input tables, with revisions, durabilities, snapshots for
// reader threads, cancellation and cycle detection.
#pragma once

#include "quern/database.h"
#include "quern/deferred.h"
#include "quern/hash.h"
#include "quern/id.h"
#include "quern/id_map.h"
#include "quern/input.h"
#include "quern/interner.h"
#include "quern/panic.h"
#include "quern/query.h"
#include "quern/runtime.h"
#include "quern/seg_vec.h"
#include "quern/storage.h"
#include "quern/sync.h"
#include "quern/tracked.h"
