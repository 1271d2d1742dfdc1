/*
 * Checks two decisions of the properties window: whether a selection has properties at all, and
 * which title an item gets. Both tests run a table of cases through one function and name the
 * failing case in the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/window_pages/properties_choice.hpp"

namespace tw {
namespace {

TEST(PropertiesChoice, ASelectionOfComputersOnlyHasNoProperties) {
  // The computers and the share have the same folder class; they differ in address and in the last
  // argument, so the class alone cannot decide the result.
  const Entry nas = Entry::virtual_place("smb://nas/", "nas", FolderClass::NetworkLocation, "computer");
  const Entry box = Entry::virtual_place("smb://box/", "box", FolderClass::NetworkLocation, "computer");
  const Entry share = Entry::virtual_place("smb://nas/films/", "films", FolderClass::NetworkLocation, "network-server");
  const Entry file = Entry::from_parts("file:///tmp/a.txt", "a.txt", false, 1, false, 0);
  struct Case {
    const char* what;
    std::vector<Entry> selected;
    bool has;
  };
  // One item that is not a computer is enough to give the selection properties, whatever its
  // position.
  const Case cases[] = {
      {"nothing: the shown place", {}, true},
      {"one computer", {nas}, false},
      {"two computers", {nas, box}, false},
      {"a computer and a share", {nas, share}, true},
      {"a file and a computer", {file, nas}, true},
      {"a file", {file}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(selection_has_properties(c.selected), c.has) << c.what;
}

TEST(PropertiesChoice, TheTitleIsTheNameAsTheViewsShowIt) {
  struct Case {
    const char* name;
    bool whole;
    bool extensions;
    const char* title;
  };
  // A launcher's ending is dropped even when extensions are shown, while a leading dot or a
  // numeric ending such as .001 does not count as an extension to hide.
  const Case cases[] = {
      {"report.pdf", false, false, "report"},
      {"report.pdf", false, true, "report.pdf"},
      {"photos.2024", true, false, "photos.2024"},  // a folder, or a link to one
      {"Editor.desktop", false, true, "Editor"},
      {".bashrc", false, false, ".bashrc"},
      {"take.001", false, false, "take.001"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(properties_item_title(c.name, c.whole, c.extensions), c.title) << c.name << " " << c.extensions;
}

}  // namespace
}  // namespace tw
