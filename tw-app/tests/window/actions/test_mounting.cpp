// Mounting before a command, through GVfs's local test back end shown as an SFTP server: a
// local address runs at once, an unmounted server is mounted first, a mounted one only probed,
// fresh credentials meet the mount in the way, and a failed mount is one toast. A connect
// dialog's location mounts and must then be a folder before it is opened; a sign-in cancelled
// there gives the dialog back, and a window that closes stops the mount its command waits for.
#include <fstream>

#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialogs/network_sign_in/sign_in_dialog.hpp"
#include "tw-app/tests/support/asking_server.hpp"
#include "tw-app/tests/support/sign_in_window.hpp"
#include "tw-app/network/connect.hpp"
#include "tw-app/open_with/open_with_dialog.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"

namespace tw {
namespace {

class Mounting : public ActionHandlers {};

// The first of the program's windows that is wanted, or null.
template <class Wanted>
GtkWindow* toplevel_where(Wanted wanted) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GtkWindow> each = adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
    if (wanted(each.get())) return each.get();
  }
  return nullptr;
}

TEST_F(Mounting, ServerAddressesAreMountedBeforeTheCommand) {
  show_sftp_through_localtest();
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  struct Case {
    const char* address;
    bool may_mount;
  };
  for (const Case c : {Case{"file:///tmp", false}, Case{"mtp://phone/", false}, Case{"smb://nas/share", true},
                       Case{"sftp://host/", true}, Case{"google-drive://me/", true}, Case{"tw:pc", false}})
    EXPECT_EQ(may_need_mount(c.address), c.may_mount) << c.address;

  int ran = 0;
  mount_first(w, "file:///tmp", [&](BrowserWindow&) { ++ran; });
  EXPECT_EQ(ran, 1) << "a local address runs at once";

  ASSERT_FALSE(localtest_mounted());
  const std::string address = "sftp://tw-staging" + folder_.string();
  mount_first(w, address, [&](BrowserWindow&) { ++ran; });
  ASSERT_TRUE(wait_until([&] { return ran == 2; }));
  EXPECT_TRUE(localtest_mounted()) << "mounted before the command ran";
  mount_first(w, address, [&](BrowserWindow&) { ++ran; });
  ASSERT_TRUE(wait_until([&] { return ran == 3; }));

  std::optional<MountResult> fresh;
  mount_location(window_network(w), address, true, [&](MountResult r) { fresh = std::move(r); });
  ASSERT_TRUE(wait_until([&] { return fresh.has_value(); }));
  ASSERT_FALSE(*fresh);
  EXPECT_EQ(fresh->error().kind(), MountError::Kind::CredentialConflict);
  std::optional<MountResult> again;
  mount_location(window_network(w), address, false, [&](MountResult r) { again = std::move(r); });
  ASSERT_TRUE(wait_until([&] { return again.has_value(); }));
  EXPECT_TRUE(*again) << "an existing mount is success";

  // Nothing listens there: the mount fails, one toast says why, the command does not run.
  mount_first(w, "sftp://127.0.0.1:1/", [&](BrowserWindow&) { ++ran; });
  ASSERT_TRUE(wait_until([&] { return !w.last_toast().empty(); }));
  EXPECT_EQ(ran, 3);

  std::optional<MountResult> bad;
  mount_location(window_network(w), "sftp://bad host/", false, [&](MountResult r) { bad = std::move(r); });
  ASSERT_TRUE(bad.has_value()) << "an address that does not normalise fails at once";
  ASSERT_FALSE(*bad);
  EXPECT_EQ(bad->error().kind(), MountError::Kind::Message);
  gtk_window_destroy(GTK_WINDOW(window));
}

// A terminal or the application chooser (for the default or for this once) for a server place
// mounts it first; a server listing is refused before anything is contacted.
TEST_F(Mounting, TerminalsAndTheApplicationChooserMountAServerFirst) {
  show_sftp_through_localtest();
  unmount_localtest();
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string address = "sftp://tw-staging" + folder_.string();

  std::size_t before = w.toasts().size();
  activate_text(window, "open-in-terminal-of", address);
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; }));
  EXPECT_TRUE(localtest_mounted());
  // The test back end has no local path: the folder is found and then refused for want of a
  // local mount.
  EXPECT_EQ(w.last_toast(),
            "This SMB folder needs a local mount before Terminal can use it. Connect to the share and install "
            "gvfs-fuse, or use a persistent CIFS mount. This does not open an SSH session.");

  before = w.toasts().size();
  activate_text(window, "open-in-terminal-of", "smb://server/");
  ASSERT_EQ(w.toasts().size(), before + 1) << "told at once";
  EXPECT_EQ(w.last_toast(), "Open a network share first. A server listing is not a terminal directory.");

  unmount_localtest();
  ASSERT_FALSE(localtest_mounted());
  activate_text(window, "change-app", address);
  EXPECT_TRUE(wait_until([] { return localtest_mounted(); }));

  // "Open with" of a server place: the dialog comes once the place is mounted.
  const auto open_with_dialog = [] {
    return toplevel_where([](GtkWindow* each) { return TW_IS_OPEN_WITH_DIALOG(each) && gtk_widget_get_visible(GTK_WIDGET(each)); });
  };
  ASSERT_TRUE(wait_until([&] { return open_with_dialog() != nullptr; }));
  // Choosing the type's default: the dialog sets a default and opens nothing.
  {
    const auto& parts = open_with_dialog::parts(TW_OPEN_WITH_DIALOG(open_with_dialog()));
    EXPECT_STREQ(gtk_button_get_label(parts.always_button), "Set default");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.just_once_button)));
    EXPECT_EQ(std::string(gtk_label_get_text(parts.heading)).rfind("Select a default app for", 0), 0u)
        << gtk_label_get_text(parts.heading);
  }
  gtk_window_destroy(GTK_WINDOW(open_with_dialog()));
  unmount_localtest();
  ASSERT_FALSE(localtest_mounted());
  activate_text(window, "open-with-of", address);
  ASSERT_TRUE(wait_until([&] { return open_with_dialog() != nullptr; }));
  EXPECT_TRUE(localtest_mounted()) << "the dialog came before the mount";
  gtk_window_destroy(GTK_WINDOW(open_with_dialog()));
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(Mounting, ConnectingNeedsAFolderAndTheCredentialsAskedFor) {
  show_sftp_through_localtest();
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  std::ofstream(folder_ / "notes.txt") << "x";
  const std::string server = "sftp://tw-staging" + folder_.string();
  struct Case {
    std::string address;
    std::string name;
    std::optional<std::string> letter;
    bool fresh;
    const char* error;  // none: connected
    const char* label;
  };
  const std::vector<Case> cases = {
      {server + "/notes.txt", "", std::nullopt, false, "This location is not a folder.", ""},
      {server, "Home", "Z:", false, nullptr, "Home (Z:)"},
      {server, "", std::nullopt, true,
       "Multiple connections to a server or shared resource by the same user, using more than one user name, are not "
       "allowed. Disconnect all previous connections to the server or shared resource and try again.",
       ""},
      {server, std::string(121, 'n'), std::nullopt, false,
       "A sidebar label must be at most 120 characters and contain no control characters.", ""},
  };
  for (const Case& c : cases) {
    TwDialog* dialog = Dialog::create(GTK_WINDOW(window), "Connect", "");
    Dialog& d = Dialog::of(dialog);
    d.add_response("Connect", DialogButtonStyle::Accent);
    std::optional<std::string> connected;
    ConnectionRequest request{c.address, c.name, c.letter, true, c.fresh};
    connect_network_location(GTK_WINDOW(window), dialog, request, window_network(w),
                             [&](GtkWindow*, TwDialog*, const std::string&, const std::string& label, bool keep) {
                               EXPECT_FALSE(keep);
                               connected = label;
                             });
    GtkLabel* error = d.frame_state().error_label();
    ASSERT_TRUE(wait_until([&] { return connected || gtk_widget_get_visible(GTK_WIDGET(error)); })) << c.address;
    if (c.error != nullptr) {
      EXPECT_FALSE(connected) << c.address;
      EXPECT_STREQ(gtk_label_get_text(error), c.error) << c.address;
    } else {
      EXPECT_EQ(connected.value_or(""), c.label);
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

template <typename T>
T* first_below(GtkWidget* at, const std::function<bool(GtkWidget*)>& wanted) {
  if (wanted(at)) return reinterpret_cast<T*>(at);
  for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (T* found = first_below<T>(c, wanted)) return found;
  return nullptr;
}

// A sign-in cancelled while "Map network drive" connects gives the dialog back as it was: its
// button reads "Finish" again and works, and the next sign-in connects and opens the place.
TEST_F(Mounting, ACancelledSignInGivesTheMapDialogBack) {
  asking_server::install();
  unmount_localtest();
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string before = w.current_location();
  const std::string address = std::string(asking_server::kPrefix) + folder_.string();
  activate(window, "map-network-location");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  Ref<TwDialog> held = share(dialog);
  GtkEntry* folder = first_below<GtkEntry>(GTK_WIDGET(dialog), [](GtkWidget* at) { return GTK_IS_ENTRY(at); });
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(folder), address));
  // For this run only: nothing is written to the settings or the recent servers.
  GtkCheckButton* save = first_below<GtkCheckButton>(GTK_WIDGET(dialog), [](GtkWidget* at) {
    return GTK_IS_CHECK_BUTTON(at) &&
           g_strcmp0(gtk_check_button_get_label(GTK_CHECK_BUTTON(at)), "Save in the sidebar · reconnect when opened") == 0;
  });
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(save), false));
  GtkButton* finish = nullptr;
  for (GtkButton* button : Dialog::of(dialog).buttons())
    if (g_strcmp0(gtk_button_get_label(button), "Finish") == 0) finish = button;
  ASSERT_NE(finish, nullptr);
  GtkLabel* error = Dialog::of(dialog).frame_state().error_label();

  ASSERT_TRUE(testing::press(GTK_WIDGET(finish)));
  TwSignInDialog* sign_in = nullptr;
  ASSERT_TRUE(wait_until([&] { return (sign_in = shown_sign_in()) != nullptr; }));
  EXPECT_STREQ(gtk_button_get_label(finish), "Connecting…");
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(finish)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(sign_in_part<GtkButton>(sign_in, "cancel_button"))));
  EXPECT_TRUE(wait_until([&] {
    return gtk_widget_get_sensitive(GTK_WIDGET(finish)) && g_strcmp0(gtk_button_get_label(finish), "Finish") == 0;
  })) << gtk_button_get_label(finish);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(error))) << gtk_label_get_text(error);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(dialog)));
  EXPECT_EQ(w.current_location(), before);
  ASSERT_TRUE(wait_until([] { return shown_sign_in() == nullptr; }));

  const int asked = asking_server::seen().asked;
  ASSERT_TRUE(testing::press(GTK_WIDGET(finish)));
  ASSERT_TRUE(wait_until([&] { return (sign_in = shown_sign_in()) != nullptr; }));
  EXPECT_EQ(asking_server::seen().asked, asked + 1);
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(sign_in_part<GtkCheckButton>(sign_in, "remember_check")), false));
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(sign_in_part<GtkEntry>(sign_in, "password_entry")), asking_server::kPassword));
  ASSERT_TRUE(testing::press(GTK_WIDGET(sign_in_part<GtkButton>(sign_in, "connect_button"))));
  EXPECT_TRUE(wait_until([&] { return w.current_location() == address; })) << w.current_location();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(dialog))) << "closed once connected";
  EXPECT_TRUE(localtest_mounted());
  gtk_window_destroy(GTK_WINDOW(window));
}

// A command that waits for its server's mount goes with its window, and so does the mount:
// the pending mount is cancelled, and the command never runs.
TEST_F(Mounting, ClosingTheWindowStopsTheMountItsCommandWaitsFor) {
  asking_server::install();
  asking_server::forget_seen();
  unmount_localtest();
  TwBrowserWindow* window = open();
  int ran = 0;
  mount_first(BrowserWindow::of(window), std::string(asking_server::kSilentPrefix) + folder_.string(),
              [&](BrowserWindow&) { ++ran; });
  ASSERT_TRUE(wait_until([] { return asking_server::seen().mounts == 1; }));
  GCancellable* pending = asking_server::seen().last;
  ASSERT_NE(pending, nullptr) << "a mount that can be stopped";
  EXPECT_FALSE(g_cancellable_is_cancelled(pending));
  gtk_window_destroy(GTK_WINDOW(window));
  EXPECT_TRUE(wait_until([&] { return g_cancellable_is_cancelled(pending); }));
  for (int turn = 0; turn < 50; ++turn) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ran, 0);
}

TEST_F(Mounting, SignOutAsksOnlyForAnSmbServer) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const auto dialogs = [] {
    int count = 0;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      Ref<GObject> each = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (TW_IS_DIALOG(each.get()) && gtk_widget_get_visible(GTK_WIDGET(each.get()))) ++count;
    }
    return count;
  };
  activate_text(window, "sign-out", "sftp://host/home");
  EXPECT_EQ(w.last_toast(), "Select an SMB location to sign out.");
  EXPECT_EQ(dialogs(), 0);
  activate_text(window, "sign-out", "smb://nas/share");
  ASSERT_TRUE(wait_until([&] { return dialogs() == 1; })) << "the confirmation";

  // While the server is signed out of, connecting to it is refused before any mount.
  auto network = window_network(w);
  auto signing_out = begin_sign_out(*network->session(), network->sign_outs(), "smb://nas/share", false, false);
  ASSERT_TRUE(signing_out);
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window), "Connect", "");
  Dialog::of(dialog).add_response("Connect", DialogButtonStyle::Accent);
  bool connected = false;
  connect_network_location(GTK_WINDOW(window), dialog, ConnectionRequest{"smb://NAS:4450/other", "", {}, true, false},
                           network, [&](GtkWindow*, TwDialog*, const std::string&, const std::string&, bool) {
                             connected = true;
                           });
  EXPECT_STREQ(gtk_label_get_text(Dialog::of(dialog).frame_state().error_label()),
               "Sign-out is in progress. Reconnect after it finishes.");
  EXPECT_FALSE(connected);
  gtk_window_destroy(GTK_WINDOW(dialog));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Properties of several server items, and the application chooser a Properties window opens,
// mount the server first: each finds it mounted when it shows.
TEST_F(Mounting, PropertiesAndTheirChooserMountAServerFirst) {
  show_sftp_through_localtest();
  std::ofstream(folder_ / "a.txt") << "a";
  std::ofstream(folder_ / "b.txt") << "b";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string server = "sftp://tw-staging" + folder_.string();
  ASSERT_EQ(w.navigate_to(server), std::nullopt);
  ASSERT_TRUE(wait_until([&] {
    select_all_or_none(w, SelectMode::All);
    return selected_item_addresses(w).size() == 2;
  }));
  const auto shown = [](auto wanted) { return toplevel_where(wanted); };
  const auto properties = [](GtkWindow* each) { return PropertiesWindow::of_widget(GTK_WIDGET(each)) != nullptr; };

  unmount_localtest();
  ASSERT_FALSE(localtest_mounted());
  // The listing names its items by the test back end's own scheme: the addresses are given as the server's.
  open_properties_mounted(w, {server + "/a.txt", server + "/b.txt"}, selected_entries(w), PropertiesTab::General);
  GtkWindow* several = nullptr;
  ASSERT_TRUE(wait_until([&] { return (several = shown(properties)) != nullptr; }));
  // Shown from the mount's answer: the volume monitor may hear of the mount a moment later, but
  // nothing else mounts the server.
  EXPECT_TRUE(wait_until([] { return localtest_mounted(); }, 10000));
  gtk_window_destroy(several);

  open_properties_for_address(w, server + "/a.txt", PropertiesTab::General);
  GtkButton* change = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
    if (GTK_IS_BUTTON(at) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(at)), "_Change...") == 0) change = GTK_BUTTON(at);
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr && change == nullptr; c = gtk_widget_get_next_sibling(c))
      walk(c);
  };
  ASSERT_TRUE(wait_until([&] {
    if (GtkWindow* one = shown(properties)) walk(GTK_WIDGET(one));
    return change != nullptr && gtk_widget_get_sensitive(GTK_WIDGET(change));
  }));
  unmount_localtest();
  ASSERT_FALSE(localtest_mounted());
  ASSERT_TRUE(testing::press(GTK_WIDGET(change)));
  GtkWindow* chooser = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (chooser = shown([](GtkWindow* each) { return TW_IS_OPEN_WITH_DIALOG(each); })) != nullptr;
  }));
  EXPECT_TRUE(wait_until([] { return localtest_mounted(); }, 10000));
  gtk_window_destroy(chooser);
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
