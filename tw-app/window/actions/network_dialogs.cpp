/*
 * Builds the two dialogs that collect a network folder and runs the connection they ask for. Each
 * builder fills a form with its widgets and moves it into an answer loop, which gets
 * connect_with_window_prompts as its way to connect. When a connection succeeds, open_connected
 * records the place, closes the dialog and navigates the browser window. Work that finishes later
 * holds the dialog or entry weakly, because the user may close either in the meantime.
 */
#include "tw-app/window/actions/network_dialogs.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/modal/answer_loops.hpp"
#include "tw-app/network/connect.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/drive_letters.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/places/recent_servers.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {
namespace {

// The position of an entry is its drop-down index. network_type_changed tests 0 (SMB) and 6 (NFS)
// as plain numbers and reads kFolderPlaceholders with the same index, so a reordering here has to
// be carried through to both.
constexpr std::array<const char*, 7> kConnectionTypes{"Windows share (SMB)", "SSH (SFTP)", "FTP", "FTP with TLS (FTPS)",
                                                      "WebDAV", "Secure WebDAV (HTTPS)", "NFS"};
constexpr std::array<const char*, 7> kFolderPlaceholders{
    "\\\\nas\\Projects",        "files.example.org/home/alex",   "ftp.example.org/pub",
    "ftp.example.org/pub",      "cloud.example.org/remote.php/dav/files/alex",
    "cloud.example.org/remote.php/dav/files/alex", "nas/export/media"};

// GTK expects a null-terminated array of C strings and copies them into its string list, so the
// pointers into `texts` need to last only for this call.
GtkDropDown* drop_down_of(const std::vector<std::string>& texts) {
  std::vector<const char*> raw;
  for (const std::string& t : texts) raw.push_back(t.c_str());
  raw.push_back(nullptr);
  GtkDropDown* drop = GTK_DROP_DOWN(gtk_drop_down_new_from_strings(raw.data()));
  gtk_widget_set_halign(GTK_WIDGET(drop), GTK_ALIGN_START);
  return drop;
}

// Opens the folder chooser at the network root and returns at once; the chosen folder is written
// into the entry from the callback. The weak reference is allocated here and passes to that
// callback, which frees it on every path through its unique_ptr.
void browse_for_network_folder(GtkButton* button, GtkEntry* folder) {
  GtkFileDialog* chooser = gtk_file_dialog_new();
  gtk_file_dialog_set_title(chooser, translate("Browse For Folder").c_str());
  gtk_file_dialog_set_modal(chooser, TRUE);
  GFile* start = g_file_new_for_uri("network:///");
  gtk_file_dialog_set_initial_folder(chooser, start);
  g_object_unref(start);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(button));
  auto* weak = new WeakObject<GtkEntry>(folder);
  gtk_file_dialog_select_folder(
      chooser, GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakObject<GtkEntry>> weak(static_cast<WeakObject<GtkEntry>*>(data));
        GFile* chosen = gtk_file_dialog_select_folder_finish(GTK_FILE_DIALOG(source), result, nullptr);
        // Null covers a cancelled chooser as well as an error, and in both cases the entry keeps
        // its text.
        if (chosen == nullptr) return;
        // The dialog with the entry may have been closed while the chooser was open.
        if (Ref<GtkEntry> entry = weak->lock()) {
          // A share reads as the field's own example does (\\server\share); other places keep their address.
          gchar* uri = g_file_get_uri(chosen);
          gtk_editable_set_text(GTK_EDITABLE(entry.get()), is_smb_location(uri) ? location_key(uri).c_str() : uri);
          g_free(uri);
        } else {
          g_debug("Failed to upgrade `entry`");
        }
        g_object_unref(chosen);
      },
      weak);
  // The running operation holds its own reference to the chooser, so dropping this one does not
  // end it.
  g_object_unref(chooser);
}

// Fits the other fields to the selected type. `data` is the array made in
// add_network_location_dialog, in the order folder, port, user; it belongs to the signal
// connection and must not be freed here.
void network_type_changed(GtkDropDown* type, GParamSpec*, gpointer data) {
  auto* fields = static_cast<std::array<GtkEntry*, 3>*>(data);
  guint index = gtk_drop_down_get_selected(type);
  // With nothing selected GTK reports GTK_INVALID_LIST_POSITION, a huge number that would read
  // past the placeholder table; it is treated as SMB.
  if (index >= kConnectionTypes.size()) index = 0;
  gtk_entry_set_placeholder_text((*fields)[0], kFolderPlaceholders[index]);
  set_field_row_visible(GTK_WIDGET((*fields)[1]), index != 0);
  // The user name is hidden for SMB and for NFS, while the port above is hidden for SMB only:
  // index 6 shows the port but no user.
  set_field_row_visible(GTK_WIDGET((*fields)[2]), index != 0 && index != 6);
}

// A browser window's prompts end with it; any other parent gets the toolkit's own.
std::shared_ptr<WindowNetwork> network_for(GtkWindow* parent) {
  TwBrowserWindow* browser = parent != nullptr ? BrowserWindow::from(parent) : nullptr;
  return browser != nullptr ? window_network(BrowserWindow::of(browser)) : std::make_shared<WindowNetwork>(parent, nullptr);
}

void close_and_open(BrowserWindow& window, TwDialog* dialog, const std::string& address) {
  Dialog::of(dialog).close();
  navigate_or_toast(window, address);
}

// A browser window opens the mounted location; a kept one is first saved among its places and
// in the desktop's recent servers, and a failed save leaves the dialog open with its error.
void open_connected(GtkWindow* window, TwDialog* dialog, const std::string& address, const std::string& label,
                    bool keep) {
  TwBrowserWindow* browser = BrowserWindow::from(window);
  // Without a browser window there is nothing to navigate and no place to record, so a successful
  // connection only closes the dialog.
  if (browser == nullptr) return Dialog::of(dialog).close();
  BrowserWindow& w = BrowserWindow::of(browser);
  if (!keep) {
    // A place for this run only: listed among the network places until the program ends.
    if (w.context() != nullptr) AppContext::of(w.context()).add_network_location(address, label);
    return close_and_open(w, dialog, address);
  }
  // Both records are made before the settings are written, so they stay even when that save fails.
  if (w.context() != nullptr) AppContext::of(w.context()).remember_network_location(address);
  record_recent_server(gtk4_servers_file(), address, label);
  update_settings(
      w,
      [address, label](Settings& settings) {
        return Settings::set_place(settings, false, true, PlaceRequest{address, label});
      },
      [weak = WeakObject<TwDialog>(dialog), address](TwBrowserWindow* alive, const SettingsResult& result) {
        Ref<TwDialog> open = weak.lock();
        // Closing the dialog or the window during the save cancels the navigation, though not the
        // save itself.
        if (alive == nullptr || !open) return;
        if (!result) return Dialog::of(open.get()).end_busy_with_error(result.error().display_text());
        close_and_open(BrowserWindow::of(alive), open.get(), address);
      },
      true);
}

// The connect operation both answer loops are given: it picks the prompts that suit the parent
// window and names open_connected as the step after success.
void connect_with_window_prompts(GtkWindow* window, TwDialog* dialog, const ConnectionRequest& request) {
  connect_network_location(window, dialog, request, network_for(window), open_connected);
}

}  // namespace

void set_field_row_visible(GtkWidget* field, bool visible) {
  gtk_widget_set_visible(field, visible);
  GtkWidget* before = gtk_widget_get_prev_sibling(field);
  // The class is checked because the widget before a field need not be its heading; without the
  // test an unrelated widget would vanish along with the field.
  if (before != nullptr && gtk_widget_has_css_class(before, "field-label")) gtk_widget_set_visible(before, visible);
}

// Builds the dialog from top to bottom, since the order of the calls is the order of the rows.
// With `show_letters` false neither the drive row nor its list of letters is made, and the message
// does not mention a letter.
TwDialog* map_network_drive_dialog(GtkWindow* window, std::span<const std::string> place_labels, bool show_letters) {
  const std::string message =
      translate("What network folder would you like to map?") + "\n" +
      (show_letters ? translate("Specify the drive letter for the connection and the folder that you want to connect to:")
                    : translate("Specify the folder that you want to connect to:"));
  TwDialog* dialog = Dialog::create(window, translate("Map network drive"), message);
  Dialog& d = Dialog::of(dialog);
  MapDriveForm form;
  if (show_letters) {
    // The letters are copied into the form as strings, so neither the form nor the drop-down
    // depends on `place_labels` after this call.
    for (std::string_view letter : offered_drive_letters(place_labels)) form.drive_labels.emplace_back(letter);
    form.drive = drop_down_of(form.drive_labels);
    d.add_labelled_field(translate("Drive:"), GTK_WIDGET(form.drive));
  }
  form.folder = GTK_ENTRY(gtk_entry_new());
  gtk_entry_set_activates_default(form.folder, TRUE);
  gtk_widget_set_hexpand(GTK_WIDGET(form.folder), TRUE);
  // The "Folder:" heading below is attached to the row box, not to the entry inside it, so the
  // entry gets its accessible name here.
  gtk_accessible_update_property(GTK_ACCESSIBLE(form.folder), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Folder:").c_str(), -1);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(row), GTK_WIDGET(form.folder));
  GtkWidget* browse = gtk_button_new_with_label(translate("Browse...").c_str());
  gtk_box_append(GTK_BOX(row), browse);
  g_signal_connect(browse, "clicked", G_CALLBACK(browse_for_network_folder), form.folder);
  d.add_labelled_field(translate("Folder:"), row);
  d.append_body(GTK_WIDGET(
      new_wrapping_label(translate_format("Example: {address}", {{"address", "\\\\server\\share"}}), "dialog-hint")));
  form.save = d.add_check_row(translate("Save in the sidebar · reconnect when opened"), true);
  form.credentials = d.add_check_row(translate("Connect using different credentials"), false);

  GtkWidget* link = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(link), GTK_WIDGET(new_wrapping_label(
                                             translate("Connect to a Web site that you can use to store your "
                                                       "documents and pictures."),
                                             nullptr)));
  gtk_widget_add_css_class(link, "link-button");
  gtk_widget_add_css_class(link, "dialog-link");
  // The Add dialog takes this one's place on the same window.
  g_signal_connect(link, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     auto* dialog = static_cast<TwDialog*>(data);
                     GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
                     // Closing the dialog could drop the last reference to the parent, and the
                     // action is activated on the parent afterwards; the extra reference keeps it
                     // alive until then.
                     Ref<GtkWindow> keep = parent != nullptr ? share(parent) : Ref<GtkWindow>();
                     Dialog::of(dialog).close();
                     if (keep)
                       gtk_widget_activate_action(GTK_WIDGET(keep.get()), "win.add-network-location", nullptr);
                   }),
                   dialog);
  d.append_body(link);
  d.add_cancel_button();
  d.add_response(translate("Finish"), DialogButtonStyle::Accent);
  // The form is moved into the loop, so every widget has to be in it by now and it must not be
  // used afterwards.
  run_map_network_drive_loop(dialog, window, std::move(form), connect_with_window_prompts);
  return dialog;
}

// Builds the dialog with one set of fields for all types; network_type_changed shows or hides the
// port and user rows as the type changes.
TwDialog* add_network_location_dialog(GtkWindow* window) {
  TwDialog* dialog = Dialog::create(
      window, translate("Add a network location"),
      translate("Add a network folder to your sidebar: a Windows share, or a folder on an SSH, FTP, WebDAV or NFS "
                "server."));
  Dialog& d = Dialog::of(dialog);
  NetworkLocationForm form;
  std::vector<std::string> types;
  for (const char* t : kConnectionTypes) types.push_back(translate(t));
  form.type = drop_down_of(types);
  d.add_labelled_field(translate("Type"), GTK_WIDGET(form.type));
  form.folder = dialog_text_entry(dialog, translate("Folder"), "");
  gtk_entry_set_placeholder_text(form.folder, kFolderPlaceholders[0]);
  form.port = dialog_text_entry(dialog, translate("Port (optional)"), "");
  gtk_entry_set_input_purpose(form.port, GTK_INPUT_PURPOSE_DIGITS);
  form.user = dialog_text_entry(dialog, translate("User name (optional)"), "");
  // A new drop-down has its first entry selected, which is SMB, so both rows start hidden as
  // network_type_changed would leave them for index 0.
  set_field_row_visible(GTK_WIDGET(form.port), false);
  set_field_row_visible(GTK_WIDGET(form.user), false);
  // The handler outlives this function, so its three pointers live on the heap; the destroy notify
  // below deletes them when the connection goes away.
  auto* fields = new std::array<GtkEntry*, 3>{form.folder, form.port, form.user};
  g_signal_connect_data(form.type, "notify::selected", G_CALLBACK(network_type_changed), fields,
                        [](gpointer data, GClosure*) { delete static_cast<std::array<GtkEntry*, 3>*>(data); },
                        GConnectFlags(0));
  // Index 5 is "Secure WebDAV (HTTPS)". The change fires notify::selected, and the handler then
  // sets that type's placeholder and shows the port and user rows. It therefore has to come after
  // the handler is connected and the three fields exist.
  gtk_drop_down_set_selected(form.type, 5);
  form.display_name = dialog_text_entry(dialog, translate("Display name (optional)"), "");
  gtk_entry_set_placeholder_text(form.display_name, "Projects (Z:)");
  form.save = d.add_check_row(translate("Save in the sidebar · reconnect when opened"), true);
  d.append_body(GTK_WIDGET(new_wrapping_label(
      translate("Tidewell will ask for your username and password if needed. Remember my credentials is selected "
                "by default. No passwords are saved in Tidewell settings. A label such as “Z:” is only a label, "
                "not a system-wide drive letter."),
      "dialog-note")));
  d.add_cancel_button();
  d.add_response(translate("Connect"), DialogButtonStyle::Accent);
  run_network_location_loop(dialog, window, std::move(form), connect_with_window_prompts);
  return dialog;
}

}  // namespace tw
