/*
 * Finds the tree node a treemap cell stands for and picks its colour family. Folders are decided
 * by node kind, files by name alone, without opening them.
 */
#include "tw-core/sizes/treemap_category.hpp"

#include <glib.h>

#include <string_view>
#include <utility>

#include "tw-core/entry/type_names.hpp"

namespace tw {
namespace {

// Lower-cases first, so "A.ZIP" matches as well. lower is a view into folded, so g_free has to
// wait until the comparisons are done.
bool ends_with_disk_or_zip(const std::string& name) {
  gchar* folded = g_utf8_strdown(name.c_str(), -1);
  const std::string_view lower = folded != nullptr ? folded : "";
  const bool found = lower.ends_with(".zip") || lower.ends_with(".iso") || lower.ends_with(".img");
  g_free(folded);
  return found;
}

TreemapCategory file_category(const std::string& name) {
  // Runs before the general lookup, so these three endings give Archive whatever file_art_kind
  // would answer.
  if (ends_with_disk_or_zip(name)) return TreemapCategory::Archive;
  switch (file_art_kind(name, std::nullopt)) {
    case FileArtKind::Image: return TreemapCategory::Picture;
    case FileArtKind::Video: return TreemapCategory::Video;
    case FileArtKind::Audio: return TreemapCategory::Audio;
    case FileArtKind::Archive: return TreemapCategory::Archive;
    case FileArtKind::Code:
    case FileArtKind::Executable:
    case FileArtKind::Script: return TreemapCategory::Program;
    case FileArtKind::Document:
    case FileArtKind::Text:
    case FileArtKind::Spreadsheet:
    case FileArtKind::Pdf:
    case FileArtKind::Shortcut: break;
  }
  // Reached by the kinds listed above without a family of their own.
  return TreemapCategory::Document;
}

}  // namespace

std::optional<std::pair<TreemapPlacement, TreemapCategory>> treemap_cell_category(const SizeNode& shown,
                                                                             TreemapPlacement cell) {
  const SizeNode* node = &shown;
  for (const std::size_t index : cell.path) {
    // Guards against a path made for a different tree, where the index may be past the end.
    if (index >= node->children.size()) return std::nullopt;
    node = &node->children[index];
  }
  // Stays for a node that is neither Folder nor File. An empty path tests shown itself.
  TreemapCategory category = TreemapCategory::SmallerFiles;
  if (node->kind == SizeNodeKind::Folder) category = TreemapCategory::Folder;
  if (node->kind == SizeNodeKind::File) category = file_category(node->name);
  return std::pair(std::move(cell), category);
}

}  // namespace tw
