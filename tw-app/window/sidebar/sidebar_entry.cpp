/*
 * Gives sections their settings key, title and separator group, and picks the row that stands for
 * a shown location. The pick makes two passes over the entries, first for an equal address and
 * then for the longest ancestor, and may end by swapping the row for its section's head. No state
 * is kept here: the caller passes rows and collapsed sections each time, and the returned index
 * refers to that span.
 */
#include "tw-app/window/sidebar/sidebar_entry.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

std::string_view without_one_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::size_t length_without_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text.size();
}

bool is_ancestor(std::string_view ancestor, std::string_view location) {
  GFile* parent = g_file_new_for_uri(std::string(ancestor).c_str());
  GFile* child = g_file_new_for_uri(std::string(location).c_str());
  const bool out = g_file_has_prefix(child, parent);
  g_object_unref(parent);
  g_object_unref(child);
  return out;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> sidebar_section_text(SidebarSection section) {
  switch (section) {
    case SidebarSection::QuickAccess: return std::pair{std::string("quickAccess"), translate("Quick access")};
    case SidebarSection::SavedSearches: return std::pair{std::string("savedSearches"), translate("Saved searches")};
    case SidebarSection::Tags: return std::pair{std::string("tags"), translate("Tags")};
    case SidebarSection::ThisPc: return std::pair{std::string("thisPc"), translate("This PC")};
    case SidebarSection::Network: return std::pair{std::string("network"), translate("Network")};
    case SidebarSection::Recent: return std::pair{std::string("recent"), translate("Recent files and Recycle Bin")};
    case SidebarSection::None: break;
  }
  return std::nullopt;
}

int sidebar_section_group(SidebarSection section) {
  switch (section) {
    case SidebarSection::None: return 0;
    case SidebarSection::QuickAccess: return 1;
    case SidebarSection::Tags: return 2;
    case SidebarSection::ThisPc:
    case SidebarSection::Network: return 3;
    case SidebarSection::SavedSearches:
    case SidebarSection::Recent: return 4;
  }
  return 0;
}

std::optional<std::size_t> sidebar_row_for_location(std::span<const SidebarEntry> entries, std::string_view location,
                                                    std::span<const SidebarSection> collapsed) {
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < entries.size() && !chosen; ++i)
    if (const std::string* a = entries[i].address(); a && without_one_slash(*a) == without_one_slash(location))
      chosen = i;
  if (!chosen) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string* a = entries[i].address();
      if (a == nullptr || !is_ancestor(*a, location)) continue;
      const std::size_t length = length_without_slashes(*a);
      if (!chosen || length > best) {
        chosen = i;
        best = length;
      }
    }
  }
  if (!chosen) return std::nullopt;
  const SidebarEntry& entry = entries[*chosen];
  // Only kinds 2 and up give way, so a Quick access pin of kind 0 stays chosen while its section
  // is collapsed. If the span holds no head for the section, the row itself is returned.
  if (entry.kind >= 2 && std::ranges::find(collapsed, entry.section) != collapsed.end())
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].kind == 1 && entries[i].section == entry.section) return i;
  return chosen;
}

SidebarEntry place_entry(SidebarSection section, std::string name, std::string glyph, std::string address) {
  SidebarEntry entry;
  // Copied before the next line moves the name away.
  entry.description = name;
  entry.name = std::move(name);
  entry.glyph = std::move(glyph);
  entry.target = sidebar_target::Address{std::move(address)};
  entry.section = section;
  entry.kind = section != SidebarSection::None && section != SidebarSection::Recent ? 1 : 0;
  return entry;
}

}  // namespace tw
