// The one-line AppleScript chooser scripts handed to osascript, and the
// conversion of what the chooser prints into POSIX paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rumo::pickers {

// choose file of type {<type list>} with prompt "<prompt>"
std::string SingleSelectionScript(std::string_view type_list, std::string_view prompt);

// choose file  of type {"<filter>"} with multiple selections allowed with prompt "<prompt>"
// The type clause is left out when `filter` is empty; either way two spaces
// follow "choose file".
std::string MultipleSelectionScript(std::string_view filter, std::string_view prompt);

// Converts one chooser result ("alias Volume:dir:file") into a POSIX path:
// the text up to the first ":" (the volume) is dropped, the other pieces are
// joined with "/" and cleaned, and "/" goes in front. Output without any
// ":" becomes "/". Surrounding white space is trimmed first.
std::string PosixPathFromChooser(std::string_view output);

// The paths of a multiple-selection result: the whole output trimmed, split
// at every ", " and each piece converted as above (without trimming it).
std::vector<std::string> PosixPathsFromChooser(std::string_view output);

// Removes ASCII white space from both ends.
std::string_view TrimSpace(std::string_view text);

}  // namespace rumo::pickers
