// Content-Type of an upload, by file-name extension: the system's table of
// media types first, then our own, then "application/octet-stream".
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rumo::objectstorage {

// Extension (lower case, without the dot) to media type.
class MediaTypeTable {
 public:
  // Reads mime.types files ("type ext ext ..." lines, "#" comments). Where
  // several files name an extension, the earlier file wins; missing files
  // are skipped.
  static MediaTypeTable Load(const std::vector<std::string>& paths);
  // The system's table, read once per process.
  static const MediaTypeTable& System();

  // The media type of `name`'s extension, or "" when the table lacks it.
  std::string Find(std::string_view name) const;

 private:
  std::unordered_map<std::string, std::string> types_;
};

// The lower-cased extension of the last path element, without the dot; "" when none.
std::string LowerExtension(std::string_view name);

// The media type our own table gives `name`, or "".
std::string BuiltInMediaType(std::string_view name);

// The Content-Type for uploading `file_path` as `key`: the file's extension,
// then the key's, each looked up in `system` and then in our own table.
std::string UploadContentType(const MediaTypeTable& system, std::string_view file_path, std::string_view key);

}  // namespace rumo::objectstorage
