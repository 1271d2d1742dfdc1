// The Delete and permanent delete commands through the window: their questions as the
// preferences ask for them, the recycle and permanent parts as jobs, and the outcome report.
#include <algorithm>
#include <functional>
#include <set>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/icons/themed_icons.hpp"

namespace tw {
namespace {

class DeleteCommands : public ActionHandlers {
 protected:
  static std::string uri(const fs::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* text = g_file_get_uri(file);
    std::string out = text;
    g_free(text);
    g_object_unref(file);
    return out;
  }
  static fs::path bin_files() { return fs::path(g_get_user_data_dir()) / "Trash" / "files"; }
  static bool in_bin(const std::string& name) { return fs::exists(bin_files() / name); }
  // The desktop's bin service lists a new item a moment after its file is in the bin folder.
  static bool listed_by_bin_service(const std::string& name) {
    GFile* bin = g_file_new_for_uri("trash:///");
    GFileEnumerator* children =
        g_file_enumerate_children(bin, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    bool found = false;
    GFileInfo* info = nullptr;
    while (!found && children != nullptr && (info = g_file_enumerator_next_file(children, nullptr, nullptr)) != nullptr) {
      found = name == g_file_info_get_name(info);
      g_object_unref(info);
    }
    if (children != nullptr) g_object_unref(children);
    g_object_unref(bin);
    return found;
  }
  // The texts of the labels in the dialog's body, the message first, then the item card's.
  static std::vector<std::string> body_texts(TwDialog* dialog) {
    std::vector<std::string> texts{gtk_label_get_text(Dialog::of(dialog).frame_state().message_label())};
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      if (GTK_IS_LABEL(at) && gtk_widget_get_visible(at)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(at)));
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(GTK_WIDGET(Dialog::of(dialog).frame_state().body()));
    return texts;
  }
  // The picture of the dialog's item card, if it has one.
  static TwArtImage* card_art(TwDialog* dialog) {
    TwArtImage* found = nullptr;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      if (found == nullptr && gtk_widget_has_css_class(at, "delete-item"))
        for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
          if (TW_IS_ART_IMAGE(c)) found = TW_ART_IMAGE(c);
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(GTK_WIDGET(Dialog::of(dialog).frame_state().body()));
    return found;
  }
  static std::string title_of(TwDialog* dialog) {
    return gtk_label_get_text(Dialog::of(dialog).frame_state().title_label());
  }
  bool idle(TwBrowserWindow* window) {
    return wait_until([&] { return !BrowserWindow::of(window).file_operations_running(); });
  }
};

// Delete asks only when the preferences want a question for the part that has items; the
// question names the one item by kind and shows its card, No keeps it, Yes sends it to the bin.
TEST_F(DeleteCommands, DeleteAsksAsThePreferencesWantAndRecyclesOnYes) {
  struct Case {
    bool confirm_trash;
    bool folder;
    const char* title;  // none: no question
    const char* message;
  } cases[] = {
      {false, false, nullptr, nullptr},
      {true, false, "Delete File", "Are you sure you want to move this file to the Recycle Bin?"},
      {true, true, "Delete Folder", "Are you sure you want to move this folder to the Recycle Bin?"},
  };
  int round = 0;
  std::set<std::uint32_t> arts;
  for (const Case& c : cases) {
    SCOPED_TRACE(round);
    const std::string name = "item-" + std::to_string(round++);
    const fs::path item = folder_ / name;
    if (c.folder) {
      fs::create_directories(item / "inside");
    } else {
      std::ofstream(item) << "keep me";
    }
    TwBrowserWindow* window = open([&](Preferences& p) {
      p.confirm_trash = c.confirm_trash;
      p.confirm_delete = true;
    });
    BrowserWindow& w = BrowserWindow::of(window);
    delete_items_task(w, {uri(item)});
    if (c.title != nullptr) {
      TwDialog* dialog = nullptr;
      ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
      EXPECT_EQ(title_of(dialog), c.title);
      const std::vector<std::string> texts = body_texts(dialog);
      EXPECT_TRUE(std::ranges::find(texts, c.message) != texts.end()) << texts.front();
      EXPECT_TRUE(std::ranges::find(texts, name) != texts.end()) << "the card names the item";
      TwArtImage* art = card_art(dialog);
      ASSERT_NE(art, nullptr) << "the card shows the item's picture";
      EXPECT_EQ(ArtImage::pixel_size(art), 48);
      arts.insert(ArtImage::art(art));
      // Yes is the answer Enter gives.
      EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(dialog)), GTK_WIDGET(Dialog::of(dialog).buttons().front()));
      answer(dialog, "No");
      ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
      EXPECT_TRUE(fs::exists(item));
      delete_items_task(w, {uri(item)});
      ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
      answer(dialog, "Yes");
    }
    ASSERT_TRUE(wait_until([&] { return !fs::exists(item) && in_bin(name); }));
    ASSERT_TRUE(idle(window));
    EXPECT_EQ(window_journal(w).next_step_caption(JournalDirection::Undo), "Undo Delete");
    gtk_window_destroy(GTK_WINDOW(window));
  }
  EXPECT_EQ(arts.size(), 2u) << "a file and a folder have pictures of their own";
}

// A link is asked about as what it leads to, and Yes takes the link alone.
TEST_F(DeleteCommands, ALinkIsAskedAboutAsWhatItLeadsTo) {
  fs::create_directories(folder_ / "shelf" / "inside");
  std::ofstream(folder_ / "note.txt") << "keep me";
  fs::create_directory_symlink(folder_ / "shelf", folder_ / "to-shelf");
  fs::create_symlink(folder_ / "note.txt", folder_ / "to-note");
  const std::pair<const char*, const char*> cases[] = {{"to-shelf", "Delete Folder"}, {"to-note", "Delete File"}};
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_trash = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  for (const auto& [name, title] : cases) {
    SCOPED_TRACE(name);
    delete_items_task(w, {uri(folder_ / name)});
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
    EXPECT_EQ(title_of(dialog), title);
    answer(dialog, "Yes");
    ASSERT_TRUE(wait_until([&] { return !fs::is_symlink(folder_ / name); }));
    ASSERT_TRUE(idle(window));
  }
  EXPECT_TRUE(fs::exists(folder_ / "shelf" / "inside"));
  EXPECT_TRUE(fs::is_regular_file(folder_ / "note.txt"));
}

// The question shows the picture for deleting from the user's icon set, and the warning icon
// without one; an open question follows a set chosen or dropped meanwhile.
TEST_F(DeleteCommands, TheQuestionShowsTheIconSetsDeletePictureElseTheWarning) {
  const fs::path item = folder_ / "asked.txt";
  std::ofstream(item) << "x";
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_trash = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  delete_items_task(w, {uri(item)});
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  GtkImage* icon = dialog_frame_parts(Dialog::of(dialog).frame()).message_icon;
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(icon)));
  const auto shows_warning = [&] {
    return themed_image_icon_name(icon) != nullptr &&
           std::string(themed_image_icon_name(icon)) == "tw-warning-32-color";
  };
  EXPECT_TRUE(shows_warning()) << "no icon set";

  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32));
  gdk_pixbuf_fill(pixbuf.get(), 0xb03030ff);
  gchar* data = nullptr;
  gsize length = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &length, "png", nullptr, nullptr));
  UserIconSet set;
  set.slots[36] = {{std::shared_ptr<GBytes>(g_bytes_new_take(data, length), g_bytes_unref), 32}};
  UserIconSet::install(set);
  EXPECT_TRUE(gtk_image_get_storage_type(icon) == GTK_IMAGE_PAINTABLE && themed_image_icon_name(icon) == nullptr) << "the set's delete picture";
  EXPECT_EQ(gtk_image_get_pixel_size(icon), 32);
  UserIconSet::install(std::nullopt);
  EXPECT_TRUE(shows_warning()) << "the set dropped";
  answer(dialog, "No");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_TRUE(fs::exists(item));
}

// The card names an item's type as the list's Type column does: one name for one type.
TEST_F(DeleteCommands, TheCardNamesTheTypeAsTheListDoes) {
  const fs::path folder = folder_ / "types";
  fs::create_directories(folder);
  Ref<GdkPixbuf> pixels = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8));
  gdk_pixbuf_fill(pixels.get(), 0x3070c0ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixels.get(), (folder / "photo.jpg").c_str(), "jpeg", nullptr, nullptr));
  std::ofstream(folder / "notes.txt") << "plain words\n";
  std::ofstream(folder / "page.html") << "<!DOCTYPE html><html><body>hi</body></html>\n";
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"photo.jpg", "JPG File"},
      {"notes.txt", "Text Document"},
      {"page.html", "HTML Document"},
  };
  TwBrowserWindow* window = open([](Preferences& p) {
    p.confirm_trash = true;
    p.home_quick_access = true;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri(folder)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == std::size(cases); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> listed;
    for (guint i = 0; i < pane.item_count(); ++i)
      if (auto entry = pane.entry_at(i); entry && entry->name == c.name) listed = entry->type_label;
    EXPECT_EQ(listed, c.type) << "the list's Type column";
    delete_items_task(w, {uri(folder / c.name)});
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
    const std::vector<std::string> texts = body_texts(dialog);
    EXPECT_TRUE(std::ranges::find(texts, std::string("Type: ") + c.type) != texts.end())
        << ::testing::PrintToString(texts);
    answer(dialog, "No");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  }
}

// Whoever started the command hears when it ended: after a No, and after the item went.
TEST_F(DeleteCommands, TheCommandSaysWhenItEnded) {
  const fs::path item = folder_ / "ends";
  std::ofstream(item) << "x";
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_trash = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  int ended = 0;
  bool gone_when_ended = false;
  delete_items_task(w, {uri(item)}, [&] { ++ended; });
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(ended, 0);
  answer(dialog, "No");
  ASSERT_TRUE(wait_until([&] { return ended == 1; }));
  delete_items_task(w, {uri(item)}, [&] {
    ++ended;
    gone_when_ended = !fs::exists(item);
  });
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return ended == 2; }));
  EXPECT_TRUE(gone_when_ended);
  ASSERT_TRUE(idle(window));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Trash and the permanent delete ask again whether they may run when they are activated: the
// window greys its commands a moment after jobs begin, and in that moment four running jobs still
// keep them from starting; with three Trash goes ahead and asks.
TEST_F(DeleteCommands, TrashOrPermanentDeleteActivatedWhileFourJobsRunDoesNothing) {
  const fs::path item = folder_ / "wanted.txt";
  std::ofstream(item) << "x";
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_trash = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  GtkMultiSelection* files = show_files(window, {item});
  gtk_selection_model_select_item(GTK_SELECTION_MODEL(files), 0, TRUE);
  GAction* trash = G_ACTION(w.simple_action(WindowAction::Trash));
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(trash); }));
  // Three real copies wait on their questions; the fourth starts and Trash comes in the same moment.
  ASSERT_TRUE(testing::start_held_copies(w, folder_ / "jobs", 3));
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(trash); }));
  testing::begin_held_copy(w, folder_ / "jobs" / "3");
  ASSERT_EQ(running_job_count(w), 4u);
  GAction* delete_permanently = G_ACTION(w.simple_action(WindowAction::DeletePermanently));
  ASSERT_TRUE(g_action_get_enabled(trash)) << "the commands were greyed at once";
  ASSERT_TRUE(g_action_get_enabled(delete_permanently)) << "the commands were greyed at once";
  g_action_activate(delete_permanently, nullptr);
  g_action_activate(trash, nullptr);
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr) << "a delete ran beside four jobs";
  EXPECT_FALSE(g_action_get_enabled(trash));
  EXPECT_FALSE(g_action_get_enabled(delete_permanently));

  ASSERT_TRUE(testing::release_held_copies(w, 3));
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(trash); }));
  g_action_activate(trash, nullptr);
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << "Trash did not run beside three jobs";
  answer(dialog, "No");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_TRUE(fs::exists(item));
  ASSERT_TRUE(testing::release_held_copies(w));
  gtk_window_destroy(GTK_WINDOW(window));
}

// On the home page the permanent delete and Send to act on the selected Quick access folder,
// and the commands are offered once a tile is selected beside the favourites.
TEST_F(DeleteCommands, OnTheHomePageTheSelectedQuickAccessFolderIsDeleted) {
  const fs::path videos = fs::path(g_get_home_dir()) / "Videos";
  fs::create_directories(videos);
  std::ofstream(videos / "clip.txt") << "clip";
  TwBrowserWindow* window = open([](Preferences& p) {
    p.confirm_delete = false;
    p.home_quick_access = true;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkFlowBoxChild* tile = nullptr;
  const std::string address = uri(videos);
  ASSERT_TRUE(wait_until([&] { return (tile = home_tile(w, address)) != nullptr; })) << [&] {
    std::string names;
    TwFolderPane* pane = active_pane(w);
    if (pane == nullptr) return std::string("no pane");
    names = "state " + std::to_string(int(FolderPane::of(pane).state())) + ":";
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_FLOW_BOX_CHILD(c)) names += std::string(" ") + gtk_widget_get_name(c);
        walk(c);
      }
    };
    walk(GTK_WIDGET(FolderPane::of(pane).landing()));
    return names + " | " + w.current_location();
  }();
  ASSERT_TRUE(show_home_favourites(w));
  tile = home_tile(w, address);
  ASSERT_NE(tile, nullptr);
  GActionGroup* actions = G_ACTION_GROUP(window);
  ASSERT_TRUE(wait_until([&] { return !g_action_group_get_action_enabled(actions, "delete-permanently"); }));
  gtk_flow_box_select_child(GTK_FLOW_BOX(gtk_widget_get_parent(GTK_WIDGET(tile))), tile);
  ASSERT_TRUE(wait_until([&] { return g_action_group_get_action_enabled(actions, "delete-permanently"); }));
  // Send to acts on the tile as well: a shortcut of it goes to the desktop.
  EXPECT_TRUE(g_action_group_get_action_enabled(actions, "send-to-desktop"));
  const auto desktop = desktop_folder(w);
  ASSERT_TRUE(desktop);
  GLibPtr<char> desktop_path{g_filename_from_uri(desktop->c_str(), nullptr, nullptr)};
  ASSERT_TRUE(desktop_path);
  const fs::path on_desktop = fs::path(desktop_path.get()) / "Videos - Shortcut";
  fs::create_directories(on_desktop.parent_path());
  g_action_group_activate_action(actions, "send-to-desktop", nullptr);
  EXPECT_TRUE(wait_until([&] { return fs::is_symlink(on_desktop); }));
  ASSERT_TRUE(idle(window));
  fs::remove(on_desktop);
  g_action_group_activate_action(actions, "delete-permanently", nullptr);
  ASSERT_TRUE(wait_until([&] { return !fs::exists(videos); }));
  ASSERT_TRUE(idle(window));
  EXPECT_FALSE(in_bin("Videos")) << "deleted for good, not recycled";
  fs::create_directories(videos);
}

// An item on a location without a Recycle Bin is deleted for good, after the question
// `confirmDelete` asks for, which then counts both parts.
TEST_F(DeleteCommands, ItemsWithoutARecycleBinAreDeletedForGoodAfterTheMixedQuestion) {
  const std::optional<fs::path> shm = place_without_recycle_bin();
  if (!shm) GTEST_SKIP() << "no place without a Recycle Bin";
  const fs::path place = *shm;
  const fs::path gone = place / "scratch.txt", binned = folder_ / "kept-in-bin.txt";
  std::ofstream(gone) << "g";
  std::ofstream(binned) << "b";
  TwBrowserWindow* window = open([](Preferences& p) {
    p.confirm_trash = false;
    p.confirm_delete = true;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  delete_items_task(w, {uri(binned), uri(gone)});
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << w.last_toast();
  EXPECT_EQ(title_of(dialog), "Delete Multiple Items");
  EXPECT_EQ(body_texts(dialog).front(),
            "Are you sure you want to delete these 2 items?\n\n1 item(s) go to the Recycle Bin and can be restored "
            "from there.\n1 item(s) are on a location without a Recycle Bin and are deleted permanently, without any "
            "way to recover them.");
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(gone) && !fs::exists(binned); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(in_bin("kept-in-bin.txt"));
  EXPECT_FALSE(in_bin("scratch.txt"));
  fs::remove_all(place);
}

// The permanent part follows the recycle part only when that ran to its end: a recycling that
// was stopped on its failure page never goes on to delete anything for good; one whose failed
// item was skipped did run to its end.
TEST_F(DeleteCommands, APermanentPartRunsOnlyAfterTheRecyclingRanToItsEnd) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwTransferPanel* panel = w.built().transfer_panel;
  // An item in a folder the user may not change cannot go to the bin: its page asks.
  const fs::path locked = folder_ / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "stuck.txt") << "s";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path kept = folder_ / "for-good.txt";
  const auto press = [&](const char* label) { return press_on_failure_page(panel, label); };
  struct Case {
    const char* answer;
    bool permanent_runs;
  } cases[] = {{"Cancel", false}, {"Skip", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::ofstream(kept) << "k";
    run_delete_plan(w, DeletePlan{{uri(locked / "stuck.txt")}, {uri(kept)}});
    ASSERT_TRUE(wait_until([&] { return TransferPanel::failure_page(panel) != nullptr; })) << w.last_toast();
    ASSERT_TRUE(press(c.answer));
    // A skipped item is told once more, with OK only.
    ASSERT_TRUE(wait_until([&] {
      (void)press("OK");
      return !w.file_operations_running() && (!c.permanent_runs || !fs::exists(kept));
    }));
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(idle(window));
    EXPECT_EQ(fs::exists(kept), !c.permanent_runs);
    EXPECT_TRUE(fs::exists(locked / "stuck.txt"));
    EXPECT_EQ(shown_dialog(), nullptr) << "a stopped operation is no error";
  }
  EXPECT_FALSE(in_bin("for-good.txt"));
  fs::permissions(locked, fs::perms::owner_all);
}

// A failure the user answered on the failure page is not told again in the toast once the
// operation ends: an item in a folder the user may not change cannot be deleted; Skip, then
// OK on the notice, and nothing more.
TEST_F(DeleteCommands, AnAnsweredFailureIsNotToldAgain) {
  const fs::path locked = folder_ / "locked-again";
  fs::create_directories(locked);
  std::ofstream(locked / "stuck.txt") << "s";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  TwBrowserWindow* window = open([](Preferences& p) {
    p.confirm_trash = false;
    p.confirm_delete = false;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  TwTransferPanel* panel = w.built().transfer_panel;
  const std::size_t told = w.toasts().size();
  delete_items_task(w, {uri(locked / "stuck.txt")});
  ASSERT_TRUE(wait_until([&] { return TransferPanel::failure_page(panel) != nullptr; })) << w.last_toast();
  ASSERT_TRUE(press_on_failure_page(panel, "Skip"));
  ASSERT_TRUE(wait_until([&] {
    (void)press_on_failure_page(panel, "OK");
    return !w.file_operations_running();
  }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(idle(window));
  EXPECT_TRUE(fs::exists(locked / "stuck.txt"));
  EXPECT_EQ(w.toasts().size(), told) << w.last_toast();
  fs::permissions(locked, fs::perms::owner_all);
}

// A bin item whose file in the bin was renamed to make room ("Budget 2024.2.csv") is named in
// the question by the name it had, both when the bin is emptied and when it is deleted there.
TEST_F(DeleteCommands, TheBinQuestionNamesTheItemAsItWasNamed) {
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_trash = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path file = folder_ / "Budget 2024.csv";
  for (const char* kept : {"Budget 2024.csv", "Budget 2024.2.csv"}) {
    std::ofstream(file) << "a,b\n";
    delete_items_task(w, {uri(file)});
    ASSERT_TRUE(wait_until([&] { return in_bin(kept) && listed_by_bin_service(kept); }));
    ASSERT_TRUE(idle(window));
  }
  // Only the renamed one stays in the bin, whatever earlier tests left there.
  std::vector<std::string> gone;
  for (const auto& entry : fs::directory_iterator(bin_files()))
    if (entry.path().filename() != "Budget 2024.2.csv") gone.push_back(entry.path().filename().string());
  for (const std::string& name : gone) {
    fs::remove_all(bin_files() / name);
    fs::remove(bin_files().parent_path() / "info" / (name + ".trashinfo"));
  }
  ASSERT_TRUE(wait_until([&] { return std::ranges::none_of(gone, listed_by_bin_service); }));
  const std::function<void()> roads[] = {
      [&] { activate(window, "empty-trash"); },
      [&] { delete_location_permanently_task(w, "trash:///Budget%202024.2.csv"); },
  };
  for (const auto& road : roads) {
    road();
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
    const std::vector<std::string> texts = body_texts(dialog);
    EXPECT_TRUE(std::ranges::find(texts, "Budget 2024.csv") != texts.end()) << ::testing::PrintToString(texts);
    EXPECT_TRUE(std::ranges::find(texts, "Budget 2024.2.csv") == texts.end());
    answer(dialog, "No");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  }
  EXPECT_TRUE(in_bin("Budget 2024.2.csv"));
}

// With the question turned off Empty deletes what the bin holds at once, records too; a search
// in the bin that finds nothing keeps Empty on offer.
TEST_F(DeleteCommands, EmptyWithoutTheQuestionDeletesWhatTheBinHolds) {
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_empty_trash = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path file = folder_ / "old.txt";
  std::ofstream(file) << "o";
  delete_items_task(w, {uri(file)});
  ASSERT_TRUE(wait_until([&] { return in_bin("old.txt") && listed_by_bin_service("old.txt"); }));
  ASSERT_TRUE(idle(window));
  // The command bar's Empty is refused outside the bin without a word; the places' one is not.
  activate(window, "empty-recycle-bin");
  EXPECT_FALSE(w.file_operations_running());
  EXPECT_TRUE(in_bin("old.txt"));
  // In the bin, a search that matches nothing leaves it as full as it is: Empty and Restore all
  // stay on offer.
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  GAction* empty = G_ACTION(w.simple_action(WindowAction::EmptyRecycleBin));
  GAction* all = G_ACTION(w.simple_action(WindowAction::RestoreAllItems));
  ASSERT_TRUE(wait_until([&] { return g_action_get_enabled(empty) && recycle_bin_count(w) > 0; }));
  SearchBox::set_text(w.parts().search_box, "no-such-name-anywhere");
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(w.parts().folder_pane).item_count() == 0; }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(g_action_get_enabled(empty));
  EXPECT_TRUE(g_action_get_enabled(all));
  SearchBox::set_text(w.parts().search_box, "");
  activate(window, "empty-trash");
  ASSERT_TRUE(wait_until([&] { return fs::is_empty(bin_files()); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(shown_dialog(), nullptr);
  EXPECT_TRUE(fs::is_empty(bin_files().parent_path() / "info"));
}

// A failed operation says why in the "Operation stopped" dialog; a stopped one says nothing; a
// success records its undo step and leaves its failures to the failure page, which told them.
TEST_F(DeleteCommands, TheOutcomeIsReportedOnce) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string here = w.current_location();

  report_operation_outcome(w, std::unexpected(FileOpError::cancelled()), here);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr);

  report_operation_outcome(w, std::unexpected(FileOpError::other("The disk went away.")), here);
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(title_of(dialog), "Operation stopped");
  const std::vector<std::string> texts = body_texts(dialog);
  EXPECT_TRUE(std::ranges::find(texts, "The disk went away.") != texts.end());
  answer(dialog, "OK");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));

  OperationSuccess success;
  success.undo = UndoStep{undo::Rename{uri(folder_ / "a"), uri(folder_ / "b")}};
  success.report.failures = {"b: It is locked."};
  const std::size_t told = w.toasts().size();
  report_operation_outcome(w, std::move(success), "file:///somewhere/else");
  EXPECT_EQ(window_journal(w).next_step_caption(JournalDirection::Undo), "Undo Rename");
  EXPECT_EQ(w.toasts().size(), told);
}

TEST(SelectionAfterDelete, TheNextUnselectedItemElseTheNearestBefore) {
  struct Case {
    std::vector<guint> selected;
    guint count;
    std::optional<guint> expected;
  } cases[] = {
      {{1, 2}, 5, 3u},     // the one after the last selected
      {{1, 3}, 5, 4u},     // after the last, not the gap between
      {{3, 4}, 5, 2u},     // nothing after: the nearest before
      {{0, 2, 4}, 5, 3u},  // the gap below the last selected one
      {{0, 1, 2}, 3, std::nullopt},
      {{}, 3, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(position_after_delete(c.selected, c.count), c.expected) << c.selected.size() << " of " << c.count;
}

// The permanent delete of a selection selects the item after it once the items are gone.
TEST_F(DeleteCommands, APermanentDeleteSelectsTheItemAfterTheSelection) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) std::ofstream(folder_ / name) << name;
  TwBrowserWindow* window = open([](Preferences& p) {
    p.confirm_delete = false;
    p.home_quick_access = true;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 4; }));
  pane.select_uris({uri(folder_ / "b.txt"), uri(folder_ / "c.txt")});
  activate(window, "delete-permanently");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(folder_ / "b.txt") && !fs::exists(folder_ / "c.txt"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(wait_until([&] { return pane.selected_uris() == std::vector<std::string>{uri(folder_ / "d.txt")}; }))
      << pane.selected_uris().size();
  EXPECT_TRUE(fs::exists(folder_ / "a.txt"));
}

}  // namespace
}  // namespace tw
