// The database's path map: path texts the server registered -> SourceFile.
// Sharded; a lookup takes one shard's read lock and makes no system call.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "types/ids.h"

namespace db {

class FilePathMap {
 public:
  std::optional<types::SourceFile> find(std::string_view path) const {
    const Shard& s = shard(path);
    std::shared_lock lock(s.lock);
    auto it = s.map.find(path);
    if (it == s.map.end()) return std::nullopt;
    return it->second;
  }
  // An entry already there stays: entries are never updated in place.
  void insert(std::string_view path, types::SourceFile file) {
    Shard& s = shard(path);
    std::unique_lock lock(s.lock);
    s.map.try_emplace(std::string(path), file);
  }
  void clear() {
    for (Shard& s : shards_) {
      std::unique_lock lock(s.lock);
      s.map.clear();
    }
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  struct Shard {
    mutable std::shared_mutex lock;
    std::unordered_map<std::string, types::SourceFile, Hash, std::equal_to<>> map;
  };
  static constexpr std::size_t kShards = 16;

  Shard& shard(std::string_view path) { return shards_[Hash{}(path) >> 7 & (kShards - 1)]; }
  const Shard& shard(std::string_view path) const { return shards_[Hash{}(path) >> 7 & (kShards - 1)]; }

  std::array<Shard, kShards> shards_;
};

}  // namespace db
