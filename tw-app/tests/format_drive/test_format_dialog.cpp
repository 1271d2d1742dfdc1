// The Format and Rename dialogs as the user meets them: the file system they open on, the
// allocation rows, the label entry that takes only what the file system accepts, the defaults
// button and what Start hands on.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/format_drive/format_dialog.hpp"
#include "tw-app/tests/support/press.hpp"

// Each dialog is built over a made-up DriveRecord and driven through its real widgets, which are
// found by type in the widget tree because the tests hold only the dialog. The fixture's open()
// presents a Format dialog and remembers its two drop-downs and its label entry; pressing Start
// calls back into the fixture, which collects the requests in started_. The tests then compare the
// widgets' state, and what was handed on, with the expected choice. Rename dialogs are built
// directly in their test, with a callback of their own.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GTK has to be initialised before any test creates a widget.
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

using F = FileSystemKind;

// Walks depth first, a parent before its children and siblings in order, so the index of a match
// is its place in the tree. The cast is unchecked towards Widget: the caller must pass the GType
// that belongs to it.
template <typename Widget>
void collect(GtkWidget* widget, GType type, std::vector<Widget*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) out.push_back(reinterpret_cast<Widget*>(widget));
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect(c, type, out);
}

template <typename Widget>
std::vector<Widget*> all_of(TwDialog* dialog, GType type) {
  std::vector<Widget*> out;
  collect(GTK_WIDGET(dialog), type, out);
  return out;
}

// Works only for a drop-down whose model is a GtkStringList.
std::vector<std::string> rows_of(GtkDropDown* drop) {
  std::vector<std::string> out;
  GListModel* model = gtk_drop_down_get_model(drop);
  for (guint i = 0; i < g_list_model_get_n_items(model); ++i)
    out.emplace_back(gtk_string_list_get_string(GTK_STRING_LIST(model), i));
  return out;
}

// With nothing selected GTK reports an invalid position far beyond the rows, and at() then throws
// instead of reading out of range.
std::string selected_of(GtkDropDown* drop) { return rows_of(drop).at(gtk_drop_down_get_selected(drop)); }

void press(TwDialog* dialog, const char* label) { ASSERT_TRUE(testing::press_button(GTK_WIDGET(dialog), label)); }

// Lets callbacks queued by a press run. The count is capped, so a source that is always ready
// cannot hold the test, and no pass blocks.
void spin() {
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
}

// Typing at the end of the entry, on the real keyboard.
void type_into(GtkEntry* entry, const std::string& text) { ASSERT_TRUE(testing::type_at_end(GTK_WIDGET(entry), text)); }

DriveRecord record_of(std::optional<F> kind, std::uint64_t size, std::string label = "") {
  DriveRecord r;
  r.object_path = "/org/freedesktop/UDisks2/block_devices/sdb1";
  r.kind = kind;
  r.size = size;
  r.label = std::move(label);
  return r;
}

// The widget pointers are borrowed from the dialog opened last: they are replaced by the next
// open() and must not be used once that dialog is destroyed. GoogleTest makes a new fixture object
// for each test, so started_ begins empty.
class FormatDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = GTK_WINDOW(gtk_window_new());
    gtk_window_present(parent_);
  }
  void TearDown() override { gtk_window_destroy(parent_); }
  TwDialog* open(const DriveRecord& record, std::vector<F> offered = {F::Exfat, F::Fat, F::Ntfs, F::Ext4}) {
    TwDialog* dialog = build_format_dialog(parent_, "Stick", record, std::move(offered),
                                           [this](TwDialog*, FormatRequest r) { started_.push_back(std::move(r)); });
    Dialog::of(dialog).present();
    auto drops = all_of<GtkDropDown>(dialog, GTK_TYPE_DROP_DOWN);
    // The index is the only thing that tells the two drop-downs apart: file system first,
    // allocation size second. Another drop-down in the dialog, or a changed order, breaks this
    // lookup.
    EXPECT_EQ(drops.size(), 2u);
    file_system_ = drops.at(0);
    unit_ = drops.at(1);
    label_ = all_of<GtkEntry>(dialog, GTK_TYPE_ENTRY).at(0);
    return dialog;
  }
  GtkWindow* parent_ = nullptr;
  GtkDropDown* file_system_ = nullptr;
  GtkDropDown* unit_ = nullptr;
  GtkEntry* label_ = nullptr;
  std::vector<FormatRequest> started_;
};

// A known file system is kept if it is offered. Otherwise size decides: 34359738368 bytes is 32 *
// 1024^3 and still opens on FAT, while one byte more opens on exFAT. Where FAT is not offered,
// exFAT is taken even for a tiny drive, and with neither on offer the case expects NTFS, the first
// in its list.
TEST(FormatDialogChoice, TheFileSystemItOpensOn) {
  const std::vector<F> all = {F::Exfat, F::Fat, F::Ntfs, F::Ext4};
  const std::vector<F> no_fat = {F::Exfat, F::Ntfs, F::Ext4};
  const struct {
    std::optional<F> kind;
    std::uint64_t size;
    std::vector<F> offered;
    F opens;
  } cases[] = {
      {F::Ext4, 1, all, F::Ext4},
      {std::nullopt, 34359738368ull, all, F::Fat},
      {std::nullopt, 34359738369ull, all, F::Exfat},
      {F::Fat, 1, no_fat, F::Exfat},
      {std::nullopt, 1, {F::Ntfs, F::Ext4}, F::Ntfs},
  };
  for (const auto& c : cases)
    EXPECT_EQ(initial_format_kind(record_of(c.kind, c.size), c.offered), c.opens) << c.size;
}

TEST_F(FormatDialog, AllocationRowsFollowTheFileSystemAndTheCapacity) {
  TwDialog* dialog = open(record_of(F::Ext4, 8000000000ull));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Format Stick");
  EXPECT_EQ(selected_of(file_system_), "ext4");
  EXPECT_EQ(rows_of(unit_), (std::vector<std::string>{"Default allocation size", "1024 bytes", "2048 bytes", "4096 bytes"}));
  gtk_drop_down_set_selected(file_system_, 0);  // exFAT
  const auto exfat = rows_of(unit_);
  // Row 0 is the default and the sizes double from row to row: row 5 is 8192 bytes, row 6 is 16
  // kilobytes, and twelve doublings from row 5 reach 32768 kilobytes at row 17, which makes 18
  // rows.
  ASSERT_EQ(exfat.size(), 18u);
  EXPECT_EQ(exfat[6], "16 kilobytes");
  EXPECT_EQ(exfat[5], "8192 bytes");
  EXPECT_EQ(exfat.back(), "32768 kilobytes");
  gtk_window_destroy(GTK_WINDOW(dialog));

  // For a drive this small FAT32 is still chosen, but no explicit size is offered beside the
  // default.
  dialog = open(record_of(std::nullopt, 33548799));
  EXPECT_EQ(selected_of(file_system_), "FAT32");
  EXPECT_EQ(rows_of(unit_), std::vector<std::string>{"Default allocation size"});
  gtk_window_destroy(GTK_WINDOW(dialog));
}

TEST_F(FormatDialog, TheLabelTakesOnlyWhatTheFileSystemAccepts) {
  TwDialog* dialog = open(record_of(F::Ext4, 8000000000ull, "old"));
  gtk_editable_set_text(GTK_EDITABLE(label_), "");
  type_into(label_, "abcdefghijklmnop");  // 16, the ext4 limit
  type_into(label_, "q");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label_)), "abcdefghijklmnop");
  gtk_drop_down_set_selected(file_system_, 1);  // FAT32
  // Changing the file system cuts text that is already there: 16 letters become the first 11,
  // ending at k.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label_)), "abcdefghijk");
  EXPECT_EQ(gtk_entry_get_max_length(label_), 11);

  gtk_drop_down_set_selected(file_system_, 0);  // exFAT
  gtk_editable_set_text(GTK_EDITABLE(label_), "ab");
  type_into(label_, ":");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label_)), "ab");
  // Refused characters are dropped one by one and the rest is kept, so "ab" plus "c:d:e" gives
  // "abcde". Of the seven letters typed next only six fit, since 5 + 6 = 11.
  type_into(label_, "c:d:e");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label_)), "abcde");
  type_into(label_, "fghijkl");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label_)), "abcdefghijk");
  type_into(label_, "x");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label_)), "abcdefghijk");
  gtk_window_destroy(GTK_WINDOW(dialog));
}

TEST_F(FormatDialog, DefaultsComeBackAndStartHandsOnTheChoice) {
  TwDialog* dialog = open(record_of(std::nullopt, 8000000000ull, "my:stick"));
  // The label the drive already has is filtered too: with no known file system, 8000000000 bytes
  // opens on FAT32, which drops the colon.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label_)), "mystick");
  GtkCheckButton* quick = all_of<GtkCheckButton>(dialog, GTK_TYPE_CHECK_BUTTON).at(0);
  // The file system is set before the size, because the size rows follow it. Row 3 means 4096
  // bytes only in the ext4 list.
  gtk_drop_down_set_selected(file_system_, 3);  // ext4
  gtk_drop_down_set_selected(unit_, 3);         // 4096 bytes
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(quick), false));
  type_into(label_, "2");
  press(dialog, "Start");
  spin();
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].kind, F::Ext4);
  EXPECT_EQ(started_[0].allocation_unit, 4096u);
  EXPECT_EQ(started_[0].label, "mystick2");
  EXPECT_FALSE(started_[0].quick);

  std::vector<GtkButton*> buttons = all_of<GtkButton>(dialog, GTK_TYPE_BUTTON);
  for (GtkButton* b : buttons) {
    // A button without a text label returns null here, and building a std::string from null is
    // undefined, so the null test comes first.
    if (const char* l = gtk_button_get_label(b); l != nullptr && std::string(l) == "Restore device defaults") {
      ASSERT_TRUE(testing::press(GTK_WIDGET(b)));
    }
  }
  EXPECT_EQ(selected_of(file_system_), "FAT32");
  EXPECT_EQ(gtk_drop_down_get_selected(unit_), 0u);
  EXPECT_TRUE(gtk_check_button_get_active(quick));
  // Restoring the defaults resets the file system, the size and the quick tick, but leaves the
  // typed label alone.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(label_)), "mystick2");
  // The dialog stays for another start.
  press(dialog, "Start");
  spin();
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_[1].kind, F::Fat);
  // The default row is handed on as no value, not as a number of bytes.
  EXPECT_EQ(started_[1].allocation_unit, std::nullopt);
  EXPECT_TRUE(started_[1].quick);
  gtk_window_destroy(GTK_WINDOW(dialog));
}

// With no known file system neither a character filter nor a length limit applies: 3 + 2 + 40 = 45
// characters arrive whole, colons and inner space included. With exFAT the same label loses its
// colon on opening, and a typed "*" is refused.
TEST_F(FormatDialog, ARenameWithoutAKnownFileSystemTakesAnyText) {
  std::vector<std::string> renamed;
  TwDialog* dialog = build_rename_dialog(parent_, "Stick", record_of(std::nullopt, 1, "a:b"),
                                         [&](TwDialog*, std::string label) { renamed.push_back(std::move(label)); });
  Dialog::of(dialog).present();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Rename Stick");
  GtkEntry* entry = all_of<GtkEntry>(dialog, GTK_TYPE_ENTRY).at(0);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "a:b");
  const std::string long_text(40, 'x');
  type_into(entry, " :" + long_text);
  press(dialog, "Rename");
  spin();
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0], "a:b :" + long_text) << "as typed, not trimmed";
  gtk_window_destroy(GTK_WINDOW(dialog));

  dialog = build_rename_dialog(parent_, "Stick", record_of(F::Exfat, 1, "a:b"), [](TwDialog*, std::string) {});
  Dialog::of(dialog).present();
  entry = all_of<GtkEntry>(dialog, GTK_TYPE_ENTRY).at(0);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "ab");
  type_into(entry, "*c");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "abc");
  gtk_window_destroy(GTK_WINDOW(dialog));
}

}  // namespace
}  // namespace tw
