// The folder a Recycle Bin item goes back into, opened from the root one name at a time. Where
// the item's folder was, someone else may have put a link to a folder of theirs, or a folder of
// theirs: a link is followed, and a folder entered, only when it is the user's own or the
// system's, and a folder that is gone is made again only inside a folder of the user's, or a
// sticky folder of the system's.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <string>
#include <string_view>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

struct OriginalFolder {
  UniqueFd fd;       // the folder itself, for the *at calls
  std::string path;  // where it really is: no link on the way
};

// `folder` is an absolute path; `item_name` names the item in the refusals. With
// `make_missing`, folders that are gone are made again where that is allowed.
[[nodiscard]] std::expected<OriginalFolder, FileOpError> open_original_folder(
    std::string_view folder, std::string_view item_name, bool make_missing,
    GCancellable* cancellable);

}  // namespace tw
