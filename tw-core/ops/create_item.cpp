/*
 * Creates empty entries with calls that themselves fail on a taken name, so no separate existence
 * check is made. create_item runs its refusals first and touches the folder only after they have
 * passed. create_numbered_folder calls it repeatedly and relies on the Exists kind in its error to
 * decide whether to try the next number.
 */
#include "tw-core/ops/create_item.hpp"

#include <gio/gio.h>

#include <format>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/ops/numbered_rename.hpp"

namespace tw {

std::expected<CreatedItem, FileOpError> create_item(std::string_view parent, std::string_view name, bool as_folder,
                                                    const OperationContext& context) {
  auto valid = validate_file_name(name);
  if (!valid) return std::unexpected(FileOpError::other(std::move(valid.error())));
  if (is_smb_server_address(parent))
    return std::unexpected(FileOpError::other(translate("Open a network share before creating files or folders.")));
  auto folder = normalise_location(parent);
  if (!folder) return std::unexpected(FileOpError::other(std::move(folder.error())));
  // The guard is given the normalised address, so this must stay after normalise_location and
  // before anything is created.
  if (context.write_guard)
    if (auto refusal = (*context.write_guard)(*folder)) return std::unexpected(FileOpError::from_node_error(*refusal));
  if (context.cancelled()) return std::unexpected(FileOpError::cancelled());
  auto parent_file = adopt(g_file_new_for_uri(folder->c_str()));
  auto child = adopt(g_file_get_child(parent_file.get(), valid->c_str()));
  GError* error = nullptr;
  bool made = false;
  if (as_folder) {
    made = g_file_make_directory(child.get(), context.cancellable.get(), &error);
  } else if (auto stream = adopt(g_file_create(child.get(), G_FILE_CREATE_NONE, context.cancellable.get(), &error))) {
    // An empty file counts as made only once its stream closes without an error.
    made = g_output_stream_close(G_OUTPUT_STREAM(stream.get()), context.cancellable.get(), &error);
  }
  if (!made) return std::unexpected(existing_name_error(FileOpError::from_gio(error), *valid));
  char* uri = g_file_get_uri(child.get());
  CreatedItem created{uri, as_folder};
  g_free(uri);
  return created;
}

std::expected<CreatedItem, FileOpError> create_numbered_folder(std::string_view parent, std::string_view base_name,
                                                               const OperationContext& context) {
  constexpr int kLastNumber = 10'000;
  auto result = create_item(parent, base_name, true, context);
  // The failed creation is the probe: with the base name and “(2)” taken, n = 2 fails with Exists
  // and n = 3 succeeds. Another kind of failure, such as a refused name, ends the series at once.
  // At most 10,000 names are tried, the base name included.
  for (int n = 2; n <= kLastNumber && !result && result.error().kind == FileOpError::Kind::Exists; ++n)
    result = create_item(parent, std::format("{} ({})", base_name, n), true, context);
  if (!result && result.error().kind == FileOpError::Kind::Exists)
    return std::unexpected(FileOpError::other(translate_format(
        "Too many folders are called “{base_name}”. Rename some of them, then try again.", {{"base_name", base_name}})));
  return result;
}

}  // namespace tw
