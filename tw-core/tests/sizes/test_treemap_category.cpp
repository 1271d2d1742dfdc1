// A treemap cell is coloured by its node's category: found through its path of child indices,
// dropped when the path leads out of the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/sizes/treemap_category.hpp"

namespace tw {
namespace {

// Builds small trees by hand and checks which category treemap_cell_category gives a cell, or that
// it gives none. The cases go through category_of, which makes a cell from a bare path, so no
// layout has to run first. One test varies the file names under a single root, the other varies
// the path through a nested tree.
SizeNode node(std::string name, std::vector<SizeNode> children, SizeNodeKind kind) {
  SizeNode out;
  out.name = std::move(name);
  out.children = std::move(children);
  out.kind = kind;
  return out;
}
SizeNode file(std::string name) { return node(std::move(name), {}, SizeNodeKind::File); }

// The width is an arbitrary mark: it and the path must come back unchanged in the first half of
// the pair, and only the category is handed on. An empty result means that the cell was dropped.
std::optional<TreemapCategory> category_of(const SizeNode& shown, std::vector<std::size_t> path) {
  TreemapPlacement cell;
  cell.path = std::move(path);
  cell.width = 12;
  auto found = treemap_cell_category(shown, cell);
  if (!found) return std::nullopt;
  EXPECT_EQ(found->first.path, cell.path);
  EXPECT_EQ(found->first.width, 12) << "the cell passes through";
  return found->second;
}

TEST(TreemapCategories, FilesAreCategorisedByName) {
  struct Case {
    const char* name;
    TreemapCategory category;
  };
  // The names also cover upper and mixed case, a name that is only an extension, and letters
  // outside ASCII before the extension.
  const Case cases[] = {
      {"HOLIDAY.ZIP", TreemapCategory::Archive},   {"disk.Img", TreemapCategory::Archive},
      {".iso", TreemapCategory::Archive},          {"backup.7z", TreemapCategory::Archive},
      {"photo.png", TreemapCategory::Picture},     {"clip.mkv", TreemapCategory::Video},
      {"song.mp3", TreemapCategory::Audio},        {"notes.pdf", TreemapCategory::Document},
      {"table.xlsx", TreemapCategory::Document},   {"readme.txt", TreemapCategory::Document},
      {"no extension", TreemapCategory::Document}, {"main.cpp", TreemapCategory::Program},
      {"run.sh", TreemapCategory::Program},        {"ÉTÉ.ZIP", TreemapCategory::Archive},
  };
  SizeNode shown;
  for (const Case& c : cases) shown.children.push_back(file(c.name));
  // Child i was made from row i, so the one-step path {i} leads to that row's file.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(category_of(shown, {i}), cases[i].category) << cases[i].name;
}

TEST(TreemapCategories, PathsLeadThroughTheTreeOrDropTheCell) {
  // The group bears a picture's name, so it would come out as Picture if the name were looked at
  // before the kind.
  SizeNode inner = node("inner", {file("deep.mp4"), node("photo.png", {}, SizeNodeKind::SmallerFiles)}, SizeNodeKind::Folder);
  SizeNode shown = node("shown", {file("a.txt"), inner}, SizeNodeKind::Folder);
  EXPECT_EQ(category_of(shown, {}), TreemapCategory::Folder) << "an empty path is the shown node";
  EXPECT_EQ(category_of(shown, {1}), TreemapCategory::Folder);
  EXPECT_EQ(category_of(shown, {1, 0}), TreemapCategory::Video);
  EXPECT_EQ(category_of(shown, {1, 1}), TreemapCategory::SmallerFiles) << "a group, whatever its name";
  EXPECT_EQ(category_of(shown, {2}), std::nullopt) << "an index equal to the child count";
  EXPECT_EQ(category_of(shown, {1, 5}), std::nullopt);
  EXPECT_EQ(category_of(shown, {0, 0}), std::nullopt) << "a file has no children";
}

}  // namespace
}  // namespace tw
