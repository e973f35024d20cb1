// Serves the Pigeon APIs today's file_selector client calls (image_picker
// goes through it on the desktop):
// "dev.flutter.pigeon.file_selector_macos.FileSelectorApi.displayOpenPanel"
// and "….displaySavePanel", and
// "dev.flutter.pigeon.file_selector_linux.FileSelectorApi.showFileChooser",
// all through the choosers of the other chooser channels, their type groups
// turned into the chooser's filters.
#pragma once

#include <string>

#include "plugins/pickers/chooser_request.h"
#include "plugins/pickers/file_dialog.h"
#include "shell/channels/plugin.h"
#include "shell/channels/value.h"

namespace rumo::pickers {

// The filters of a Linux type group list (PlatformTypeGroup: [label,
// extensions as "*.png" patterns or "*", MIME types]), one per group: its
// patterns, and its MIME types' file name patterns from the shared MIME
// database. A group with nothing a file name can show is left out; none
// left, none at all (every file). Fails with "invalid extension" for a
// pattern it cannot hand to the chooser.
Result<std::vector<FileFilter>> LinuxTypeGroupFilters(const Value& groups);

// The filter of macOS allowed types (AllowedTypes: [extensions, MIME types,
// type identifiers]) by the same rule: the extensions, the MIME types'
// patterns and the identifiers, whichever can be expressed; none when
// nothing can (every file).
Result<std::vector<FileFilter>> MacAllowedTypesFilters(const Value& allowed_types);

class FileSelectorApis : public Plugin {
 public:
  std::string TypeName() const override { return "FileSelectorApis"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  const FileDialog dialog_{"rumo/plugins/file_selector"};
};

}  // namespace rumo::pickers
