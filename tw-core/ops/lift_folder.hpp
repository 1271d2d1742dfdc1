// After an extraction into a new folder: when all it received is one folder, that folder takes
// the new folder's place, so an archive of "Photos/" gives "Photos", not "Photos/Photos".
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

namespace tw {

// What an extraction tells of the folder it filled, as far as lifting reads and rewrites it;
// the extraction's own outcome record (archive/extract) converts to and from it, as that module
// sits above this one.
struct ExtractionOutcome {
  std::string folder_uri;   // the folder that received the content
  std::string folder_name;  // its name
  std::string archive_name;
  std::string summary;
  std::string parent_uri;   // the folder that holds it
  bool keep_as_is = false;  // lifting forbidden
  friend bool operator==(const ExtractionOutcome&, const ExtractionOutcome&) = default;
};

// The name of the folder's only entry when that is a folder with a shown (not hidden) valid
// UTF-8 name; otherwise none.
[[nodiscard]] std::optional<std::string> lone_subfolder_name(GFile* folder);

// Never fails: whatever goes wrong, the returned outcome names where the content is.
[[nodiscard]] ExtractionOutcome lift_lone_subfolder(const ExtractionOutcome& outcome);
// Lifts only a lone sub-folder named exactly like the received folder.
[[nodiscard]] ExtractionOutcome lift_if_same_name(const ExtractionOutcome& outcome);

}  // namespace tw
