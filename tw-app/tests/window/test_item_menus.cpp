// The item, background, archive and recycle-bin menus as entry lists, the record they are built
// from, and the shared entry builders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/context_menu/background_menus.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-app/window/context_menu/item_menu.hpp"
#include "tw-app/window/send_to/send_to_menu.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/actions/window_action.hpp"

namespace tw {
namespace {

// Flattens a menu into one comparable line, so a single comparison covers labels, order and
// separators: Open, a separator and Cut become "Open | - | Cut".
std::string labels(const std::vector<MenuItem>& items) {
  std::string out;
  for (const MenuItem& i : items) {
    if (!out.empty()) out += " | ";
    out += i.separator ? "-" : i.label;
  }
  return out;
}

// Returns the first entry with this label, or null. The pointer leads into the given list, so the
// list must be kept in a variable for as long as the entry is used.
const MenuItem* find(const std::vector<MenuItem>& items, std::string_view label) {
  for (const MenuItem& i : items)
    if (!i.separator && i.label == label) return &i;
  return nullptr;
}

// An entry without a target reads as "", which lets the tables below treat both kinds alike. The
// target must be a string variant.
std::string target_of(const MenuItem& item) {
  if (!item.target) return "";
  return g_variant_get_string(item.target.get(), nullptr);
}

// The base record for one plain file. Tests copy it and change single fields, so a new default
// here affects the expected menus of many tests.
ItemMenuContext text_file() {
  ItemMenuContext c;
  c.address = "file:///home/u/notes.txt";
  c.item_class = ItemClass::File;
  c.delete_label = "Delete";
  c.place_address = "file:///home/u/notes.txt";
  c.editor_app = AppRecord{"org.example.Editor.desktop", "Editor", std::nullopt};
  c.own_menu_commands = true;
  return c;
}

// The folder counterpart. It leaves own_menu_commands off, so commands such as Duplicate are
// missing from the expected lists unless a test turns it on.
ItemMenuContext folder() {
  ItemMenuContext c;
  c.address = "file:///home/u/Work";
  c.item_class = ItemClass::Folder;
  c.delete_label = "Delete";
  c.selection_has_folder = true;
  c.search_cache_state = 2;
  c.own_menu_commands = false;
  return c;
}

// The expected entries and strip are written in the form labels() produces. An empty strip string
// means that no strip is built.
struct MenuCaseRow {
  const char* name;
  ItemMenuContext context;
  bool compact;
  const char* entries;
  const char* strip;
};

TEST(ItemMenu, EntriesAndStripForEachSelectionAndLook) {
  ItemMenuContext two_files = text_file();
  // Clearing single is not enough to describe several files: the editor and the place address
  // belong to one item and are reset along with it.
  two_files.single = false;
  two_files.editor_app.reset();
  two_files.place_address.reset();
  two_files.advanced_bulk_rename = true;
  ItemMenuContext two_folders = folder();
  two_folders.single = false;
  ItemMenuContext computer = folder();
  // A server is not a folder with files, so copying, renaming and deleting all drop out and the
  // strip stays empty, even in the compact look.
  computer.smb = SmbKind::Server;
  ItemMenuContext recent = text_file();
  recent.in_recent = true;
  // This flag brings in the three "Open file location" entries. The strip shrinks to Copy and
  // Share, as the Recent list is not the place to cut, rename or delete from.
  recent.outside_its_folder = true;
  recent.editor_app.reset();
  recent.place_address.reset();

  const std::vector<MenuCaseRow> rows = {
      {"one text file, compact", text_file(), true,
       "Open | Open with\u2026 | Add to Favorites | Compress to\u2026 | Copy as path | Properties | - | "
       "Edit in Editor | - | Show more options",
       "Cut | Copy | Rename | Share | Delete"},
      {"two files, compact", two_files, true,
       "Open | Compress to\u2026 | Copy as path | Properties | - | Bulk rename\u2026 | - | Show more options",
       "Cut | Copy | Rename | Share | Delete"},
      {"one folder, classic", folder(), false,
       "Open | Open in new tab | Open in new window | Pin to Quick access | Open in Terminal | - | Copy as path | "
       "Restore previous versions | - | Send to | - | Cut | Copy | Paste | - | Create shortcut | Delete | Rename | "
       "- | Properties",
       ""},
      {"several folders, classic", two_folders, false,
       "Open | Open in new tabs | Open in new window | Pin to Quick access | Open in Terminal | - | Copy as path | "
       "Restore previous versions | - | Send to | - | Cut | Copy | - | Create shortcut | Delete | Rename | - | "
       "Properties",
       ""},
      {"a computer, compact", computer, true,
       "Open | Open in new tab | Open in new window | Pin to Quick access | Create shortcut | - | Show more options",
       ""},
      {"a Recent file, compact", recent, true,
       "Open | Open with\u2026 | Open file location | Open file location in new tab | "
       "Open file location in new window | Compress to\u2026 | Copy as path | Properties | - | Show more options",
       "Copy | Share"},
  };
  for (const MenuCaseRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Strip and entries are compared separately, because in the compact look commands such as Cut
    // and Delete move to the strip and leave the list.
    const BuiltMenu menu = item_context_menu(row.context, row.compact);
    EXPECT_EQ(labels(menu.entries), row.entries);
    EXPECT_EQ(labels(menu.strip), row.strip);
  }
}

TEST(ItemMenu, RefusalsFollowTheSelectionAndPreviousVersions) {
  ItemMenuContext several = folder();
  several.single = false;
  const BuiltMenu classic = item_context_menu(several, false);
  // Commands for one item stay in the menu when several are selected. They are refused with a
  // sentence and not removed.
  for (const char* label : {"Open in new window", "Pin to Quick access"}) {
    const MenuItem* e = find(classic.entries, label);
    ASSERT_NE(e, nullptr) << label;
    EXPECT_EQ(e->availability, MenuAvailability::Refused);
    EXPECT_EQ(e->refusal, std::optional<std::string>("Select only one item for this command."));
  }
  // Opening in tabs is the exception that works for several folders, under its own label and
  // action.
  EXPECT_TRUE(find(classic.entries, "Open in new tabs")->is_window_action("open-selection-in-tabs"));

  ItemMenuContext old = text_file();
  old.in_previous_version = true;
  const BuiltMenu compact = item_context_menu(old, true);
  // A file from a previous version cannot even be opened, while a folder can, as the second half
  // checks: going into it changes nothing.
  EXPECT_EQ(find(compact.entries, "Open")->refusal,
            std::optional<std::string>("Items in a previous version are read-only."));
  EXPECT_EQ(find(compact.entries, "Edit in Editor")->availability, MenuAvailability::Refused);

  ItemMenuContext old_folder = folder();
  old_folder.in_previous_version = true;
  const BuiltMenu folder_menu = item_context_menu(old_folder, false);
  EXPECT_EQ(find(folder_menu.entries, "Open")->availability, MenuAvailability::FollowsAction);
  EXPECT_EQ(find(folder_menu.entries, "Open in Terminal")->refusal,
            std::optional<std::string>("Items in a previous version are read-only."));
  // Restoring is the purpose of a previous version, so this entry must not be caught by the
  // read-only rule.
  EXPECT_EQ(find(folder_menu.entries, "Restore previous versions")->availability, MenuAvailability::FollowsAction);
}

TEST(ItemMenu, OneFolderPastesIntoItselfAndStripPasteNeedsTheAction) {
  ItemMenuContext c = folder();
  const BuiltMenu compact = item_context_menu(c, true);
  const MenuItem* paste = find(compact.strip, "Paste");
  ASSERT_NE(paste, nullptr);
  // With one folder selected, Paste means into that folder and not into the one being shown, so
  // the entry carries the folder's own address.
  EXPECT_TRUE(paste->is_window_action("paste-into"));
  EXPECT_EQ(target_of(*paste), c.address);
  // The strip shows Paste only while its action is enabled, which the menu model cannot know when
  // it is built.
  EXPECT_EQ(paste->availability, MenuAvailability::StripOnlyWhenEnabled);
  EXPECT_EQ(find(compact.strip, "Share"), nullptr);  // folders are not shared
}

TEST(ItemMenu, OwnCommandsBlockEndsWithSignOutOnAShare) {
  ItemMenuContext c = folder();
  c.own_menu_commands = true;
  // The share supplies the sign-out entry. A folder from folder() is local and has none.
  c.smb = SmbKind::Share;
  c.address = "smb://server/share/dir";
  c.search_cache_state = 0;
  const BuiltMenu menu = item_context_menu(c, false);
  const std::string all = labels(menu.entries);
  EXPECT_NE(all.find("Duplicate | Compress to\u2026 | Calculate folder size | Cache this folder for search | "
                     "Sign out of server\u2026 | - | Properties"),
            std::string::npos)
      << all;
  // Signing out is given the full address of the selected item; the server is not cut out of it
  // here.
  EXPECT_EQ(target_of(*find(menu.entries, "Sign out of server\u2026")), c.address);
}

TEST(ItemMenu, LinksInSearchResultsWithoutOwnCommandsOnlyShowTheTarget) {
  ItemMenuContext c = text_file();
  c.is_link = true;
  c.outside_its_folder = true;
  c.own_menu_commands = false;
  const BuiltMenu menu = item_context_menu(c, true);
  // Counted by action and not by label, so the wording may change without touching this test.
  int show_target = 0;
  for (const MenuItem& e : menu.entries)
    if (!e.separator && e.is_window_action("show-target")) ++show_target;
  EXPECT_EQ(show_target, 3);
}

TEST(ItemMenu, ShareWithListsPhonesAsPlainNames) {
  ItemMenuContext c = text_file();
  // The name contains markup, an entity and an underscore. All three must come through unchanged,
  // as they are part of a name and neither formatting nor a mnemonic.
  c.phones = {{"dev-1", "<b>Pixel</b> &amp; _Co"}};
  c.mail_available = true;
  auto share = share_with_submenu(c);
  ASSERT_TRUE(share.has_value());
  EXPECT_EQ(labels(share->submenu), "Mail recipient | <b>Pixel</b> &amp; _Co");
  // The command is given the phone's id, since the name is only for display.
  EXPECT_EQ(target_of(share->submenu[1]), "dev-1");
  // One folder in the selection removes the whole submenu, even though mail and a phone are
  // available.
  c.selection_has_folder = true;
  EXPECT_FALSE(share_with_submenu(c).has_value());
}

// Send to lists its places in a fixed order; a folder among the items refuses Bluetooth and the
// phones, a running operation the copies and shortcuts, a previous version the shortcuts.
TEST(ItemMenu, SendToOrdersItsPlacesAndRefusesWhatCannotRunNow) {
  ItemMenuContext c = text_file();
  // Everything that can appear is made available at once, so the list below shows the complete
  // order.
  c.bluetooth_available = c.desktop_folder_known = c.mail_available = true;
  c.documents_folder = "file:///home/u/Documents";
  c.phones = {{"dev-1", "Pixel"}};
  // The third field marks a network place: true gives Music the Network glyph, false gives Stick
  // the HardDrive glyph. The action is the same for both.
  c.drives = {{"Music", "smb://nas/music", true}, {"Stick", "file:///media/u/STICK", false}};
  const MenuItem plain = send_to_menu(c);
  EXPECT_EQ(labels(plain.submenu),
            "Bluetooth device | Compressed (zipped) folder | Desktop (create shortcut) | Documents | Mail recipient | "
            "Pixel | Music | Stick");
  // Three kinds of target occur: none, a folder address for win.send-to, and a phone id for
  // win.send-to-phone.
  const struct {
    const char* label;
    const char* glyph;
    const char* action;
    const char* target;
  } entries[] = {
      {"Bluetooth device", "Bluetooth", "win.send-to-bluetooth", ""},
      {"Compressed (zipped) folder", "ZipFolder", "win.compress-to-zip", ""},
      {"Desktop (create shortcut)", "TVMonitor", "win.send-to-desktop", ""},
      {"Documents", "Documents", "win.send-to", "file:///home/u/Documents"},
      {"Mail recipient", "Mail", "win.share", ""},
      {"Pixel", "CellPhone", "win.send-to-phone", "dev-1"},
      {"Music", "Network", "win.send-to", "smb://nas/music"},
      {"Stick", "HardDrive", "win.send-to", "file:///media/u/STICK"},
  };
  for (const auto& e : entries) {
    const MenuItem* item = find(plain.submenu, e.label);
    ASSERT_NE(item, nullptr) << e.label;
    EXPECT_EQ(item->glyph, e.glyph) << e.label;
    EXPECT_EQ(item->action, e.action) << e.label;
    EXPECT_EQ(target_of(*item), e.target) << e.label;
    // The base record has neither a folder nor a running operation, so nothing may be refused yet.
    EXPECT_EQ(item->refusal, std::nullopt) << e.label;
  }

  const std::string wait = "Wait for the running file operation to finish.";
  const std::string four = "Four file operations are already running. Wait for one to finish.";
  const std::string old = "Items in a previous version are read-only.";
  // copy is stored in new_job_refusal and busy in busy_refusal. Each pair in refused names an
  // entry and the sentence it must carry, with nullopt for an entry that must stay usable. With
  // four operations running, Documents and Music take the copy sentence, the desktop shortcut
  // takes the busy one, and zipping takes neither.
  const struct {
    const char* what;
    bool folder, previous;
    std::optional<std::string> copy, busy;
    std::vector<std::pair<const char*, std::optional<std::string>>> refused;
  } cases[] = {
      {"a folder among the items", true, false, std::nullopt, std::nullopt,
       {{"Bluetooth device", "Only files can be sent to a Bluetooth device."},
        {"Pixel", "Only files can be sent to a phone."},
        {"Compressed (zipped) folder", std::nullopt}}},
      {"four operations", false, false, four, wait,
       {{"Documents", four}, {"Music", four}, {"Desktop (create shortcut)", wait}, {"Compressed (zipped) folder", std::nullopt}}},
      {"a previous version", false, true, std::nullopt, std::nullopt, {{"Desktop (create shortcut)", old}}},
      {"the window's refusal wins", false, true, std::nullopt, wait, {{"Desktop (create shortcut)", wait}}},
  };
  for (const auto& k : cases) {
    // Each case starts again from the full record, so every place exists and no refusal is left
    // over from the case before.
    ItemMenuContext r = c;
    r.selection_has_folder = k.folder;
    r.in_previous_version = k.previous;
    r.new_job_refusal = k.copy;
    r.busy_refusal = k.busy;
    // The menu is kept in a variable because find returns pointers into its submenu.
    const MenuItem send = send_to_menu(r);
    for (const auto& [label, refusal] : k.refused) {
      const MenuItem* item = find(send.submenu, label);
      ASSERT_NE(item, nullptr) << k.what << ": " << label;
      EXPECT_EQ(item->refusal, refusal) << k.what << ": " << label;
    }
  }
}

TEST(EntryBuilders, ColourTagsCarryKeysChecksAndDots) {
  std::vector<MenuItem> out;
  const std::vector<TagColour> colours = {TagColour::Orange, TagColour::Blue};
  // Bit 4 is set, which is blue, so of the two colours offered only Blue comes out checked.
  // Entries follow the order of the colours passed in.
  colour_tag_entries(colours, ColourTags(1U << 4), out);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(labels(out), "Orange | Blue");
  EXPECT_FALSE(out[0].checked);
  EXPECT_TRUE(out[1].checked);
  EXPECT_EQ(out[1].check, MenuCheck::Fixed);
  EXPECT_EQ(out[1].tag_colour, std::optional<TagColour>(TagColour::Blue));
  EXPECT_TRUE(out[1].is_window_action("toggle-colour-tag"));
  // The target is the lower-case key and not the label "Blue", so the command does not depend on
  // the text shown.
  EXPECT_EQ(target_of(out[1]), "blue");
}

TEST(EntryBuilders, OpenWithApplicationsAreRefusedBySelection) {
  const std::vector<AppRecord> apps = {{"a.desktop", "Alpha", "text-editor"}, {"b.desktop", "Beta", std::nullopt}};
  // One row for each way to be refused, after one where nothing is. The selection rule and the
  // read-only rule are tested apart, so this table says nothing about which wins.
  struct Row {
    bool single;
    bool old;
    std::optional<std::string> refusal;
  };
  for (const Row& row : {Row{true, false, std::nullopt}, Row{false, false, "Select only one item for this command."},
                         Row{true, true, "Items in a previous version are read-only."}}) {
    ItemMenuContext c = text_file();
    c.single = row.single;
    c.in_previous_version = row.old;
    std::vector<MenuItem> out;
    open_with_app_entries(apps, c, out);
    ASSERT_EQ(out.size(), 2U);
    // A refusal hits every application alike, because it comes from the selection and not from the
    // application.
    for (const MenuItem& e : out) EXPECT_EQ(e.refusal, row.refusal);
    EXPECT_EQ(out[0].app_icon, std::optional<std::string>("text-editor"));
    EXPECT_EQ(out[1].app_icon, std::nullopt);
    // An application without an icon of its own still gets the general glyph.
    EXPECT_EQ(out[1].glyph, "Apps");
    EXPECT_EQ(target_of(out[0]), "a.desktop");
  }
}

TEST(EntryBuilders, OpenWithIsOneEntryUntilTwoApplications) {
  ItemMenuContext c = text_file();
  c.open_with_apps = {{"a.desktop", "Alpha", std::nullopt}};
  auto one = open_with_menu_entry(c);
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0].label, "Open with\u2026");
  // One known application is not worth a submenu: the entry itself leads to the chooser.
  EXPECT_TRUE(one[0].submenu.empty());
  c.open_with_apps.push_back({"b.desktop", "Beta", std::nullopt});
  auto two = open_with_menu_entry(c);
  ASSERT_EQ(two.size(), 1U);
  EXPECT_EQ(labels(two[0].submenu), "Alpha | Beta | - | Choose another app");
  // A folder lists each application as "Open with {name}" beside the general entry; two of one
  // name stay apart by their targets.
  ItemMenuContext folder = c;
  // From here on the local variable hides the helper folder(). It is a copy of the file record, so
  // the item class has to be changed by hand.
  folder.item_class = ItemClass::Folder;
  folder.own_menu_commands = true;
  // Both applications share a name on purpose. A builder that looked up or merged applications by
  // label would fail the target checks below.
  folder.open_with_apps = {{"a.desktop", "Text Editor", "text-editor"}, {"b.desktop", "Text Editor", std::nullopt}};
  const auto listed = open_with_menu_entry(folder);
  EXPECT_EQ(labels(listed), "Open with Text Editor | Open with Text Editor | Open folder with\u2026");
  ASSERT_EQ(listed.size(), 3U);
  EXPECT_EQ(target_of(listed[0]), "a.desktop");
  EXPECT_EQ(target_of(listed[1]), "b.desktop");
  // The icon belongs to its own entry: the second one has none and must not take over the first
  // one's, despite the equal name.
  EXPECT_EQ(listed[0].app_icon, std::optional<std::string>("text-editor"));
  EXPECT_EQ(listed[1].app_icon, std::nullopt);
  EXPECT_EQ(listed[0].glyph, "Apps");
  EXPECT_EQ(compress_to_submenu().submenu.size(), 4U);
  EXPECT_EQ(compress_to_submenu().submenu.back().label, "Additional options");
  // Checked for each entry of the submenu, not only for those with a known label.
  for (const MenuItem& e : compress_to_submenu().submenu) EXPECT_FALSE(e.show_icon);
}

// A desktop file of a comparison tool in a private applications folder.
void write_tool(const std::filesystem::path& dir, const std::string& id, const std::string& exec) {
  // The file name is the desktop id that GIO reports. Writing the same id again replaces the file,
  // which the test uses to change a tool, and the stream closes at the end of the statement, so
  // the content is complete by then.
  std::ofstream(dir / id) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec << "\n";
}

// An empty string stands for "no tool found", so the waits below can compare plain strings.
std::string tool_id(ExternalToolKind kind) {
  Ref<GAppInfo> tool = find_external_tool(kind);
  return tool ? g_app_info_get_id(tool.get()) : "";
}

TEST(EntryBuilders, ExternalToolsAreTriedInOrderAndMustTakeFiles) {
  // The test creates and later deletes the applications folder below this path, so the variable
  // must point to a private folder and never to the user's own data.
  const char* data = g_getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  const std::filesystem::path apps = std::filesystem::path(data) / "applications";
  std::filesystem::create_directories(apps);
  // The command is "true" because a desktop file counts only if its program exists, and that one
  // is found on practically any system. %F declares that the tool takes files.
  write_tool(apps, "org.kde.kdiff3.desktop", "true %F");
  write_tool(apps, "org.gnome.Meld.desktop", "true");  // takes neither files nor addresses
  // GIO notices new desktop files through its monitors, from the main loop.
  EXPECT_TRUE(testing::wait_for([] { return tool_id(ExternalToolKind::Compare) == "org.kde.kdiff3.desktop"; }, 5000))
      << tool_id(ExternalToolKind::Compare);
  // Now both tools take files and the answer changes to Meld, which shows that Meld is tried
  // first. Before, it was passed over only for lacking %F.
  write_tool(apps, "org.gnome.Meld.desktop", "true %F");
  EXPECT_TRUE(testing::wait_for([] { return tool_id(ExternalToolKind::Compare) == "org.gnome.Meld.desktop"; }, 5000));
  // Tools are kept apart by kind: the two comparison tools do not answer for searching.
  EXPECT_EQ(tool_id(ExternalToolKind::Search), "");
  // The folder is removed, and the wait then lets GIO notice it, so that later tests do not find
  // these tools.
  std::filesystem::remove_all(apps);
  EXPECT_TRUE(testing::wait_for([] { return tool_id(ExternalToolKind::Compare).empty(); }, 5000));
}

Entry local_entry(const char* name, bool dir, std::optional<ColourTags> tags = std::nullopt) {
  Entry e = Entry::from_parts(std::string("file:///tmp/x/") + name, name, dir, std::nullopt, false, 0);
  e.can_operate = true;
  e.meta.colour_tags = tags;
  return e;
}

TEST(ItemMenuContextTest, CommonTagsAreTheIntersectionOfTaggableItems) {
  const ColourTags red = 1U << 0, blue = 1U << 4;
  const std::vector<Entry> both = {local_entry("a", false, red | blue), local_entry("b", false, blue)};
  // As bits, 10001 for red and blue together with 10000 for blue leaves 10000, blue.
  EXPECT_EQ(common_colour_tags(both), std::optional<ColourTags>(blue));
  std::vector<Entry> untagged = {local_entry("a", false, blue), local_entry("b", false)};
  // An untagged file counts as having no tags, so the common set is 0. That is still a value: the
  // items can be tagged but share nothing. No value at all, as in the two cases below, means that
  // tags cannot be offered.
  EXPECT_EQ(common_colour_tags(untagged), std::optional<ColourTags>(0));
  Entry member = local_entry("c", false, blue);
  // Only the address is changed, to a member of an archive. That one item takes the offer away
  // from the whole selection, although the other could be tagged.
  member.uri = "tw-zip:///tmp/a.zip!/c";
  EXPECT_EQ(common_colour_tags(std::vector<Entry>{both[0], member}), std::nullopt);
  Entry place = local_entry("d", false, blue);
  place.is_virtual = true;
  EXPECT_EQ(common_colour_tags(std::vector<Entry>{place}), std::nullopt);
}

TEST(ItemMenuContextTest, RecordFollowsTheEntryAndTheWindow) {
  // The facts are what the window knows and the entry does not. The cases below copy them and
  // change one or two fields.
  ItemMenuWindowFacts facts;
  facts.location = "file:///tmp/x";
  facts.colour_tags = true;

  Entry recent = local_entry("r.txt", false);
  recent.uri = "recent:///abc";
  recent.meta.recent_target = "file:///home/u/r.txt";
  ItemMenuContext c = build_item_menu_context(recent, std::vector<Entry>{recent}, facts);
  EXPECT_EQ(c.address, "file:///home/u/r.txt");
  EXPECT_TRUE(c.in_recent);
  EXPECT_TRUE(c.outside_its_folder);

  // A bare server and a path inside a share are different kinds. The item menus offer far less for
  // a server.
  EXPECT_EQ(smb_kind_of("smb://server"), SmbKind::Server);
  EXPECT_EQ(smb_kind_of("smb://server/share/dir"), SmbKind::Share);
  EXPECT_EQ(smb_kind_of("file:///srv"), SmbKind::NotSmb);

  ItemMenuWindowFacts busy = facts;
  // Four jobs reach the limit, so both refusals are set: the one for starting another copy and the
  // one for commands that need the window idle.
  busy.window_jobs = 4;
  busy.documents_folder = "file:///home/u/Documents";
  const Entry file = local_entry("f.txt", false);
  c = build_item_menu_context(file, std::vector<Entry>{file}, busy);
  EXPECT_EQ(c.new_job_refusal, std::optional<std::string>("Four file operations are already running. Wait for one to finish."));
  EXPECT_EQ(c.busy_refusal, std::optional<std::string>("Wait for the running file operation to finish."));
  const MenuItem send = send_to_menu(c);
  const MenuItem* documents = find(send.submenu, "Documents");
  ASSERT_NE(documents, nullptr);
  EXPECT_EQ(target_of(*documents), "file:///home/u/Documents");
  // Follows the refusal from the window's job count through the record into the finished submenu,
  // which the Send to test above only feeds in by hand.
  EXPECT_EQ(documents->refusal, c.new_job_refusal) << "a new copy cannot start now";
  EXPECT_EQ(c.delete_label, "Delete");
  ItemMenuWindowFacts bin = facts;
  bin.location = "trash:///";
  // The same file gets another label because of the location alone.
  EXPECT_EQ(build_item_menu_context(file, std::vector<Entry>{file}, bin).delete_label, "Delete permanently");
  // Only the bin's root deletes for good; a folder inside it or a look-alike does not.
  const std::pair<const char*, const char*> labels[] = {
      {"trash://", "Delete permanently"}, {"trash:///", "Delete permanently"}, {"trash:", "Delete"},
      {"trash:///old/", "Delete"},        {"trash:////", "Delete"},            {"file:///trash", "Delete"}};
  for (const auto& [address, label] : labels) EXPECT_EQ(delete_menu_label(address), label) << address;

  // The extension is compared without regard to case, so a.ZIP is an archive.
  Entry zip = local_entry("a.ZIP", false);
  EXPECT_EQ(build_item_menu_context(zip, std::vector<Entry>{zip}, facts).item_class, ItemClass::Archive);
  Entry iso = local_entry("disk.ISO", false);
  iso.uri = "sftp://host/disk.ISO";
  EXPECT_EQ(disk_tool_for(iso), DiskToolOffer::None);
}

// The offer follows the tool the command starts, found under the host root: Disks alone mounts
// no image, and only local items are offered.
TEST(ItemMenuContextTest, DiskToolsAreOfferedOnlyWhenTheirCommandCanRun) {
  const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "tw-disk-tool-root";
  // Clears what an aborted earlier run may have left. A tool still lying there would spoil the
  // checks that expect none.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "usr/bin");
  // Puts an empty script under the test root. The execute permission has to be added, because a
  // file created through a stream does not have it.
  const auto install = [&](const char* program) {
    std::ofstream(root / "usr/bin" / program) << "#!/bin/sh\n";
    std::filesystem::permissions(root / "usr/bin" / program, std::filesystem::perms::owner_all);
  };
  Entry image = local_entry("BACKUP.ISO", false), folder = local_entry("f", true), other = local_entry("a.txt", false);
  Entry remote = local_entry("disk.img", false);
  // The extension alone would qualify this image. Its address is the reason it is never offered,
  // even with every tool in place.
  remote.uri = "smb://nas/share/disk.img";
  const auto offer = [&](const Entry& e) { return disk_tool_for(e, root.string()); };
  // Nothing is installed yet, which gives the starting point. The order of the installs matters,
  // as each check depends on exactly what is there so far.
  EXPECT_EQ(offer(folder), DiskToolOffer::None);
  install("gnome-disks");
  EXPECT_EQ(offer(image), DiskToolOffer::None) << "Disks alone mounts no image";
  install("gnome-disk-image-mounter");
  install("filelight");
  // The image mounter turned the answer for the same file from None to MountImage.
  EXPECT_EQ(offer(image), DiskToolOffer::MountImage);
  EXPECT_EQ(offer(folder), DiskToolOffer::UsageTool);
  // With all tools present, an ordinary file still gets no offer.
  EXPECT_EQ(offer(other), DiskToolOffer::None);
  EXPECT_EQ(offer(remote), DiskToolOffer::None);
  std::filesystem::remove_all(root);
}

TEST(BackgroundMenus, FolderMenusInBothLooks) {
  const BackgroundSubmenus s;
  EXPECT_EQ(labels(folder_background_menu("Undo", "Redo", {}, s, false)),
            "View | Sort by | Group by | Refresh | - | Paste | Undo | Redo | - | Open in Terminal | - | New | - | "
            "Properties");
  const std::vector<AppRecord> five = {{"1", "A", {}}, {"2", "B", {}}, {"3", "C", {}}, {"4", "D", {}}, {"5", "E", {}}};
  const std::string own = labels(folder_background_menu("Undo", "Redo", five, s, true));
  EXPECT_NE(own.find("Open in Terminal | Open with A | Open with B | Open with C | Open with D | Open folder with\u2026 | -"),
            std::string::npos)
      << own;
  const BuiltMenu compact = compact_background_menu({}, s);
  EXPECT_EQ(labels(compact.entries), "View | Sort by | Group by | - | New | Properties | - | Open in Terminal | - | "
                                     "Show more options");
  // Paste is the whole strip here, and it appears only while its action is enabled. That is why it
  // is missing from the compact entries.
  ASSERT_EQ(compact.strip.size(), 1U);
  EXPECT_EQ(compact.strip[0].availability, MenuAvailability::StripOnlyWhenEnabled);
}

TEST(BackgroundMenus, SpecialPagesArchivesAndTheRecycleBin) {
  const BackgroundSubmenus s;
  // No redo label means no Redo entry, so the Home menu ends with Undo.
  const UndoRedoLabels undo{"Undo", std::nullopt};
  const auto home = special_page_background_menu(SpecialPage::Home, undo, false, s, false);
  EXPECT_EQ(labels(home), "View | Sort by | Group by | - | Undo");
  // Sort by keeps its place on pages that cannot be sorted, but is refused. There is no sentence
  // with it, so it is simply unavailable.
  EXPECT_EQ(home[1].availability, MenuAvailability::Refused);
  EXPECT_EQ(home[1].refusal, std::nullopt);
  // The same undo label is passed in, yet the compact look leaves Undo to "Show more options".
  EXPECT_EQ(labels(special_page_background_menu(SpecialPage::Network, undo, false, s, true)),
            "View | Sort by | Group by | - | Show more options");
  EXPECT_EQ(labels(special_page_background_menu(SpecialPage::ThisPc, {}, false, s, false)),
            "View | Sort by | Group by | - | Add a network location");

  EXPECT_EQ(labels(archive_background_menu(false)), "Extract all\u2026 | Refresh");
  // Passing false gives the archive item menu without Rename.
  EXPECT_EQ(find(archive_items_menu(false), "Rename"), nullptr);
  EXPECT_EQ(labels(compact_recycle_bin_background_menu({}, s)),
            "View | Sort by | Group by | Refresh | - | Empty Recycle Bin | Properties | - | Show more options");
  // The argument tells whether a single item is selected. With false, Properties stays in the list
  // and is refused.
  EXPECT_EQ(find(recycle_bin_items_menu(false), "Properties")->refusal,
            std::optional<std::string>("Select only one item for this command."));

  ItemMenuContext c = text_file();
  // Phones and mail are absent from this record, so Bluetooth is what gives "Share with" something
  // to offer.
  c.bluetooth_available = true;
  const BuiltMenu bin = compact_recycle_bin_items_menu(c);
  EXPECT_EQ(labels(bin.entries), "Share with | Restore | Compress to\u2026 | Properties | - | Show more options");
  EXPECT_EQ(bin.entries[0].refusal, std::optional<std::string>("Restore the item to compress or share it."));
  EXPECT_EQ(bin.entries[2].refusal, bin.entries[0].refusal);
  // The refused entry keeps its submenu. Only the refusal tells that it cannot be used in the bin.
  EXPECT_FALSE(bin.entries[2].submenu.empty());
  EXPECT_EQ(labels(bin.strip), "Cut | Delete");
  EXPECT_EQ(labels(recycle_bin_items_menu(true)), "Restore | - | Cut | - | Delete | - | Properties");
}

// Empty sections stand at the start, twice in a row in the middle, and at the end, the three
// places where a stray separator could appear. Only one separator may remain, between A and B.
TEST(BackgroundMenus, JoiningDropsEmptySections) {
  EXPECT_EQ(labels(join_menu_sections({{}, {MenuItem::create("A", "", WindowAction::Open)}, {}, {},
                                       {MenuItem::create("B", "", WindowAction::Open)}, {}})),
            "A | - | B");
  EXPECT_TRUE(join_menu_sections({{}, {}}).empty());
}

TEST(BackgroundMenus, TerminalOnlyWhereOneCanOpen) {
  struct Row {
    const char* address;
    bool allowed;
  };
  for (const Row& row : {Row{"file:///home/u", true}, Row{"smb://server/share", true}, Row{"smb://server", false},
                         Row{"sftp://host/dir", true}, Row{"mtp://phone/", false}, Row{"recent:///", false},
                         Row{"trash:///", false}, Row{"tw-zip:///a.zip!/", false}, Row{"tw:home", false}}) {
    EXPECT_EQ(address_allows_terminal(row.address), row.allowed) << row.address;
  }
  std::vector<MenuItem> menu = folder_background_menu("Undo", "Redo", {}, {}, false);
  // Changes the finished menu in place, so the entry keeps its position and the layout does not
  // vary with the location.
  refuse_terminal_entries(menu);
  EXPECT_EQ(find(menu, "Open in Terminal")->availability, MenuAvailability::Refused);
  EXPECT_EQ(find(menu, "Open in Terminal")->refusal, std::nullopt);
}

TEST(Dispatch, ChoosesTheMenuForPlaceAndSelection) {
  struct Row {
    const char* location;
    bool selected;
    bool compact;
    MenuCase menu;
    bool shown_compact;
  };
  for (const Row& row : {
           Row{"tw-zip:///a.zip!/", true, true, MenuCase::ArchiveItems, false},
           Row{"tw-zip:///a.zip!/", false, true, MenuCase::ArchiveBackground, true},
           Row{"tw:home", false, true, MenuCase::SpecialPageBackground, true},
           Row{"tw:home", true, false, MenuCase::Items, false},
           Row{"trash:///", true, true, MenuCase::RecycleBinItems, true},
           Row{"trash:///sub", false, true, MenuCase::FolderBackground, true},
           Row{"tw:gallery", true, true, MenuCase::GalleryItems, true},
           Row{"file:///tmp", false, false, MenuCase::FolderBackground, false},
       }) {
    const MenuChoice choice = choose_context_menu(row.location, row.selected, row.compact);
    EXPECT_EQ(choice.menu, row.menu) << row.location;
    // The look is checked separately from the menu, since a right menu in the wrong look would
    // otherwise pass.
    EXPECT_EQ(choice.compact, row.shown_compact) << row.location;
  }
}

TEST(Dispatch, AdministratorTargetIsOneLocalFolder) {
  const Entry dir = local_entry("d", true);
  const Entry file = local_entry("f", false);
  const std::vector<std::string> none;
  // With nothing selected the shown folder is the target. The path stays the same and only the
  // scheme changes from file to admin.
  EXPECT_EQ(administrator_target({}, "file:///srv/www", none), std::optional<std::string>("admin:///srv/www"));
  EXPECT_EQ(administrator_target(std::vector<Entry>{dir}, "file:///tmp/x", none),
            std::optional<std::string>("admin:///tmp/x/d"));
  EXPECT_EQ(administrator_target(std::vector<Entry>{file}, "file:///tmp/x", none), std::nullopt);
  // Passing the same folder twice is enough, as the number of selected items is what counts.
  EXPECT_EQ(administrator_target(std::vector<Entry>{dir, dir}, "file:///tmp/x", none), std::nullopt);
  EXPECT_EQ(administrator_target({}, "sftp://host/x", none), std::nullopt);
  // No roots are passed here, so the .snapshots part of the path must be recognised by itself.
  EXPECT_EQ(administrator_target({}, "file:///mnt/.snapshots/1/x", none), std::nullopt);
  // A snapshot collection the versions service remembers, named without any marker.
  const std::vector<std::string> roots{"file:///backups/daily"};
  EXPECT_EQ(administrator_target({}, "file:///backups/daily/2024-01-01/x", roots), std::nullopt);
  // The remembered root must match whole path parts. "dailyish" begins with "daily" but is a
  // different folder, so a plain prefix comparison would refuse it by mistake.
  EXPECT_EQ(administrator_target({}, "file:///backups/dailyish", roots), std::optional<std::string>("admin:///backups/dailyish"));
}

}  // namespace
}  // namespace tw
