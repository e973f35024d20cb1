/*
 * Translates a chooser request into zenity's command line and its output back into paths.
 * ZenityArguments passes the type list through ExtensionsOfTypeList and, if that names a
 * restriction, builds the filter with ZenityFileFilter; nullopt means that no filter argument is
 * given. PathsFromZenity splits at newlines, which relies on the separator that ZenityArguments
 * sets for multiple selection.
 */
#include "plugins/pickers/zenity.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "plugins/pickers/applescript.h"

namespace rumo::pickers {

namespace {

// The type identifiers the choosers use, as extensions. The kinds match the
// extension lists of the file chooser's multiple selection.
const std::map<std::string_view, std::vector<std::string_view>>& KnownTypes() {
  // Built once, on the first call. The views point at string literals, which live as long as the
  // program.
  static const std::map<std::string_view, std::vector<std::string_view>> types = {
      {"public.png", {"png"}},
      {"public.jpeg", {"jpg", "jpeg"}},
      {"public.image", {"jpg", "jpeg", "bmp", "gif", "png"}},
      {"public.audio", {"mp3", "wav", "midi", "ogg", "aac"}},
      {"public.movie", {"webm", "mpeg", "mkv", "mp4", "avi", "mov", "flv"}},
      {"public.audiovisual-content",
       {"webm", "mpeg", "mkv", "mp4", "avi", "mov", "flv", "jpg", "jpeg", "bmp", "gif", "png"}},
  };
  return types;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool AdmitsEverything(std::string_view element) {
  return element == "*" || element == "public.item" || element == "public.data" || element == "public.content";
}

std::optional<std::vector<std::string>> ExtensionsOfTypeList(std::string_view type_list) {
  std::vector<std::string> extensions;
  // Keeps the first mention of each extension, so "jpg" followed by "public.jpeg" gives jpg, jpeg.
  auto add = [&extensions](std::string extension) {
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
      extensions.push_back(std::move(extension));
    }
  };
  size_t pos = 0;
  while (pos <= type_list.size()) {
    size_t end = type_list.find(',', pos);
    if (end == std::string_view::npos) end = type_list.size();
    std::string_view element = TrimSpace(type_list.substr(pos, end - pos));
    pos = end + 1;
    // The size check keeps a lone quote from counting as both ends, which would make size() - 2
    // wrap around.
    if (element.size() >= 2 && element.front() == '"' && element.back() == '"') {
      element = TrimSpace(element.substr(1, element.size() - 2));
    }
    if (element.empty()) continue;
    // One such element lifts the whole restriction, whatever was gathered before it: "png, *"
    // gives nullopt.
    if (AdmitsEverything(element)) return std::nullopt;
    if (auto known = KnownTypes().find(element); known != KnownTypes().end()) {
      for (std::string_view extension : known->second) add(std::string(extension));
    } else if (element.starts_with("public.")) {
      continue;  // a type this chooser does not know: admits nothing more
    } else {
      add(Lower(element));
    }
  }
  // Reached with nothing gathered when the list is blank or holds only unknown "public."
  // identifiers; the chooser then shows every file instead of none.
  if (extensions.empty()) return std::nullopt;
  return extensions;
}

std::string ZenityFileFilter(const std::vector<std::string>& extensions, std::string_view label,
                             const std::vector<std::string>& more_patterns) {
  std::string names;
  std::string patterns;
  for (const std::string& extension : extensions) {
    if (!names.empty()) {
      names += ' ';
      patterns += ' ';
    }
    names += extension;
    patterns += "*.";
    // Each letter becomes a bracket pair of its two cases, while digits and signs are copied:
    // "mp4" becomes "*.[mM][pP]4".
    for (char c : extension) {
      unsigned char u = static_cast<unsigned char>(c);
      if (std::isalpha(u)) {
        patterns += '[';
        patterns += static_cast<char>(std::tolower(u));
        patterns += static_cast<char>(std::toupper(u));
        patterns += ']';
      } else {
        patterns += c;
      }
    }
  }
  // These get neither a "*." prefix nor bracket pairs, so any case matching must already be in the
  // pattern.
  for (const std::string& pattern : more_patterns) {
    if (!names.empty()) {
      names += ' ';
      patterns += ' ';
    }
    names += pattern;
    patterns += pattern;
  }
  // Done after both loops because they test names to decide whether a space is due; setting the
  // label earlier would put a stray space before the first pattern.
  if (!label.empty()) {
    names.assign(label);
    for (char& c : names) {
      if (c == '|') c = '/';
    }
  }
  return "--file-filter=" + names + " | " + patterns;
}

std::vector<std::string> ZenityArguments(std::string_view type_list, std::string_view prompt, bool multiple) {
  std::vector<std::string> arguments = {"--file-selection"};
  if (multiple) {
    arguments.push_back("--multiple");
    // One path per line lets names with spaces, commas or "|" come back whole.
    arguments.push_back("--separator=\n");
  }
  if (auto extensions = ExtensionsOfTypeList(type_list)) arguments.push_back(ZenityFileFilter(*extensions));
  arguments.push_back("--title=" + std::string(prompt));
  return arguments;
}

std::vector<std::string> PathsFromZenity(std::string_view output) {
  std::vector<std::string> paths;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    // A last line without a newline still counts; pos then moves past the end and the loop stops.
    if (end == std::string_view::npos) end = output.size();
    if (end > pos) paths.emplace_back(output.substr(pos, end - pos));
    pos = end + 1;
  }
  return paths;
}

}  // namespace rumo::pickers
