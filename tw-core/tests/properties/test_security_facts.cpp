// Which Windows-like rights the owner, group and others get from an item's mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/properties/security_facts.hpp"

namespace tw {
namespace {

using P = Principal;
using R = PermissionRight;

// The rights a principal holds, in row order.
std::vector<R> held(std::optional<std::uint32_t> mode, P principal, bool folder) {
  // The result follows the order of rights_for_kind, so comparing it with a literal list checks
  // the row order along with the rights themselves.
  std::vector<R> out;
  for (R right : rights_for_kind(folder))
    if (principal_has_right(mode, principal, right, folder)) out.push_back(right);
  return out;
}

TEST(SecurityRights, ModeBitsGiveRights) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> mode;
    bool folder;
    P principal;
    std::vector<R> rights;
  };
  // Each principal is judged by its own octal digit. On a file, 6 (rw-) is enough for Modify, but
  // on a folder Modify also needs x: with 0760 the group gets Modify on the file and only Read and
  // Write on the folder. A special bit shows up for one principal: setuid (04000) for the owner,
  // sticky (01000) for others. Without a mode no right is held.
  const Case cases[] = {
      {"0644 file, owner", 0644, false, P::Owner, {R::Modify, R::Read, R::Write}},
      {"0644 file, group", 0644, false, P::Group, {R::Read}},
      {"0644 file, others", 0644, false, P::Others, {R::Read}},
      {"0755 folder, owner", 0755, true, P::Owner,
       {R::FullControl, R::Modify, R::ReadExecute, R::ListFolderContents, R::Read, R::Write}},
      {"0755 folder, group", 0755, true, P::Group, {R::ReadExecute, R::ListFolderContents, R::Read}},
      {"0760 file, group rw-", 0760, false, P::Group, {R::Modify, R::Read, R::Write}},
      {"0760 folder, group rw-", 0760, true, P::Group, {R::Read, R::Write}},
      {"0666 file, owner", 0666, false, P::Owner, {R::Modify, R::Read, R::Write}},
      {"04755 file, owner", 04755, false, P::Owner,
       {R::FullControl, R::Modify, R::ReadExecute, R::Read, R::Write, R::SpecialPermissions}},
      {"04755 file, group", 04755, false, P::Group, {R::ReadExecute, R::Read}},
      {"01777 folder, others", 01777, true, P::Others,
       {R::FullControl, R::Modify, R::ReadExecute, R::ListFolderContents, R::Read, R::Write, R::SpecialPermissions}},
      {"01777 folder, owner", 01777, true, P::Owner,
       {R::FullControl, R::Modify, R::ReadExecute, R::ListFolderContents, R::Read, R::Write}},
      {"no mode", std::nullopt, false, P::Owner, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(held(c.mode, c.principal, c.folder), c.rights) << c.what;
}

TEST(SecurityRights, TicksAddWhatARightNeedsAndUnticksRemoveOneBit) {
  struct Case {
    const char* what;
    std::uint32_t mode;
    bool folder;
    P principal;
    R right;
    bool ticked;
    std::uint32_t expected;
  };
  // Ticking adds all the bits a right needs: Full control turns group 4 into 7, so 0640 becomes
  // 0670, and Modify turns others 4 into 6 on a file but 7 on a folder. Unticking clears a single
  // bit, and which one can depend on the kind: Full control drops w on a folder (0755 to 0555) but
  // x on a file (0755 to 0655), which leaves rw- and with it Modify.
  const Case cases[] = {
      {"file, group ticks Full control", 0640, false, P::Group, R::FullControl, true, 0670},
      {"folder, owner unticks Full control", 0755, true, P::Owner, R::FullControl, false, 0555},
      {"file, owner unticks Full control", 0755, false, P::Owner, R::FullControl, false, 0655},
      {"file, others tick Modify", 0644, false, P::Others, R::Modify, true, 0646},
      {"folder, others tick Modify", 0644, true, P::Others, R::Modify, true, 0647},
      {"file, owner unticks Read", 0600, false, P::Owner, R::Read, false, 0200},
      {"file 0600, Full control ticked", 0600, false, P::Owner, R::FullControl, true, 0700},
      {"file 0700, Full control unticked", 0700, false, P::Owner, R::FullControl, false, 0600},
      {"List folder contents unticked", 0755, true, P::Group, R::ListFolderContents, false, 0745},
      {"Special permissions never change", 04755, false, P::Owner, R::SpecialPermissions, false, 04755},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tick_right(c.mode, c.principal, c.right, c.ticked, c.folder), c.expected) << c.what;
}

TEST(SecurityRights, RowsPrincipalsAndTexts) {
  // Folders have one row more than files, List folder contents, at index 3. Code that maps a row
  // index to a right therefore has to know the kind of item.
  EXPECT_EQ(rights_for_kind(false).size(), 6u);
  ASSERT_EQ(rights_for_kind(true).size(), 7u);
  EXPECT_EQ(rights_for_kind(true)[3], R::ListFolderContents);
  // Rows outside the list, such as -1 or 99, fall back to the owner instead of failing.
  for (int row : {-1, 0, 3, 99}) EXPECT_EQ(principal_of_row(row), P::Owner) << row;
  EXPECT_EQ(principal_of_row(1), P::Group);
  EXPECT_EQ(principal_of_row(2), P::Others);
  // The file type bits are dropped (0100755 is a regular file with mode 0755), while setuid in the
  // next line is kept and adds a fourth digit.
  EXPECT_EQ(mode_octal_text(0100755), "0o755");
  EXPECT_EQ(mode_octal_text(04755), "0o4755");
  // A false first argument gives no entry even when a name is supplied. When it is true, a missing
  // name is replaced by the number as text, so the entry can still be shown.
  EXPECT_EQ(principal_text(false, 5, std::string("x")), std::nullopt);
  EXPECT_EQ(principal_text(true, 1000, std::nullopt), (AccountEntry{"1000", 1000}));
  EXPECT_EQ(principal_text(true, 1000, std::string("user1")), (AccountEntry{"user1", 1000}));
}

}  // namespace
}  // namespace tw
