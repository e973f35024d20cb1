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
#include "shell/plugin.h"
#include "shell/value.h"

namespace rumo::pickers {

// The filters of a Linux type group list (PlatformTypeGroup: [label,
// extensions as "*.png" patterns, MIME types]); empty when a group admits
// every file. Fails with "invalid extension" for a pattern it cannot hand
// to the chooser.
Result<std::vector<FileFilter>> LinuxTypeGroupFilters(const Value& groups);

// The filter of macOS allowed types (AllowedTypes: [extensions, MIME types,
// type identifiers]), or null (every file).
Result<std::vector<FileFilter>> MacAllowedTypesFilters(const Value& allowed_types);

class FileSelectorApis : public Plugin {
 public:
  std::string TypeName() const override { return "FileSelectorApis"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  const FileDialog dialog_{"rumo/plugins/file_selector"};
};

}  // namespace rumo::pickers
