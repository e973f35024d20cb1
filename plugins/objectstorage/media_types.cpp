/*
 * Picks a content type for an upload from the extension of a name. The extension is looked up in a
 * map read from the system's mime.types files, then in a sorted built-in list, and an empty string
 * from either means no match. The file's path gets both lookups before the object key has its
 * turn, and a generic binary type ends the search.
 */
#include "plugins/objectstorage/media_types.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "plugins/objectstorage/ascii.h"

namespace rumo::objectstorage {

namespace {

// Where systems keep their table: Debian and most Linux systems, then the
// copies that web servers install (macOS has /etc/apache2/mime.types).
const std::vector<std::string> kSystemTables = {
    "/etc/mime.types",
    "/etc/apache2/mime.types",
    "/etc/apache/mime.types",
    "/etc/httpd/conf/mime.types",
};

// The list of these must stay sorted by extension in byte order, digits before letters, because
// the lookup is a binary search: an entry out of place may not be found. Extensions are written in
// lower case without the dot, the form the lookup searches with.
struct BuiltIn {
  const char* extension;
  const char* type;
};

// Common types, for systems whose table lacks them.
constexpr BuiltIn kBuiltIn[] = {
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"apk", "application/vnd.android.package-archive"},
    {"avi", "video/x-msvideo"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"bz2", "application/x-bzip2"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"epub", "application/epub+zip"},
    {"flac", "audio/flac"},
    {"flv", "video/x-flv"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"heic", "image/heic"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"ipa", "application/vnd.iphone"},
    {"jar", "application/java-archive"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"m3u8", "application/vnd.apple.mpegurl"},
    {"m4a", "audio/mp4"},
    {"md", "text/markdown"},
    {"mjs", "text/javascript"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rar", "application/vnd.rar"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ts", "video/mp2t"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"weba", "audio/webm"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xhtml", "application/xhtml+xml"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
};

}  // namespace

// Looks for the dot only after the last slash, so one in a directory name does not count:
// "v1.2/readme" gives "", "a/photo.JPG" gives "jpg" and "x.tar.gz" gives "gz". A trailing dot also
// gives "".
std::string LowerExtension(std::string_view name) {
  size_t slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return "";
  return AsciiLower(base.substr(dot + 1));
}

MediaTypeTable MediaTypeTable::Load(const std::vector<std::string>& paths) {
  MediaTypeTable table;
  for (const std::string& path : paths) {
    // A file that cannot be opened makes the first getline fail, so it adds nothing and the next
    // path is tried.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // Without a '#', find returns npos and substr keeps the whole line.
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      std::string type, extension;
      if (!(words >> type)) continue;
      // A line such as "image/jpeg jpeg jpg" adds two entries; a type alone adds none.
      while (words >> extension) {
        table.types_.emplace(AsciiLower(extension), type);  // an earlier entry stays
      }
    }
  }
  return table;
}

const MediaTypeTable& MediaTypeTable::System() {
  // Read once, on the first call; later changes to the files are not seen until the program
  // restarts.
  static const MediaTypeTable table = Load(kSystemTables);
  return table;
}

std::string MediaTypeTable::Find(std::string_view name) const {
  std::string extension = LowerExtension(name);
  if (extension.empty()) return "";
  auto it = types_.find(extension);
  return it == types_.end() ? "" : it->second;
}

std::string BuiltInMediaType(std::string_view name) {
  std::string extension = LowerExtension(name);
  if (extension.empty()) return "";
  auto it = std::lower_bound(std::begin(kBuiltIn), std::end(kBuiltIn), extension,
                             [](const BuiltIn& entry, const std::string& e) { return entry.extension < e; });
  // lower_bound gives the first entry not below the extension, so equality must still be checked:
  // "mp" lands on "mp3", and "zzz" on the end.
  return it != std::end(kBuiltIn) && it->extension == extension ? it->type : "";
}

std::string UploadContentType(const MediaTypeTable& system, std::string_view file_path, std::string_view key) {
  for (std::string_view name : {file_path, key}) {
    // A path without a known extension falls through to the key: "/tmp/upload" with the key
    // "a.png" is typed by "png".
    if (std::string type = system.Find(name); !type.empty()) return type;
    if (std::string type = BuiltInMediaType(name); !type.empty()) return type;
  }
  return "application/octet-stream";
}

}  // namespace rumo::objectstorage
