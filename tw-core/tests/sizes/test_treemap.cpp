// The squarified layout: known tilings, cells that tile the rectangle, and the nesting rules of a
// laid-out tree (which folders are divided, where the name strip goes, how deep).
#include <gtest/gtest.h>

#include <vector>

#include "tw-core/sizes/treemap.hpp"

namespace tw {
namespace {

SizeNode node(SizeNodeKind kind, std::uint64_t size, std::vector<SizeNode> children = {}) {
  SizeNode out;
  out.kind = kind;
  out.size = size;
  out.children = std::move(children);
  return out;
}
SizeNode folder(std::uint64_t size, std::vector<SizeNode> children = {}) {
  return node(SizeNodeKind::Folder, size, std::move(children));
}

constexpr TreemapLayoutOptions kView{6, 10, 3, 18};

TEST(Squarify, KnownTilings) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> sizes;
    double width, height;
    std::vector<TreemapCell> cells;
  };
  const std::vector<Case> cases = {
      {"3 and 1", {3, 1}, 4, 2, {{0, 0, 3, 2, 0}, {3, 0, 1, 2, 1}}},
      {"four equal", {1, 1, 1, 1}, 100, 100,
       {{0, 0, 50, 50, 0}, {0, 50, 50, 50, 1}, {50, 0, 50, 50, 2}, {50, 50, 50, 50, 3}}},
      {"one child", {7}, 30, 20, {{0, 0, 30, 20, 0}}},
      {"a zero among others", {0, 5}, 10, 10, {{0, 0, 10, 10, 1}}},
      {"all zero", {0, 0}, 10, 10, {}},
      {"no width", {1, 2}, 0, 10, {}},
      {"no height", {1, 2}, 10, 0, {}},
      {"none", {}, 10, 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(squarify_treemap(c.sizes, 0, 0, c.width, c.height), c.cells) << c.what;

  std::vector<std::size_t> order;
  for (const auto& cell : squarify_treemap(std::vector<std::uint64_t>{5, 5, 5}, 0, 0, 30, 10))
    order.push_back(cell.index);
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2})) << "equal sizes keep their order";
}

TEST(Squarify, CellsTileTheRectangleInProportion) {
  const std::vector<std::uint64_t> sizes = {900, 1, 250, 0, 33, 33, 7000, 18, 2, 400};
  const double x = 7, y = 11, w = 640, h = 360;
  const auto cells = squarify_treemap(sizes, x, y, w, h);
  ASSERT_EQ(cells.size(), 9u);
  double area = 0, total = 0;
  for (auto s : sizes) total += double(s);
  for (const auto& c : cells) {
    area += c.width * c.height;
    EXPECT_GE(c.x, x - 1e-9);
    EXPECT_GE(c.y, y - 1e-9);
    EXPECT_LE(c.x + c.width, x + w + 1e-9);
    EXPECT_LE(c.y + c.height, y + h + 1e-9);
    EXPECT_NEAR(c.width * c.height, double(sizes[c.index]) / total * w * h, 1e-6 * w * h);
  }
  EXPECT_NEAR(area, w * h, 1e-6);
  EXPECT_EQ(cells.front().index, 6u) << "the largest comes first";
}

TEST(TreemapLayout, NestsFoldersOnlyWithinTheBounds) {
  // A folder with a file and a folder that holds two files; the root is laid out in 200 x 100.
  SizeNode inner = folder(2, {node(SizeNodeKind::File, 1), node(SizeNodeKind::SmallerFiles, 1)});
  SizeNode root = folder(4, {inner, node(SizeNodeKind::File, 2)});
  std::vector<std::size_t> path;
  std::vector<TreemapPlacement> out;
  layout_treemap(root, 0, 0, 200, 100, path, kView, out);
  EXPECT_TRUE(path.empty()) << "the path comes back as given";
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].path, (std::vector<std::size_t>{0}));
  EXPECT_EQ(out[1].path, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(out[2].path, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(out[3].path, (std::vector<std::size_t>{1}));
  // The folder's cell is 100 x 100: inset by 3, then an 18 high strip for its name.
  EXPECT_DOUBLE_EQ(out[1].y, 21);
  EXPECT_DOUBLE_EQ(out[1].x, 3);

  struct Case {
    const char* what;
    double height;
    bool divided;
    double inner_top;
  };
  // One folder fills the rectangle: 59 high leaves 53 inside (no strip), 60 leaves 54 (strip).
  const std::vector<Case> cases = {
      {"59 high", 59, true, 3}, {"60 high", 60, true, 21}, {"9 high", 9, false, 0}, {"10 high", 10, true, 3}};
  SizeNode alone = folder(2, {folder(2, {node(SizeNodeKind::File, 2)})});
  for (const auto& c : cases) {
    std::vector<TreemapPlacement> laid;
    layout_treemap(alone, 0, 0, 300, c.height, path, kView, laid);
    ASSERT_EQ(laid.size(), c.divided ? 2u : 1u) << c.what;
    if (c.divided) {
      EXPECT_DOUBLE_EQ(laid[1].y, c.inner_top) << c.what;
    }
  }

  // Files and folded files are never divided, however large; nesting stops at six levels.
  SizeNode big_file = folder(5, {node(SizeNodeKind::File, 5)});
  std::vector<TreemapPlacement> flat;
  layout_treemap(big_file, 0, 0, 1000, 1000, path, kView, flat);
  EXPECT_EQ(flat.size(), 1u);
  SizeNode deep = node(SizeNodeKind::File, 1);
  for (int i = 0; i < 10; ++i) deep = folder(1, {deep});
  std::vector<TreemapPlacement> nested;
  layout_treemap(deep, 0, 0, 4000, 4000, path, kView, nested);
  ASSERT_EQ(nested.size(), 6u);
  EXPECT_EQ(nested.back().path.size(), 6u);

  std::vector<TreemapPlacement> none;
  layout_treemap(folder(0, {folder(0)}), 0, 0, 100, 100, path, kView, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tw
