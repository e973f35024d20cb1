// A generated key table (key_tables_*.inc): pairs sorted by `from`, looked up
// by binary search.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace rumo {

struct KeyPair {
  int from;
  uint64_t to;
};

template <size_t N>
const KeyPair* FindKey(const KeyPair (&table)[N], int from) {
  auto it = std::lower_bound(std::begin(table), std::end(table), from,
                             [](const KeyPair& p, int value) { return p.from < value; });
  return it != std::end(table) && it->from == from ? &*it : nullptr;
}

}  // namespace rumo
