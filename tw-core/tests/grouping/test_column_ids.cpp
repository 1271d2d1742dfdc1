/*
 * Feeds lists of stored id strings to column_kinds_from_ids and compares the whole result, so
 * order, repeats and dropped ids are checked together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/grouping/grouping.hpp"

namespace tw {
namespace {

// What a stored default column list makes of the details view's choice.
TEST(ColumnIds, StoredIdsBecomeTheChoosableColumnsInTheirOrder) {
  using C = Column;
  struct Case {
    std::vector<std::string> ids;
    std::vector<Column> kinds;
  };
  // An id without a kind leaves no gap: gitStatus vanishes and Tags moves up to third. "Size"
  // gives nothing, while "size" twice gives two columns.
  const Case cases[] = {
      {{"name", "size", "gitStatus", "tags"}, {C::Name, C::Size, C::Tags}},
      {{"parentUri", "originalLocation", "deleted", "modified"}, {C::Modified}},
      {{"owner", "permissions", "extension", "created", "type"},
       {C::Owner, C::Permissions, C::Extension, C::Created, C::Type}},
      {{"size", "bogus", "", "Size", "size"}, {C::Size, C::Size}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ids));
    EXPECT_EQ(column_kinds_from_ids(c.ids), c.kinds);
  }
}

}  // namespace
}  // namespace tw
