// The directory "unzip" writes into, held open, and the walk down to each
// entry's place in it. Every directory below the root is opened without
// following symbolic links, so no entry reaches through a link inside the
// destination, whether an earlier entry made it or it was there before.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "shell/base/status.h"
#include "shell/base/unique_fd.h"

namespace rumo::ziparchive {

class UnpackRoot {
 public:
  // Creates `dest` with its missing parents (0777, less the file-creation
  // mask) and opens it. `dest` itself may be or lie below a symbolic link.
  static Result<UnpackRoot> Open(const std::string& dest);

  // The cleaned path of the destination, as error texts name it.
  const std::string& path() const { return path_; }

  // The leading directories of `dirs` (elements below the root) that exist:
  // the deepest one, open, and how many they are. A symbolic link among
  // them refuses the entry `entry_name`. A missing directory, or a file in
  // a directory's place, ends the walk there.
  struct Existing {
    UniqueFd deepest;
    size_t count = 0;
  };
  Result<Existing> WalkExisting(const std::vector<std::string>& dirs, const std::string& entry_name) const;

  // Creates the directories of `dirs` past the `existing.count` that exist
  // (0777, less the mask) and opens the last one.
  Result<UniqueFd> CreateRest(const Existing& existing, const std::vector<std::string>& dirs,
                              const std::string& entry_name) const;

 private:
  UnpackRoot(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  // The path of the first `count` elements of `dirs`, for error texts.
  std::string PathOf(const std::vector<std::string>& dirs, size_t count) const;
  // The refusal of an entry whose path meets a symbolic link, when the
  // element `name` of the directory `parent` is one.
  std::optional<Error> SymbolicLinkMet(int parent, const std::string& name, const std::string& path,
                                       const std::string& entry_name) const;

  std::string path_;
  UniqueFd fd_;
};

// The elements of the cleaned path `target` below the cleaned path `root`
// (empty when `target` is `root`). `target` must lie within `root`.
std::vector<std::string> ElementsBelow(const std::string& root, const std::string& target);

}  // namespace rumo::ziparchive
