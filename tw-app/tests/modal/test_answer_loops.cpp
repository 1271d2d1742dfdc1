/*
 * Runs the dialogs' answer loops against real GTK windows, and checks the address text that the
 * network location form turns its fields into. A loop test presents a window and a dialog, starts
 * the loop, presses a response button through the shared helper and spins the default main context
 * so that the loop can react. Results come back through callbacks that write into the test's own
 * locals, so a loop has to be over, by an answer or by its window going, before those locals die.
 * Weak references show whether a finished loop has let go of its dialog.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "tw-app/modal/answer_loops.hpp"
#include "tw-app/tests/support/press.hpp"

// GoogleTest takes its own flags out of argv first. GTK has to be up before a test makes a widget,
// and gtk_init() ends the process when there is no display, so even the address tests need one.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init();
    return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// Runs the main context for the whole time and has no early exit, so it also suits checks that
// something did not happen. The monotonic clock counts microseconds: the default 50 ms becomes 50
// * 1000 = 50000.
void spin(int ms = 50) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

TEST(NetworkLocationAddress, BuildsTheAddress) {
    const struct {
        guint type;
        const char* folder;
        const char* port;
        const char* user;
        const char* want;
    } cases[] = {
        {2, "/srv/ftp/", "", "", "ftp://srv/ftp/"},
        {0, "  \\\\server\\share  ", "", "", "\\\\server\\share"},
        {1, "\\\\server/share/docs", "2222", "", "sftp://server:2222/share/docs"},
        {6, "host/export", "", "me", "nfs://host/export"},
        {4, "sftp://host/dir", "99", "someone", "sftp://host/dir"},
        {0, "sftp://host/dir", "", "", "sftp://host/dir"},
        {3, "host", "", "", "ftps://host/"},
        {5, "host\\odd/path", "443", "", "davs://host\\odd:443/path"},
        {9, "plain", "", "", "plain"},  // beyond 6 counts as a Windows share
        {1, "server/dir", " 22 ", " ann ", "sftp://ann@server:22/dir"},
        // The user name is encoded: it never changes the host or adds a port.
        {1, "server/dir", "", "me@corp.com", "sftp://me%40corp.com@server/dir"},
        {2, "server/dir", "", "a:b/c?d#e", "ftp://a%3Ab%2Fc%3Fd%23e@server/dir"},
        {1, "server", "", "ünï", "sftp://%C3%BCn%C3%AF@server/"},
        {1, "server", "1", "", "sftp://server:1/"},
        {1, "server", "65535", "", "sftp://server:65535/"},
    };
    for (const auto& c : cases) {
        auto address = network_location_address(c.type, c.folder, c.port, c.user);
        // Checked with ASSERT because the next line dereferences the result. The streamed error()
        // is evaluated only when the check fails, which is when there is an error to read.
        ASSERT_TRUE(address) << c.folder << ": " << address.error();
        EXPECT_EQ(*address, c.want) << c.folder;
    }
}

TEST(NetworkLocationAddress, RefusesBadPorts) {
    // Zero and 65536 lie just outside the range, and 99999999999 does not fit in 32 bits. The rest
    // are signs, a trailing letter, an inner space, hex and non-ASCII digits. Spaces around a port
    // are fine, as " 22 " in the table above shows.
    for (const char* port : {"0", "65536", "99999999999", "-1", "22a", "2 2", "+22", "0x16", "٢٢"}) {
        auto address = network_location_address(1, "server/dir", port, "");
        ASSERT_FALSE(address) << port;
        EXPECT_EQ(address.error(), "The port must be a number from 1 to 65535.");
    }
}

// Holds borrowed pointers and has no destructor: a test that makes a Form destroys the window
// itself, and must not touch the widgets after that.
struct Form {
    GtkWindow* window;
    TwDialog* dialog;
    NetworkLocationForm form;
    Form() {
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(window);
        dialog = Dialog::create(window, "Add a network location", "");
        const char* types[] = {"Windows share (SMB)", "SSH (SFTP)", "FTP", "FTP with TLS (FTPS)",
                               "WebDAV", "Secure WebDAV (HTTPS)", "NFS", nullptr};
        form.type = GTK_DROP_DOWN(gtk_drop_down_new_from_strings(types));
        form.folder = GTK_ENTRY(gtk_entry_new());
        form.port = GTK_ENTRY(gtk_entry_new());
        form.user = GTK_ENTRY(gtk_entry_new());
        form.display_name = GTK_ENTRY(gtk_entry_new());
        form.save = GTK_CHECK_BUTTON(gtk_check_button_new_with_label("Save"));
        Dialog& d = Dialog::of(dialog);
        for (GtkWidget* w : {GTK_WIDGET(form.type), GTK_WIDGET(form.folder), GTK_WIDGET(form.port),
                             GTK_WIDGET(form.user), GTK_WIDGET(form.display_name),
                             GTK_WIDGET(form.save)}) {
            d.append_body(w);
        }
        // Cancel goes in first, so Connect is button 1, the one that answer() presses.
        d.add_cancel_button();
        d.add_response("Connect", DialogButtonStyle::Accent);
        d.present();
    }
    void answer() { tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[1])); }
};

TEST(AnswerLoops, NetworkLocationHandsTheRequestOn) {
    Form f;
    std::vector<ConnectionRequest> requests;
    // Starting the loop returns at once, before anything is typed, so the fields are read when
    // Connect is pressed. The callback captures locals by reference.
    run_network_location_loop(f.dialog, f.window, f.form,
                              [&](GtkWindow* w, TwDialog* d, const ConnectionRequest& r) {
                                  EXPECT_EQ(w, f.window);
                                  EXPECT_EQ(d, f.dialog);
                                  requests.push_back(r);
                              });
    gtk_drop_down_set_selected(f.form.type, 1);
    gtk_editable_set_text(GTK_EDITABLE(f.form.folder), "files.corp.com/home");
    gtk_editable_set_text(GTK_EDITABLE(f.form.port), "70000");
    f.answer();
    spin();
    EXPECT_TRUE(requests.empty());  // a bad port stays in the dialog
    GtkLabel* error = Dialog::of(f.dialog).frame_state().error_label();
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(error)));
    EXPECT_STREQ(gtk_label_get_text(error), "The port must be a number from 1 to 65535.");

    // Pressing Connect again on the same dialog shows that the loop went on waiting after the
    // refused port.
    gtk_editable_set_text(GTK_EDITABLE(f.form.port), "2222");
    gtk_editable_set_text(GTK_EDITABLE(f.form.user), "me@evil.example");
    gtk_editable_set_text(GTK_EDITABLE(f.form.display_name), " Home ");
    gtk_check_button_set_active(f.form.save, true);
    f.answer();
    spin();
    // The lines below index the first request, so the test has to stop here if there is none.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].address, "sftp://me%40evil.example@files.corp.com:2222/home");
    EXPECT_EQ(requests[0].display_name, " Home ");  // as typed
    // The inverse of the Save box ticked above.
    EXPECT_FALSE(requests[0].temporary);
    EXPECT_FALSE(requests[0].different_credentials);
    EXPECT_FALSE(requests[0].drive_label);

    // The answer loop ends on the empty answer; the window going first drops requests.
    gtk_window_destroy(f.window);
    spin();
}

TEST(AnswerLoops, DisconnectClosesTheDialogFirst) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    TwDialog* dialog = Dialog::create(window, "Disconnect this mount?", "");
    Dialog::of(dialog).add_cancel_button();
    Dialog::of(dialog).add_response("Disconnect", DialogButtonStyle::Danger);
    Dialog::of(dialog).present();
    // A strong reference would itself keep the dialog alive and defeat the check at the end.
    GWeakRef ref;
    g_weak_ref_init(&ref, dialog);
    // Starts as true so that the check below also fails if the callback never runs.
    bool dialog_visible_at_unmount = true;
    std::string unmounted;
    run_disconnect_loop(dialog, window, "smb://server/share",
                        [&](GtkWindow*, const std::string& location) {
                            // g_weak_ref_get() returns a strong reference or null, so a dialog
                            // that is still there has to be released again.
                            GtkWidget* d = static_cast<GtkWidget*>(g_weak_ref_get(&ref));
                            dialog_visible_at_unmount = d != nullptr && gtk_widget_get_visible(d);
                            if (d) g_object_unref(d);
                            unmounted = location;
                        });
    tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[1]));
    spin(100);
    EXPECT_EQ(unmounted, "smb://server/share");
    EXPECT_FALSE(dialog_visible_at_unmount);
    GObject* alive = static_cast<GObject*>(g_weak_ref_get(&ref));
    EXPECT_EQ(alive, nullptr);  // the loop ended and let go of the dialog
    if (alive) g_object_unref(alive);
    // The weak reference lives on the stack and has to be cleared before it goes out of scope, or
    // GObject could later write to dead memory.
    g_weak_ref_clear(&ref);
    gtk_window_destroy(window);
}

TEST(AnswerLoops, RenameDriveRunsBusyAndStopsOnClose) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    TwDialog* dialog = Dialog::create(window, "Rename USB", "");
    GtkEntry* label = dialog_text_entry(dialog, "Volume label", "USB");
    Dialog::of(dialog).add_cancel_button();
    // The returned index picks the button later, so the test does not depend on how many responses
    // come before it.
    const unsigned rename = Dialog::of(dialog).add_response("Rename", DialogButtonStyle::Accent);
    Dialog::of(dialog).present();
    std::string asked;
    bool busy_mark = false;
    run_rename_drive_loop(dialog, label, [&](const std::string& name) {
        asked = name;
        // The first function runs when the rename starts and the second when it stops. Nothing
        // here completes the rename, so the mark stays set until the dialog is closed.
        return BusyTask{[&] { busy_mark = true; }, [&] { busy_mark = false; }};
    });
    // The trailing space is deliberate: the name must reach the callback as typed.
    gtk_editable_set_text(GTK_EDITABLE(label), "Photos ");
    tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[rename]));
    spin();
    EXPECT_EQ(asked, "Photos ");
    EXPECT_TRUE(busy_mark);
    EXPECT_STREQ(gtk_button_get_label(Dialog::of(dialog).buttons()[rename]), "Renaming…");
    gtk_window_close(GTK_WINDOW(dialog));  // closing stops the rename and clears the mark
    spin();
    EXPECT_FALSE(busy_mark);
    gtk_window_destroy(window);
}

TEST(AnswerLoops, DestroyingTheWindowWhileALoopWaitsFreesTheDialog) {
    using Start = std::function<void(TwDialog*, GtkWindow*, int&)>;
    // One signature for three loops, so that the same steps run for each. The counter is passed by
    // reference and must stay zero, since no button is pressed.
    const std::pair<const char*, Start> loops[] = {
        {"answer", [](TwDialog* d, GtkWindow*, int& acted) {
             run_answer_loop(d, [&acted](unsigned) { ++acted; });
         }},
        {"session", [](TwDialog* d, GtkWindow* w, int& acted) {
             run_session_loop(d, w, nullptr, [&acted](GtkWindow*, TwDialog*, const std::string&) { ++acted; });
         }},
        {"disconnect", [](TwDialog* d, GtkWindow* w, int& acted) {
             run_disconnect_loop(d, w, "smb://server/share",
                                 [&acted](GtkWindow*, const std::string&) { ++acted; });
         }},
    };
    for (const auto& [name, start] : loops) {
        SCOPED_TRACE(name);
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(window);
        TwDialog* dialog = Dialog::create(window, "Save the tabs", "");
        Dialog::of(dialog).add_cancel_button();
        Dialog::of(dialog).add_response("Save", DialogButtonStyle::Accent);
        Dialog::of(dialog).present();
        GWeakRef ref;
        g_weak_ref_init(&ref, dialog);
        int acted = 0;
        start(dialog, window, acted);
        // Lets the loop reach its wait, so that the window goes while the loop is suspended and
        // not before it has begun.
        spin();
        // Only the parent window is destroyed; the dialog has to follow it without being closed by
        // hand.
        gtk_window_destroy(window);
        spin();
        GObject* alive = static_cast<GObject*>(g_weak_ref_get(&ref));
        EXPECT_EQ(alive, nullptr);  // the waiting loop let the dialog go with its window
        if (alive) g_object_unref(alive);
        g_weak_ref_clear(&ref);
        EXPECT_EQ(acted, 0);
    }
}

}  // namespace
}  // namespace tw
