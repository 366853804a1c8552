// A stable sort that splits large ranges across the worker pool: the result
// is exactly std::stable_sort's order.
#pragma once

#include <algorithm>
#include <iterator>

#include <tbb/parallel_invoke.h>

namespace utils {

// Ranges shorter than `grain` are sorted on the calling thread.
template <class It, class Less>
void parallel_stable_sort(It first, It last, Less less, std::ptrdiff_t grain = 4096) {
  auto n = std::distance(first, last);
  if (n <= grain) {
    std::stable_sort(first, last, less);
    return;
  }
  It mid = std::next(first, n / 2);
  tbb::parallel_invoke([&] { parallel_stable_sort(first, mid, less, grain); },
                       [&] { parallel_stable_sort(mid, last, less, grain); });
  // inplace_merge keeps equal elements of the left half first: stable.
  std::inplace_merge(first, mid, last, less);
}

}  // namespace utils
