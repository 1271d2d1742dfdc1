// The window's portal probe and "set-as-background" against a desktop portal of our own on the
// private bus: a Wallpaper service that answers its version and takes the picture's descriptor,
// or no portal at all.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gio/gunixfdlist.h>

#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/file_ops/action_states.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/share/desktop_portals.hpp"
#include "tw-app/window/share/email_share.hpp"
#include "tw-core/integration/portal_request.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The stand-in: owns the portal's name on a connection of its own.
class PortalStandIn {
 public:
  explicit PortalStandIn(guint32 answer, std::optional<guint32> email_version = std::nullopt)
      : answer_(answer), email_version_(email_version) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    connection_ = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (connection_ == nullptr) g_error("stand-in: %s", error->message);
    // The order of the interfaces matters: registration below takes Wallpaper as `interfaces[0]`
    // and Email as `interfaces[1]`.
    static const char* kXml =
        "<node><interface name='org.freedesktop.portal.Wallpaper'>"
        "<method name='SetWallpaperFile'><arg type='s' direction='in'/><arg type='h' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "<property name='version' type='u' access='read'/></interface>"
        "<interface name='org.freedesktop.portal.Email'>"
        "<method name='ComposeEmail'><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='o' direction='out'/></method>"
        "<property name='version' type='u' access='read'/></interface></node>";
    info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // One table serves both interfaces, so `call` tells them apart by method name and
    // `get_property` by interface name. There is no setter because the declared properties are
    // read-only.
    static const GDBusInterfaceVTable vtable = {call, get_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, kPortalPath, info_->interfaces[0], &vtable,
                                                      this, nullptr, nullptr);
    // `get_property` reads `email_version_` without a check, and this condition is what makes that
    // valid: with no version there is no Email object to ask.
    if (email_version_)
      email_registration_ = g_dbus_connection_register_object(connection_, kPortalPath, info_->interfaces[1], &vtable,
                                                              this, nullptr, nullptr);
    // The call is synchronous, so the bus has dealt with the request by the time the constructor
    // returns and a window opened next can probe at once.
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kPortalBusName, 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  // The name is released first, and synchronously, because some tests run several portals one
  // after another, or a round with none: the next round must not still find this one on the bus.
  // The objects and the connection they hang on go after that, in this order.
  ~PortalStandIn() {
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", kPortalBusName),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    g_dbus_connection_unregister_object(connection_, registration_);
    if (email_registration_ != 0) g_dbus_connection_unregister_object(connection_, email_registration_);
    g_dbus_node_info_unref(info_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  // Counts both methods together and is never reset, so a test that shares twice waits for 1 and
  // then 2. The handler runs to its end within one turn of the main loop, so once a test sees the
  // count rise, the fields below are filled in as well.
  int calls = 0;
  std::string picture;                  // what the descriptor read
  std::vector<std::string> attachments;  // what each e-mail attachment read
  // The `handle_token` of the latest call, or empty if it carried none. The request path is built
  // from it, so it has to be stored before `answer_request` runs.
  std::string token;
  bool preview = false;
  // Zero replies within the call itself. Any other value delays the method reply by that many
  // milliseconds through a timer.
  int reply_after_ms = 0;
  // Only looked at when `reply_after_ms` is not zero. It then sends the Response signal at once,
  // ahead of the delayed reply.
  bool answer_before_reply = false;

 private:
  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<PortalStandIn*>(data);
    if (std::string_view(name) != "version") return nullptr;
    if (std::string_view(interface) == "org.freedesktop.portal.Email") return g_variant_new_uint32(*self->email_version_);
    return g_variant_new_uint32(1);
  }
  // An `h` argument on the bus is not a descriptor but an index into the list of descriptors
  // travelling with the message. With no list the result is a marker text, so a failed comparison
  // shows that nothing was attached, as opposed to an empty file.
  static std::string read_fd(GDBusMethodInvocation* invocation, gint32 index) {
    GUnixFDList* fds = g_dbus_message_get_unix_fd_list(g_dbus_method_invocation_get_message(invocation));
    if (fds == nullptr) return "<no fds>";
    // The list hands out a duplicate, which is this function's to close; the list keeps its own
    // copy.
    const int fd = g_unix_fd_list_get(fds, index, nullptr);
    char buffer[64] = {};
    // Reading at offset 0 gives the start of the file wherever the sender left the descriptor's
    // position. At most 64 bytes are taken, enough for the short files these tests write and for a
    // picture's signature.
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  // The signal goes to the caller alone, not to the whole bus, and carries the response code with
  // an empty result dictionary. The client hears it only if it listens on exactly this `path`.
  void emit_answer(GDBusConnection* connection, const gchar* sender, const std::string& path) {
    g_dbus_connection_emit_signal(connection, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", answer_, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                  nullptr);
  }
  void answer_request(GDBusConnection* connection, const gchar* sender, GDBusMethodInvocation* invocation) {
    const std::string path = portal_request_path(sender, token);
    if (reply_after_ms == 0) {
      // Reply and signal leave on the same connection, so the client receives them in the order
      // they are sent here: first the path, then the answer.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
      return emit_answer(connection, sender, path);
    }
    // A slow portal: it takes its time to reply, and answers before or just after its reply.
    if (answer_before_reply) emit_answer(connection, sender, path);
    struct Later {
      PortalStandIn* self;
      GDBusConnection* connection;
      std::string sender, path;
      GDBusMethodInvocation* invocation;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(reply_after_ms),
        +[](gpointer data) -> gboolean {
          auto* later = static_cast<Later*>(data);
          g_dbus_method_invocation_return_value(later->invocation, g_variant_new("(o)", later->path.c_str()));
          // The mirror of the check made before the timer was set: the answer goes out there or
          // here, so each request gets exactly one.
          if (!later->self->answer_before_reply) later->self->emit_answer(later->connection, later->sender.c_str(), later->path);
          return G_SOURCE_REMOVE;
        },
        new Later{this, connection, sender, path, invocation}, +[](gpointer data) { delete static_cast<Later*>(data); });
  }
  // Handles both methods: ComposeEmail is told by its name and returns early, and what falls
  // through is SetWallpaperFile. The two differ in their parameters, so each branch unpacks its
  // own before the shared reply.
  static void call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<PortalStandIn*>(data);
    ++self->calls;
    if (std::string_view(method) == "ComposeEmail") {
      GVariant* options = nullptr;
      // `@a{sv}` hands over a reference that has to be released, while the null argument skips the
      // parent window. The token looked up next with `&s` points into `options`, so it is copied
      // into `self->token` before the release.
      g_variant_get(parameters, "(&s@a{sv})", nullptr, &options);
      const gchar* token = nullptr;
      g_variant_lookup(options, "handle_token", "&s", &token);
      self->token = token != nullptr ? token : "";
      // Each child of `ah` is again an index into the message's descriptor list. Contents are
      // appended in the order sent, so two files give two entries, and a call without the option
      // adds none.
      if (GVariant* handles = g_variant_lookup_value(options, "attachment_fds", G_VARIANT_TYPE("ah"))) {
        for (gsize i = 0; i < g_variant_n_children(handles); ++i) {
          gint32 index = -1;
          g_variant_get_child(handles, i, "h", &index);
          self->attachments.push_back(read_fd(invocation, index));
        }
        g_variant_unref(handles);
      }
      g_variant_unref(options);
      return self->answer_request(connection, sender, invocation);
    }
    gint32 index = -1;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&sh@a{sv})", nullptr, &index, &options);
    self->picture = read_fd(invocation, index);
    const gchar* token = nullptr;
    g_variant_lookup(options, "handle_token", "&s", &token);
    self->token = token != nullptr ? token : "";
    // A `gboolean` is needed here because the `b` format writes an int-sized value, which would
    // overrun a `bool`. It stays FALSE if the option was not sent.
    gboolean preview = FALSE;
    g_variant_lookup(options, "show-preview", "b", &preview);
    self->preview = preview != FALSE;
    g_variant_unref(options);
    self->answer_request(connection, sender, invocation);
  }
  guint32 answer_;
  std::optional<guint32> email_version_;
  guint email_registration_ = 0;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
};

// Every label text of a dialog, one a line.
std::string dialog_texts(TwDialog* dialog) {
  // Walks the widget tree with a stack. Children are pushed first to last and popped last to
  // first, so sibling labels come out in reverse order. Tests therefore search for a message held
  // whole in one label and do not rely on the order of the lines.
  std::string out;
  std::vector<GtkWidget*> stack{GTK_WIDGET(dialog)};
  while (!stack.empty()) {
    GtkWidget* w = stack.back();
    stack.pop_back();
    if (GTK_IS_LABEL(w)) out += std::string(gtk_label_get_text(GTK_LABEL(w))) + "\n";
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) stack.push_back(c);
  }
  return out;
}

class DesktopPortalsTest : public WindowFixture {
 protected:
  static bool enabled(BrowserWindow& w, WindowAction action) {
    return g_action_get_enabled(G_ACTION(w.simple_action(action))) != FALSE;
  }
  // A window listing the folder's `items`, once its portal probe has answered and its folder
  // watch is in place (a change made before that would go unseen).
  TwBrowserWindow* window_on_folder(guint items) {
    TwBrowserWindow* window = open_window();
    BrowserWindow& w = BrowserWindow::of(window);
    gchar* uri = g_filename_to_uri(folder_.c_str(), nullptr, nullptr);
    w.navigate_to(uri);
    g_free(uri);
    FolderPane& pane = FolderPane::of(active_pane(w));
    // These are EXPECTs because a fatal ASSERT cannot be used in a function that returns a value.
    // After a failed wait the helper goes on and still returns the window.
    EXPECT_TRUE(wait_until([&] { return pane.item_count() == items; }));
    // The loader may have no watch yet, so the pointer is tested before the watch is asked whether
    // it is running.
    EXPECT_TRUE(wait_until([&] { return pane.loading()->watch() != nullptr && pane.loading()->watch()->watching(); }));
    EXPECT_TRUE(wait_until([&] { return desktop_portals(w).email_portal.has_value(); }));
    return window;
  }
  // A window showing one picture and one text file, with the picture selected.
  TwBrowserWindow* window_with_picture() {
    // The length is given because the bytes contain NULs, at which a plain C string would end. The
    // count is 8 bytes of signature, 4 of chunk length and 4 for `IHDR`, 16 in all. The stream is
    // a temporary, so the file is written and closed before the window lists the folder.
    std::ofstream(folder_ / "photo.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    std::ofstream(folder_ / "notes.txt") << "text";
    TwBrowserWindow* window = window_on_folder(2);
    BrowserWindow& w = BrowserWindow::of(window);
    FolderPane& pane = FolderPane::of(active_pane(w));
    // The picture is found by name, so the listing's sort order does not matter. The TRUE clears
    // any other selection first.
    for (guint i = 0; i < pane.item_count(); ++i)
      if (pane.entry_at(i)->name == "photo.png") gtk_selection_model_select_item(active_selection(w), i, TRUE);
    // The window enables the action for the picture once the selection is taken in.
    EXPECT_TRUE(wait_until([&] { return enabled(w, WindowAction::SetAsBackground); }));
    return window;
  }
};

TEST_F(DesktopPortalsTest, ThePictureGoesToTheWallpaperPortalAsAnOpenDescriptor) {
  PortalStandIn portal(0);
  TwBrowserWindow* window = window_with_picture();
  BrowserWindow& w = BrowserWindow::of(window);
  EXPECT_EQ(desktop_portals(w).wallpaper_portal, std::optional<std::string>(kPortalBusName));
  EXPECT_FALSE(desktop_portals(w).email_usable);  // the stand-in has no Email service
  EXPECT_EQ(background_candidates(w), (std::vector<std::string>{(folder_ / "photo.png").string()}));
  activate(window, "set-as-background");
  ASSERT_TRUE(wait_until([&] { return portal.calls == 1; }));
  EXPECT_EQ(portal.picture.substr(0, 4), "\x89PNG");
  EXPECT_TRUE(portal.token.starts_with("tidewell_wallpaper"));
  EXPECT_TRUE(portal.preview);
  // A dialog that must not appear cannot be waited for, so the loop is turned a fixed number of
  // times to let one show. FALSE keeps a turn from blocking when nothing is pending.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr);  // set: nothing more is shown

  // Two items, one of them no picture: nothing happens.
  gtk_selection_model_select_all(active_selection(w));
  EXPECT_TRUE(background_candidates(w).empty());
  activate(window, "set-as-background");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(portal.calls, 1);
}

// `type` is the gdk-pixbuf format name, "png" or "jpeg". The fill is needed because a new pixbuf's
// memory is not initialised. In the save call the first null declines the error and the second
// ends the option list.
void save_picture(const fs::path& path, const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 2);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), type, nullptr, nullptr));
  g_object_unref(pixbuf);
}

// The window itself turns the picture commands on and off as the selection changes, in a folder
// and in the gallery, and the bar's Set as background then reaches the portal.
TEST_F(DesktopPortalsTest, TheSelectionTurnsThePictureCommandsOnInAFolderAndInTheGallery) {
  PortalStandIn portal(0);
  save_picture(folder_ / "photo.png", "png");
  save_picture(folder_ / "second.jpg", "jpeg");
  // 14 bytes: 6 of signature, 7 of screen descriptor and the closing semicolon. The length is
  // spelled out because of the NULs among them.
  std::ofstream(folder_ / "moving.gif", std::ios::binary) << std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
  std::ofstream(folder_ / "notes.txt") << "text";
  // A folder with a picture's extension, to show that the commands do not go by the name alone. It
  // brings the listing to the five items waited for below.
  fs::create_directories(folder_ / "album.jpg");
  TwBrowserWindow* window = open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(folder_)}; });
  // Shown wide enough for the picture commands to stand in the bar, where a person presses them.
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 700);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(active_pane(w));
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 5; }));
  ASSERT_TRUE(wait_until([&] { return desktop_portals(w).wallpaper_portal.has_value(); }));
  TwCommandBar* bar = w.parts().command_bar;
  GtkWidget* button = CommandBar::command(bar, "set-background-command");
  ASSERT_NE(button, nullptr);
  // Each selection is taken in by the window's own update, after the change.
  const auto select = [&](const std::vector<std::string>& names) {
    std::vector<std::string> uris;
    for (const std::string& name : names) uris.push_back(uri_of(folder_ / name));
    // The counter is read before the selection changes, so an update that runs during the change
    // is counted too. The active pane is looked up anew on each call because the test goes on to
    // use this helper in the gallery and in picker mode.
    const unsigned before = action_state_updates(w);
    FolderPane::of(active_pane(w)).select_uris(uris);
    return wait_until([&] { return action_state_updates(w) > before; });
  };
  // `shown` is whether the buttons stand in the bar, the other two whether their actions can be
  // used, and these can differ. Two pictures show both buttons but leave Set as background off, as
  // it takes a single picture; one GIF shows both but cannot be rotated.
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool shown, background, rotate;
  };
  const Case cases[] = {
      {"one PNG", {"photo.png"}, true, true, true},
      {"one GIF", {"moving.gif"}, true, true, false},
      {"a picture and a text file", {"photo.png", "notes.txt"}, false, false, false},
      {"two pictures", {"photo.png", "second.jpg"}, true, false, true},
      {"a folder named like a picture", {"album.jpg"}, false, false, false},
      {"three pictures, one of them a GIF", {"second.jpg", "moving.gif", "photo.png"}, true, false, false},
      {"nothing", {}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(select(c.names));
    EXPECT_EQ(gtk_widget_get_visible(button), c.shown);
    EXPECT_EQ(gtk_widget_get_visible(CommandBar::command(bar, "rotate-left-command")), c.shown);
    EXPECT_EQ(enabled(w, WindowAction::SetAsBackground), c.background);
    EXPECT_EQ(enabled(w, WindowAction::RotateLeft), c.rotate);
    EXPECT_EQ(enabled(w, WindowAction::RotateRight), c.rotate);
  }

  // The last case left nothing selected, so the picture is chosen again. None of the cases
  // activated a command, so the press below makes the portal's first call.
  ASSERT_TRUE(select({"photo.png"}));
  ASSERT_TRUE(testing::press(button));
  ASSERT_TRUE(wait_until([&] { return portal.calls == 1; }));
  EXPECT_EQ(portal.picture.substr(0, 4), "\x89PNG");

  // The gallery: nothing selected hides the commands, one photo brings them.
  const unsigned before = action_state_updates(w);
  ASSERT_EQ(w.navigate_to("tw:gallery"), std::nullopt);
  FolderPane& gallery = FolderPane::of(active_pane(w));
  // All of these are needed: the pane must be in the gallery, done listing, and the window must
  // have updated its actions since the navigation. Otherwise the checks below could read the state
  // left over from the folder.
  ASSERT_TRUE(wait_until([&] {
    return gallery.gallery_location() && gallery.item_count() >= 2 && gallery.state() == PaneState::Listing &&
           action_state_updates(w) > before;
  }));
  // `select` is not used here because it waits for an update, and the selection may already be
  // empty. Turning the loop covers both cases.
  gallery.select_uris({});
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(gtk_widget_get_visible(button));
  EXPECT_FALSE(enabled(w, WindowAction::SetAsBackground));
  ASSERT_TRUE(select({"photo.png"}));
  EXPECT_TRUE(gtk_widget_get_visible(button));
  ASSERT_TRUE(testing::press(button));
  ASSERT_TRUE(wait_until([&] { return portal.calls == 2; }));

  // A file-chooser picker never sets the background, even for one picture; it still turns it.
  w.enter_picker_mode("Open a picture", folder_.string(), "");
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& picker = FolderPane::of(active_pane(w));
  // The address is checked along with the count, so that items of the gallery shown just before
  // are not taken for the folder's.
  ASSERT_TRUE(wait_until([&] { return picker.listed_address() == uri_of(folder_) && picker.item_count() == 5; }));
  ASSERT_TRUE(select({"photo.png"}));
  EXPECT_FALSE(enabled(w, WindowAction::SetAsBackground));
  EXPECT_TRUE(enabled(w, WindowAction::RotateLeft));
}

TEST_F(DesktopPortalsTest, ARefusedPreviewAndAMissingPortalAreExplained) {
  struct Case {
    std::optional<guint32> answer;  // none: no portal on the bus
    const char* message;
    bool deleted = false;  // the picture goes after it was selected
  };
  // Response 2 is explained in a dialog and response 1 stays silent. The last case has a willing
  // portal, but its picture is gone before it can be opened, so the message is about the file.
  const Case cases[] = {
      {2u, "The desktop background could not be set."},
      {1u, nullptr},  // the user cancelled the preview
      {std::nullopt,
       "This desktop has no way for apps to set its background: its desktop portal has no wallpaper service. Set the "
       "background in the desktop's own settings."},
      {0u, "The picture could not be opened.", true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PortalStandIn> portal;
    if (c.answer) portal = std::make_unique<PortalStandIn>(*c.answer);
    TwBrowserWindow* window = window_with_picture();
    // The picture goes only after the helper has seen it selected and the action enabled, and the
    // action is activated directly afterwards, without a turn of the loop here in which the
    // listing could drop the item.
    if (c.deleted) fs::remove(folder_ / "photo.png");
    activate(window, "set-as-background");
    if (c.message == nullptr) {
      ASSERT_TRUE(wait_until([&] { return portal->calls == 1; }));
      for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
      EXPECT_EQ(shown_dialog(), nullptr);
    } else {
      TwDialog* dialog = nullptr;
      ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << c.message;
      EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Set as background");
      EXPECT_NE(dialog_texts(dialog).find(c.message), std::string::npos) << dialog_texts(dialog);
      answer(dialog, "OK");
      // The dialog has to be gone before the next round, or its wait for a dialog would be met by
      // this one.
      ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
    }
    gtk_window_destroy(GTK_WINDOW(window));
    // The next round writes both files anew. Removing the picture that was already deleted is no
    // error: `fs::remove` just returns false.
    for (const char* name : {"photo.png", "notes.txt"}) fs::remove(folder_ / name);
  }
}

TEST_F(DesktopPortalsTest, SelectedFilesGoToTheEmailPortalWithinItsLimits) {
  PortalStandIn portal(0, 2u);
  TwBrowserWindow* window = window_with_picture();
  BrowserWindow& w = BrowserWindow::of(window);
  EXPECT_TRUE(desktop_portals(w).email_usable);
  gtk_selection_model_select_all(active_selection(w));
  EXPECT_TRUE(describe_all(window).at("share").enabled);
  // The bar offers Share outside picker windows; it was never shown before.
  GtkWidget* bar_share = CommandBar::command(w.parts().command_bar, "share");
  ASSERT_NE(bar_share, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(bar_share));
  activate(window, "share");
  ASSERT_TRUE(wait_until([&] { return portal.calls == 1; }));
  EXPECT_TRUE(portal.token.starts_with("tidewell_email"));
  // Only the number of attachments is checked, one for the picture and one for the text file.
  ASSERT_EQ(portal.attachments.size(), 2u);
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr);

  // A folder in the selection: nothing to share, and the action says so by being off.
  fs::create_directories(folder_ / "folder");
  FolderPane& pane = FolderPane::of(active_pane(w));
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 3; }));
  gtk_selection_model_select_all(active_selection(w));
  // One folder empties the whole result; it is not left out while the two files remain.
  EXPECT_FALSE(shareable_uris(w).has_value());
  EXPECT_FALSE(describe_all(window).at("share").enabled);

  // Seventeen files are refused with the limit.
  fs::remove(folder_ / "folder");
  // Fifteen new files and the two from the start make 17, one more than the limit of 16.
  for (int i = 0; i < 15; ++i) std::ofstream(folder_ / ("f" + std::to_string(i) + ".txt")) << i;
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 17; }));
  gtk_selection_model_select_all(active_selection(w));
  // `shareable_uris` returns all 17, so the limit is applied later, in `share_selection`. The
  // toast is read right after that call without turning the loop, so the refusal has to happen
  // within it.
  ASSERT_EQ(shareable_uris(w)->size(), 17u);
  share_selection(w);
  EXPECT_EQ(w.last_toast(), "Share can attach up to 16 files to one email.");
  EXPECT_EQ(portal.calls, 1);
}

// A path the e-mail program could misread is refused before the portal is asked.
TEST_F(DesktopPortalsTest, UnsafePathsAndAnOldEmailPortalAreExplained) {
  // A letter outside ASCII passes, while `#`, `%`, `?`, `&` and control characters do not. In
  // `tab\there` the escape is a tab followed by "here".
  const std::pair<std::string_view, bool> paths[] = {
      {"/home/u/Ünïcode/file.txt", true}, {"/home/u/a#b.txt", false}, {"/home/u/50%.txt", false},
      {"/home/u/q?.txt", false},           {"/home/u/a&b", false},     {"/home/u/tab\there", false},
      {"/home/u/line\nbreak", false},
  };
  for (const auto& [path, safe] : paths) EXPECT_EQ(email_safe_path(path), safe) << path;
  struct Case {
    guint32 version;
    const char* file;
    const char* message;
  };
  // Each case has one obstacle only: a usable portal with a bad file name, then a good file name
  // with an Email service of version 1, which does not count as able to send files.
  const Case cases[] = {
      {2u, "plan#2.txt",
       "“plan#2.txt” cannot be attached to an email because its path has &, #, ?, % or a control character, which the "
       "email app could misread. Rename or move it, then share it again."},
      {1u, "plan.txt",
       "This desktop has no way to send files by email: no email app is set up, or its desktop portal has no email "
       "service. Set up an email app, then share again."},
  };
  for (const Case& c : cases) {
    PortalStandIn portal(0, c.version);
    std::ofstream(folder_ / c.file) << "x";
    TwBrowserWindow* window = window_on_folder(1);
    BrowserWindow& w = BrowserWindow::of(window);
    gtk_selection_model_select_all(active_selection(w));
    activate(window, "share");
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << c.file;
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Share");
    EXPECT_NE(dialog_texts(dialog).find(c.message), std::string::npos) << dialog_texts(dialog);
    answer(dialog, "OK");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
    // Checked once the dialog has closed: both refusals are made before anything is sent to the
    // portal.
    EXPECT_EQ(portal.calls, 0);
    gtk_window_destroy(GTK_WINDOW(window));
    // The next round waits for exactly one item, so this file must not stay behind.
    fs::remove(folder_ / c.file);
  }
}

// A pipe is no file to attach: selected, it turns Share off, as a folder does.
TEST_F(DesktopPortalsTest, APipeCannotBeShared) {
  PortalStandIn portal(0, 2u);
  std::ofstream(folder_ / "notes.txt") << "text";
  // A pipe is a case of its own because opening one for reading normally blocks until something
  // writes to it, and nothing here ever does.
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  TwBrowserWindow* window = window_on_folder(2);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(active_pane(w));
  // The order is deliberate: the text file first turns Share on, so that its being off for the
  // pipe is a real change and not the state at the start. It also leaves the pipe selected for the
  // activation below.
  for (const char* name : {"notes.txt", "pipe"}) {
    SCOPED_TRACE(name);
    gtk_selection_model_unselect_all(active_selection(w));
    for (guint i = 0; i < pane.item_count(); ++i)
      if (pane.entry_at(i)->name == name) gtk_selection_model_select_item(active_selection(w), i, TRUE);
    EXPECT_TRUE(wait_until([&] { return describe_all(window).at("share").enabled == (std::string_view(name) != "pipe"); }));
  }
  activate(window, "share");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(portal.calls, 0);
}

// A link to a file is shared as the file it leads to, and the path test looks at where the link
// leads, not at the link's own name.
TEST_F(DesktopPortalsTest, ALinkToAFileIsSharedAndJudgedByWhereItLeads) {
  PortalStandIn portal(0, 2u);
  std::ofstream(folder_ / "notes.txt") << "text";
  // The `#` is in the target's name only; the link "to plan" looks harmless. Were the link's own
  // name judged, the second share would reach the portal.
  std::ofstream(folder_ / "plan#2.txt") << "plan";
  fs::create_symlink(folder_ / "notes.txt", folder_ / "to notes");
  fs::create_symlink(folder_ / "plan#2.txt", folder_ / "to plan");
  TwBrowserWindow* window = window_on_folder(4);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(active_pane(w));
  const auto select_only = [&](std::string_view name) {
    gtk_selection_model_unselect_all(active_selection(w));
    for (guint i = 0; i < pane.item_count(); ++i)
      if (pane.entry_at(i)->name == name) gtk_selection_model_select_item(active_selection(w), i, TRUE);
  };
  select_only("to notes");
  ASSERT_TRUE(wait_until([&] { return describe_all(window).at("share").enabled; })) << "a link to a file enables Share";
  activate(window, "share");
  ASSERT_TRUE(wait_until([&] { return portal.calls == 1; }));
  // The bytes read are those of `notes.txt`, so the descriptor leads to the target's contents.
  EXPECT_EQ(portal.attachments, std::vector<std::string>{"text"});

  select_only("to plan");
  ASSERT_TRUE(wait_until([&] { return describe_all(window).at("share").enabled; }));
  activate(window, "share");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  // The message names the link, which is what the user selected, though it is the target's path
  // that was refused.
  EXPECT_NE(dialog_texts(dialog).find("“to plan” cannot be attached to an email"), std::string::npos)
      << dialog_texts(dialog);
  EXPECT_EQ(portal.calls, 1);
  answer(dialog, "OK");
}

// A file of a mounted server is shared by its address as given: it enables Share, but only a
// "file" address is attached, so the share ends with the attach sentence and the portal is not
// asked.
TEST_F(DesktopPortalsTest, AFileOfAMountedServerIsNotAttached) {
  PortalStandIn portal(0, 2u);
  std::ofstream(folder_ / "notes.txt") << "text";
  show_sftp_through_localtest();
  ASSERT_TRUE(mount_localtest());
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return desktop_portals(w).email_usable; }));
  const std::string server_folder = "sftp://tw-staging" + folder_.string();
  w.navigate_to(server_folder);
  FolderPane& pane = FolderPane::of(active_pane(w));
  // The address is compared too, because the count of one would also fit the same folder listed
  // locally. The limit is longer than usual since the listing goes through a mount.
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == server_folder && pane.item_count() == 1; }, 10000));
  gtk_selection_model_select_item(active_selection(w), 0, TRUE);
  ASSERT_TRUE(wait_until([&] { return describe_all(window).at("share").enabled; })) << "a server's file enables Share";
  activate(window, "share");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }, 20000));
  EXPECT_NE(testing::texts_under(GTK_WIDGET(dialog)).find("The files could not be attached to an email."), std::string::npos)
      << testing::texts_under(GTK_WIDGET(dialog));
  EXPECT_EQ(portal.calls, 0);
  answer(dialog, "OK");
}

// The wait for the portal's answer starts once the portal has taken the request: a portal slower
// to reply than the whole wait still has its answer heard, and one that answers before its reply
// is heard once.
TEST_F(DesktopPortalsTest, TheWaitForTheAnswerStartsWhenThePortalHasReplied) {
  for (const bool answer_first : {false, true}) {
    SCOPED_TRACE(answer_first ? "answer before the reply" : "answer after the reply");
    PortalStandIn portal(0, 2u);
    // With a wait of 1 second and a reply after 1.5, a wait counted from the sending would run out
    // half a second before the reply. Only one that starts at the reply can end as Answered.
    portal.reply_after_ms = 1500;
    portal.answer_before_reply = answer_first;
    // A list and not a single value, so that an outcome reported twice shows as two entries.
    std::vector<PortalOutcome::Kind> outcomes;
    PortalRequestCall call;
    call.portal = kPortalBusName;
    call.interface = "org.freedesktop.portal.Email";
    call.method = "ComposeEmail";
    call.token = answer_first ? "tidewell_test_first" : "tidewell_test_after";
    call.wait_seconds = 1;
    call.parameters = [token = call.token](const std::vector<gint32>&) {
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
      return g_variant_new("(sa{sv})", "", &options);
    };
    call.done = [&](PortalOutcome outcome) { outcomes.push_back(outcome.kind); };
    send_portal_request(std::move(call));
    ASSERT_TRUE(wait_until([&] { return !outcomes.empty(); }, 10000));
    wait_until([] { return false; }, 2000);
    EXPECT_EQ(outcomes, std::vector<PortalOutcome::Kind>{PortalOutcome::Kind::Answered});
  }
}

TEST(ShareableAddress, TargetsStandForRecentAndRecycleBinItems) {
  struct Case {
    const char* address;
    std::optional<std::string> target;
    int type;
    std::optional<std::string> shared;
  };
  // A recent or recycle bin item is shared by its target and gives nothing without one. A recent
  // item of unknown type still passes when its target is a file, but not when the target is itself
  // in the recycle bin. A plain folder and a file inside a zip give nothing.
  const Case cases[] = {
      {"file:///home/u/a.txt", std::nullopt, G_FILE_TYPE_REGULAR, "file:///home/u/a.txt"},
      {"file:///home/u/dir", std::nullopt, G_FILE_TYPE_DIRECTORY, std::nullopt},
      {"recent:///abc", "file:///home/u/r.txt", G_FILE_TYPE_UNKNOWN, "file:///home/u/r.txt"},
      {"recent:///abc", std::nullopt, G_FILE_TYPE_REGULAR, std::nullopt},
      {"trash:///t.txt", "file:///home/u/t.txt", G_FILE_TYPE_REGULAR, "file:///home/u/t.txt"},
      {"trash:///t.txt", std::nullopt, G_FILE_TYPE_REGULAR, std::nullopt},
      {"tw-zip:///home/u/a.zip/x.txt", std::nullopt, G_FILE_TYPE_REGULAR, std::nullopt},
      {"recent:///abc", "trash:///x", G_FILE_TYPE_REGULAR, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shareable_address(c.address, c.target, c.type), c.shared) << c.address;
}

TEST(PortalRequestPath, SenderLosesItsColonAndDots) {
  EXPECT_EQ(portal_request_path(":1.42", "tidewell_wallpaper3"),
            "/org/freedesktop/portal/desktop/request/1_42/tidewell_wallpaper3");
}

}  // namespace
}  // namespace tw
