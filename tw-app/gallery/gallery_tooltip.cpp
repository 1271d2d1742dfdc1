/*
 * Builds the tooltip of a photo from its entry, line by line in a fixed order, leaving out the
 * type, date and size when they are unknown.
 */
#include "tw-app/gallery/gallery_tooltip.hpp"

#include <gio/gio.h>

#include <vector>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/gallery/gallery_loading.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// The local path of the folder that holds the address, or empty.
std::string holding_folder(const std::string& uri) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  Ref<GFile> parent = adopt(g_file_get_parent(file.get()));
  // The root of a file system has no parent and gives an empty text.
  if (!parent) return {};
  char* path = g_file_get_path(parent.get());
  // A folder without a local path leaves the brackets empty, as in "Path: a.jpg ()".
  if (path == nullptr) return {};
  std::string out(path);
  g_free(path);
  return out;
}

}  // namespace

std::optional<std::string> gallery_tooltip_text(const std::weak_ptr<CellOwners>& owners, TwFileItem* photo) {
  // The shared pointer keeps the registry alive until the name has been read through it.
  const std::shared_ptr<CellOwners> registry = owners.lock();
  if (!registry || photo == nullptr) return std::nullopt;
  // Refers into the photo's own data, so the photo has to outlive this call.
  const Entry& entry = file_item::entry(photo).entry;
  std::vector<std::string> lines;
  lines.push_back(translate_format("Path: {name} ({folder})", {{"name", file_item::shown_name(photo, registry->shows_extensions())},
                                                               {"folder", holding_folder(entry.uri)}}));
  if (!entry.type_label.empty()) lines.push_back(translate_format("Item type: {type}", {{"type", entry.type_label}}));
  if (const std::optional<std::int64_t> date = photo_date(entry))
    lines.push_back(translate_format("Date: {date}", {{"date", format_timestamp(*date)}}));
  if (entry.size && !entry.is_dir)
    lines.push_back(translate_format("Size: {size}", {{"size", format_size_compact(*entry.size)}}));
  std::string out;
  for (const std::string& line : lines) {
    // The break goes before each line but the first, so the text does not end in one.
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

}  // namespace tw
