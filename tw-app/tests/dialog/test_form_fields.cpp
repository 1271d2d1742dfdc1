#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/dialog/form_fields.hpp"

namespace tw {
namespace {

TEST(FormFields, RowsAndLimits) {
    gtk_init();
    auto box = Ref<GtkWidget>::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    GtkEntry* entry = labelled_entry(GTK_BOX(box.get()), "_Archive name:", "photos.zip");
    GtkWidget* label = gtk_widget_get_prev_sibling(GTK_WIDGET(entry));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "field-label"));
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(label)), GTK_WIDGET(entry));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Archive name:");

    LabelledSpin spin = labelled_spin_button(GTK_BOX(box.get()), "_Parts:");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin.spin), 1);
    gtk_spin_button_set_value(spin.spin, 5000000);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin.spin), 999999);
    gtk_spin_button_set_value(spin.spin, -3);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(spin.spin), 0);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(spin.box)), box.get());

    GtkDropDown* fixed = labelled_drop_down_fixed(GTK_BOX(box.get()), "Method:",
                                                  {"Store", "A much longer method name than fits"});
    int w = 0;
    gtk_widget_get_size_request(GTK_WIDGET(fixed), &w, nullptr);
    EXPECT_EQ(w, 220);
    EXPECT_EQ(gtk_widget_get_halign(GTK_WIDGET(fixed)), GTK_ALIGN_START);
    GtkCheckButton* check = new_checkbox_row("Delete files after archiving", true);
    EXPECT_TRUE(gtk_check_button_get_active(check));
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(check), "checkbox-row"));
    g_object_ref_sink(check);
    g_object_unref(check);
}

TEST(FormFields, DestinationText) {
    EXPECT_EQ(destination_display_text("file:///home/ann/Documents", "report.odt"),
              "/home/ann/Documents/report.odt");
    EXPECT_EQ(destination_display_text("/tmp", "x"), "/tmp/x");
    EXPECT_EQ(destination_display_text("file:///tmp", "bad\xff"), "/tmp/bad\xEF\xBF\xBD");
    const std::string remote = destination_display_text("sftp://server/share", "a.txt");
    EXPECT_TRUE(remote == "sftp://server/share/a.txt") << remote;
}

TEST(FormFields, EnterClicksCreateAndCopyVersionValidates) {
    gtk_init();
    auto entry = Ref<GtkWidget>::sink(gtk_entry_new());
    auto create = Ref<GtkWidget>::sink(gtk_button_new_with_label("Create"));
    int clicks = 0;
    connect(create.get(), "clicked", [&](GtkButton*) { ++clicks; }).release();
    activate_clicks(GTK_ENTRY(entry.get()), GTK_BUTTON(create.get()));
    g_signal_emit_by_name(entry.get(), "activate");
    EXPECT_EQ(clicks, 1);

    auto frame = Ref<TwDialogFrame>::sink(DialogFrame::create("Restore a copy", FrameWidth::Normal));
    GtkEntry* destination = labelled_entry(DialogFrame::of(frame.get()).body(), "Copy to:", "");
    GtkButton* copy = DialogFrame::of(frame.get()).add_button("Copy version", DialogButtonStyle::Accent);
    std::vector<std::string> started;
    bool closed = false;
    connect(frame.get(), "closed", [&](TwDialogFrame*) { closed = true; }).release();
    connect_copy_version(
        copy, frame.get(), destination,
        [](const std::string& typed) -> std::expected<std::string, std::string> {
            if (typed.empty()) return std::unexpected(std::string("Type a folder to copy to."));
            return "/home/ann/" + typed;
        },
        [&](const std::string& to) {
            EXPECT_TRUE(closed);  // the form closes first
            started.push_back(to);
        });
    g_signal_emit_by_name(copy, "clicked");
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(closed);
    EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(frame.get()).error_label()),
                 "Type a folder to copy to.");
    gtk_editable_set_text(GTK_EDITABLE(destination), "Restored");
    g_signal_emit_by_name(copy, "clicked");
    EXPECT_EQ(started, std::vector<std::string>{"/home/ann/Restored"});
}

}  // namespace
}  // namespace tw
