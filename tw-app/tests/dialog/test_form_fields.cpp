/*
 * Checks the helpers that build labelled form rows, the text shown for a destination, and the
 * wiring of Enter and Copy version. The first two tests look at return values and widget
 * properties without showing a window. The last one presents a real window with a dialog layer and
 * sends it keys and clicks, so it needs a display and the main loop.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/tests/support/press.hpp"

namespace tw {
namespace {

TEST(FormFields, RowsAndLimits) {
    gtk_init();
    // The new box is floating; sinking it gives the test its own reference, which keeps the
    // appended rows alive to the end.
    auto box = Ref<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    GtkEntry* entry = labelled_entry(GTK_BOX(box.get()), "_Archive name:", "photos.zip");
    // The lookup relies on the helper appending the label directly before the entry.
    GtkWidget* label = gtk_widget_get_prev_sibling(GTK_WIDGET(entry));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "field-label"));
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(label)), GTK_WIDGET(entry));
    // GTK strips the mnemonic underscore from this text, so "_Archive name:" reads back without
    // it.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Archive name:");

    LabelledSpin spin = labelled_spin_button(GTK_BOX(box.get()), "_Parts:");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin.spin), 1);
    // Values outside the range are clamped, not refused: 5000000 becomes 999999 and -3 becomes 0,
    // although the row starts at 1.
    gtk_spin_button_set_value(spin.spin, 5000000);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin.spin), 999999);
    gtk_spin_button_set_value(spin.spin, -3);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin.spin), 0);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(spin.box)), box.get());

    GtkDropDown* fixed = labelled_drop_down_fixed(GTK_BOX(box.get()), "Method:",
                                                  {"Store", "A much longer method name than fits"});
    int w = 0;
    gtk_widget_get_size_request(GTK_WIDGET(fixed), &w, nullptr);
    // The requested width stays 220 even though the second method name is longer than fits.
    EXPECT_EQ(w, 220);
    EXPECT_EQ(gtk_widget_get_halign(GTK_WIDGET(fixed)), GTK_ALIGN_START);
    GtkCheckButton* check = new_checkbox_row("Delete files after archiving", true);
    EXPECT_TRUE(gtk_check_button_get_active(check));
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(check), "checkbox-row"));
    // This row is not put in a container, so its floating reference is sunk and then dropped here;
    // otherwise the widget would leak.
    g_object_ref_sink(check);
    g_object_unref(check);
}

TEST(FormFields, DestinationText) {
    EXPECT_EQ(destination_display_text("file:///home/ann/Documents", "report.odt"),
              "/home/ann/Documents/report.odt");
    EXPECT_EQ(destination_display_text("/tmp", "x"), "/tmp/x");
    // A lone 0xFF byte is not valid UTF-8 and is shown as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(destination_display_text("file:///tmp", "bad\xff"), "/tmp/bad\xEF\xBF\xBD");
    const std::string remote = destination_display_text("sftp://server/share", "a.txt");
    EXPECT_TRUE(remote == "sftp://server/share/a.txt") << remote;
}

// Enter in the name field presses Create; Copy version refuses an empty destination in the form
// and, once one is typed, closes the form before it starts. Both in a shown window, by keys and
// the pointer.
TEST(FormFields, EnterClicksCreateAndCopyVersionValidates) {
  gtk_init();
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 600, 400);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* entry = gtk_entry_new();
  GtkWidget* create = gtk_button_new_with_label("Create");
  gtk_box_append(GTK_BOX(box), entry);
  gtk_box_append(GTK_BOX(box), create);
  gtk_window_set_child(window, box);
  TwDialogLayer* layer = DialogLayer::install(window);
  gtk_window_present(window);
  int clicks = 0;
  connect(create, "clicked", [&](GtkButton*) { ++clicks; }).release();
  activate_clicks(GTK_ENTRY(entry), GTK_BUTTON(create));
  ASSERT_TRUE(testing::press_detail::click_into(entry));
  ASSERT_TRUE(testing::press_keys("Return"));
  // The click may arrive after the key call returns, so the loop is run for up to two seconds. The
  // exact count after it would also catch a press counted twice by then.
  testing::press_detail::spin_until([&] { return clicks > 0; }, 2000);
  EXPECT_EQ(clicks, 1);

  TwDialogFrame* frame = DialogFrame::create("Restore a copy", FrameWidth::Normal);
  GtkEntry* destination = labelled_entry(DialogFrame::of(frame).body(), "Copy to:", "");
  GtkButton* copy = DialogFrame::of(frame).add_button("Copy version", DialogButtonStyle::Accent);
  std::vector<std::string> started;
  bool closed = false;
  // The window goes before what its handlers point at, also when the test stops early.
  const struct Closing {
    GtkWindow* window;
    // Locals are destroyed in reverse order, so this runs while clicks, started and closed still
    // exist.
    ~Closing() { gtk_window_destroy(window); }
  } closing{window};
  connect(frame, "closed", [&](TwDialogFrame*) { closed = true; }).release();
  connect_copy_version(
      copy, frame, destination,
      [](const std::string& typed) -> std::expected<std::string, std::string> {
        // The check returns either the full destination or the message for the form's error label;
        // the second callback receives the checked path, not the typed text.
        if (typed.empty()) return std::unexpected(std::string("Type a folder to copy to."));
        return "/home/ann/" + typed;
      },
      [&](const std::string& to) {
        EXPECT_TRUE(closed);  // the form closes first
        started.push_back(to);
      });
  DialogLayer::show_frame(window, frame);
  ASSERT_TRUE(testing::press(GTK_WIDGET(copy)));
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(closed);
  EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(frame).error_label()), "Type a folder to copy to.");
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(destination), "Restored"));
  ASSERT_TRUE(testing::press(GTK_WIDGET(copy)));
  // One entry shows that the refused first press started nothing and the second started once, with
  // "Restored" turned into "/home/ann/Restored".
  EXPECT_EQ(started, std::vector<std::string>{"/home/ann/Restored"});
  EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);
}

}  // namespace
}  // namespace tw
