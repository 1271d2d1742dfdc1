// The network commands as other programs reach them: Map network drive and Add a network
// location through org.gtk.Actions, their dialogs' fields, and the places kept in settings.json.
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
// Drives the network commands by their action names on a real browser window and checks what comes
// out: the widgets of the dialog that opens, the window's last toast, and the settings file on
// disk. Where a test needs saved shares, it writes the settings file before opening the window.
// Dialogs, toasts and saves arrive through the main loop, so most results are polled with
// wait_until rather than read straight after the command. A test that opens a dialog also cancels
// it and waits for it to go before it goes on or ends.
TEST_F(ActionHandlers, MapNetworkDriveOffersTheFreeLettersAndRefusesABareServer) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/projects", "Projects (Z:)"});
  {
    // Written before open(), so the window starts with this share already stored. The stream is a
    // temporary that closes at the end of the statement, which puts the whole text on disk by
    // then.
    std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  }
  TwBrowserWindow* window = open();
  activate(window, "map-network-location");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Map network drive");
  const auto drops = widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_DROP_DOWN(w); });
  ASSERT_EQ(drops.size(), 1u);
  GListModel* letters = gtk_drop_down_get_model(GTK_DROP_DOWN(drops[0]));
  EXPECT_EQ(g_list_model_get_n_items(letters), 24u);
  // The label "Projects (Z:)" takes Z: out of the list, so the first letter offered is Y:.
  EXPECT_STREQ(gtk_string_list_get_string(GTK_STRING_LIST(letters), 0), "Y:");

  const auto entries = widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
  ASSERT_FALSE(entries.empty());
  // The spaces around the address must not hide that it names only a server: the answer is still
  // the missing-folder message.
  gtk_editable_set_text(GTK_EDITABLE(entries[0]), "  smb://nas  ");
  answer(dialog, "Finish");
  GtkLabel* error = Dialog::of(dialog).frame_state().error_label();
  EXPECT_TRUE(wait_until([&] {
    return std::string(gtk_label_get_text(error)) == "Enter a shared folder such as \\\\nas\\Projects, not only the server name.";
  }));
  // The dialog stays for another try.
  EXPECT_EQ(shown_dialog(), dialog);
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
}

// A drive mapped for this run only is one of the window's network places: its letter is taken,
// and keeping it in the sidebar keeps its label.
TEST_F(ActionHandlers, ADriveMappedForThisRunKeepsItsLetter) {
  TwBrowserWindow* window = open();
  // This goes to the application context and not to the settings file, so the letter has to be
  // found taken among the places of the running program.
  AppContext::of(BrowserWindow::of(window).context()).add_network_location("smb://nas/projects", "Projects (Z:)");
  activate(window, "map-network-location");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  const auto drops = widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_DROP_DOWN(w); });
  ASSERT_EQ(drops.size(), 1u);
  GListModel* letters = gtk_drop_down_get_model(GTK_DROP_DOWN(drops[0]));
  EXPECT_EQ(g_list_model_get_n_items(letters), 24u);
  EXPECT_STREQ(gtk_string_list_get_string(GTK_STRING_LIST(letters), 0), "Y:");
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));

  // The address differs from the mapped one in case and by a trailing slash, yet it has to find
  // the same place, because the saved entry is expected to carry that place's label.
  activate_text(window, "keep-in-network", "smb://NAS/Projects/");
  EXPECT_TRUE(wait_until([&] {
    const auto json = settings_file();
    return json.contains("shares") && json["shares"].size() == 1 &&
           json["shares"][0].dump().find("Projects (Z:)") != std::string::npos;
  })) << settings_file().dump();
}

TEST_F(ActionHandlers, AddNetworkLocationShowsTheFieldsOfTheType) {
  TwBrowserWindow* window = open();
  activate(window, "add-network-location");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Add a network location");
  // The entries are collected anew on each call, since the choice of type changes which fields
  // exist; a list taken once would go stale.
  auto entries = [&] { return widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_ENTRY(w); }); };
  EXPECT_EQ(entries().size(), 4u);  // Folder, Port, User name, Display name: WebDAV over HTTPS
  const auto drops = widgets_of(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_DROP_DOWN(w); });
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(drops[0])), 5u);
  // The counts below are read with no wait, so the fields must be rebuilt within the selection
  // change itself.
  gtk_drop_down_set_selected(GTK_DROP_DOWN(drops[0]), 6);  // NFS: no user name
  EXPECT_EQ(entries().size(), 3u);
  gtk_drop_down_set_selected(GTK_DROP_DOWN(drops[0]), 0);  // SMB: neither port nor user name
  EXPECT_EQ(entries().size(), 2u);
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
}

TEST_F(ActionHandlers, SavedNetworkPlacesKeepTheirLabelAndStayOne) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/projects", "Projects (Z:)"});
  {
    std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  }
  TwBrowserWindow* window = open();
  auto shares = [&] {
    // The key is looked for before it is read, because operator[] on a const json object needs the
    // key to exist. Without saved shares this gives an empty array, so size() is 0.
    const auto json = settings_file();
    return json.contains("shares") ? json["shares"] : nlohmann::json::array();
  };
  activate_text(window, "keep-in-network", "smb://nas/projects");
  // Keeping the same address a second time must neither add an entry nor lose the "(Z:)" label.
  activate_text(window, "keep-in-network", "smb://nas/projects");
  ASSERT_TRUE(wait_until([&] {
    const auto list = shares();
    return list.size() == 1 && list[0].dump().find("Projects (Z:)") != std::string::npos;
  })) << shares().dump();
  // A bare server is no share: refused with the share sentence, nothing saved.
  activate_text(window, "keep-in-network", "smb://nas");
  EXPECT_TRUE(wait_until([&] {
    return BrowserWindow::of(window).last_toast() ==
           "Enter a shared folder such as \\\\nas\\Projects, not only the server name.";
  }));
  // This address was not saved, so removing it must change nothing; the count of 1 at the end of
  // the test covers it.
  activate_text(window, "remove-saved-location", "smb://elsewhere/none");
  activate_text(window, "hide-section", "network");
  EXPECT_TRUE(stored("hiddenSidebarSections", nlohmann::json::array({"network"})));
  activate_text(window, "hide-place", "file:///srv/data");
  EXPECT_TRUE(stored("hiddenSidebarPlaces", nlohmann::json::array({"file:///srv/data"})));
  // The window reads the store's own copy, which follows the file once the edit has finished.
  const auto& store = AppContext::of(BrowserWindow::of(window).context()).settings();
  ASSERT_TRUE(wait_until([&] { return !store->worker_busy() && store->pending_count() == 0; }));
  // The place was hidden without the trailing slash and is shown with one: both spellings have to
  // mean the same folder.
  activate_text(window, "show-place", "file:///srv/data/");
  EXPECT_TRUE(wait_until([&] {
    const auto json = settings_file();
    return !json["preferences"].contains("hiddenSidebarPlaces") || json["preferences"]["hiddenSidebarPlaces"].empty();
  }));
  EXPECT_EQ(shares().size(), 1u);
}

}  // namespace
}  // namespace tw
