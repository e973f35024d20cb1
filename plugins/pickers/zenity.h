// The chooser on systems without osascript: zenity's file selection, given
// the same type lists as the AppleScript chooser and printing POSIX paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rumo::pickers {

// The file name extensions a chooser type list admits, lower case, in the
// order first named: quoted or bare elements separated by commas, each an
// extension ("png"), a type identifier ("public.image") or "*". Empty
// (nullopt) when the list admits every file.
std::optional<std::vector<std::string>> ExtensionsOfTypeList(std::string_view type_list);

// The file filter argument for `extensions`, matching them in any letter
// case: "--file-filter=png jpg | *.[pP][nN][gG] *.[jJ][pP][gG]", then
// `patterns` as they are. A `label` names the filter instead of its
// extensions and patterns ("|" in it, which would end the name, becomes "/").
std::string ZenityFileFilter(const std::vector<std::string>& extensions, std::string_view label = {},
                             const std::vector<std::string>& patterns = {});

// Whether a type list element admits every file ("*", "public.item", ...).
bool AdmitsEverything(std::string_view element);

// The arguments (after the command name) of a file selection with `prompt`
// as its title; `multiple` lets the user choose several files, printed one
// per line.
std::vector<std::string> ZenityArguments(std::string_view type_list, std::string_view prompt, bool multiple);

// The paths zenity printed, one per line; empty lines are dropped.
std::vector<std::string> PathsFromZenity(std::string_view output);

}  // namespace rumo::pickers
