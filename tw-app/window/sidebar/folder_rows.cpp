/*
 * Builds one flat list that reads as a tree. with_folder_rows moves each row across, and behind an
 * expanded one folder_child_rows walks the listings in NavigationFolders depth first, so a
 * folder's rows stand directly below it. Only folders already listed there add rows; one without a
 * listing adds none. For the added rows the kind follows from the depth through style_of_depth,
 * and depth_below gives the starting depth from the row above.
 */
#include "tw-app/window/sidebar/folder_rows.hpp"

#include "tw-app/window/folder_tree/expansion.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

constexpr std::size_t kMaxFolderRows = 1000;

// Folder depth 0 plain, 1 child, 2 indented, 3 and more nested.
std::uint8_t style_of_depth(std::uint8_t depth) { return depth == 0 ? 0 : depth == 1 ? 2 : depth == 2 ? 3 : 4; }

// The folder depth that continues below a row of the given style.
std::uint8_t depth_below(const SidebarEntry& row) { return row.kind == 4 ? std::uint8_t(row.depth + 1) : row.kind; }

}  // namespace

std::optional<std::string> expandable_row_address(const SidebarEntry& row) {
  const std::string* address = row.address();
  // A row that already carries an expander is left out, since with_folder_rows would overwrite its
  // key.
  if (address == nullptr || row.expander_key) return std::nullopt;
  if (classify_location_text(*address) != PageKind::Folder || is_gio_virtual_location(*address)) return std::nullopt;
  if (address->starts_with("network:")) return std::nullopt;
  const bool this_pc = row.section == SidebarSection::ThisPc && row.kind == 2;
  const bool network = row.section == SidebarSection::Network && (row.kind == 2 || row.kind == 3);
  if (!this_pc && !network) return std::nullopt;
  return *address;
}

void folder_child_rows(std::vector<SidebarEntry>& out, const Environment& env, SidebarSection section,
                       std::uint8_t depth, const std::string& parent, const std::string& parent_name,
                       const NavigationFolders& folders) {
  const FolderChildren* listed = folders.children_of(parent);
  if (listed == nullptr) return;
  const auto styled = [&](SidebarEntry& row) {
    row.section = section;
    row.depth = depth;
    row.kind = style_of_depth(depth);
  };
  std::size_t count = 0;
  for (const ChildRow& child : listed->children) {
    if (count++ == kMaxFolderRows) break;
    SidebarEntry row;
    row.name = child.name;
    row.description = location_title(env, child.address);
    row.target = sidebar_target::Address{child.address};
    row.glyph = "Folder";
    styled(row);
    const bool expanded = folders.is_expanded(child.address);
    // An expanded folder keeps its expander even when it reports no children; without it the row
    // could not be collapsed again.
    if (child.has_children != 0 || expanded) {
      row.expander_key = child.address;
      row.expander_is_folder = true;
      row.expanded = expanded;
    }
    out.push_back(std::move(row));
    // The depth has 8 bits: past 255 it would wrap to 0 and the rows would get the plain style, so
    // the descent ends there.
    if (expanded && depth != 255) folder_child_rows(out, env, section, depth + 1, child.address, child.name, folders);
  }
  // With `more` off, exactly 1,000 children get no closing row, while 1,001 give 1,000 rows and
  // this one.
  if (listed->more || listed->children.size() > kMaxFolderRows) {
    SidebarEntry more;
    more.name = translate_format("More folders in {name}…", {{"name", parent_name}});
    more.description = location_title(env, parent);
    more.target = sidebar_target::Address{parent};
    more.glyph = "MoreHorizontal";
    styled(more);
    out.push_back(std::move(more));
  }
}

std::vector<SidebarEntry> with_folder_rows(std::vector<SidebarEntry> rows, const Environment& env,
                                           const NavigationFolders& folders) {
  std::vector<SidebarEntry> out;
  out.reserve(rows.size());
  for (SidebarEntry& row : rows) {
    const std::optional<std::string> address = expandable_row_address(row);
    if (!address) {
      out.push_back(std::move(row));
      continue;
    }
    row.expander_key = *address;
    row.expander_is_folder = true;
    row.expanded = folders.is_expanded(*address);
    // These are taken before the row is moved from. A drive row of kind 2 gives depth 2, so its
    // folders get kind 3, and the folders below those get depth 3 and kind 4.
    const bool expanded = row.expanded;
    const SidebarSection section = row.section;
    const std::uint8_t depth = depth_below(row);
    const std::string name = row.name;
    out.push_back(std::move(row));
    if (expanded) folder_child_rows(out, env, section, depth, *address, name, folders);
  }
  return out;
}

}  // namespace tw
