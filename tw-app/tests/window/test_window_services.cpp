// The display, terminal, application and drive actions as other programs reach them: Activate on
// org.gtk.Actions, with real folders, real desktop entries and recorder programs of our own.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "tw-app/tests/support/file_type.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-core/tests/support/fresh_process.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/search/frequent.hpp"
#include "tw-core/search/worker.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/open_with/open_with_dialog.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/wiring/wire_parts.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/actions/view.hpp"
#include <nlohmann/json.hpp>

#include "tw-app/dialog/window.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pages/help_window.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/ops/admin_checks.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A desktop entry whose program writes its arguments, one a line, to `log`; it handles the
// content types listed.
void recorder_entry(const fs::path& home, const std::string& id, const fs::path& log, const char* types = "") {
  const fs::path program = home / (id + ".sh");
  std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
                         << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  std::ofstream(home / "applications" / (id + ".desktop"))
      << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << program.string() << " %F\nMimeType=" << types
      << "\n";
}

// Desktop entries are found through XDG_DATA_HOME, which GIO reads once: the recorders are in
// place before main.
const fs::path& applications_home() {
  static const fs::path home = [] {
    gchar* dir = g_dir_make_tmp("tw-apps-XXXXXX", nullptr);
    fs::path out = dir;
    g_free(dir);
    fs::create_directories(out / "applications");
    recorder_entry(out, "tw-test-recorder", out / "open-with.log", "inode/directory;");
    recorder_entry(out, "tw-test-stranger", out / "stranger.log");
    // Its program is there, but the folder it is to start in is not.
    recorder_entry(out, "tw-test-homeless", out / "homeless.log", "inode/directory;");
    std::ofstream(out / "applications" / "tw-test-homeless.desktop", std::ios::app) << "Path=" << (out / "gone").string() << "\n";
    // As update-desktop-database would list them.
    std::ofstream(out / "applications" / "mimeinfo.cache")
        << "[MIME Cache]\ninode/directory=tw-test-recorder.desktop;tw-test-homeless.desktop;\n";
    recorder_entry(out, "gnome-about-panel", out / "about.log");
    recorder_entry(out, "code", out / "code.log");
    setenv("XDG_DATA_HOME", out.c_str(), 1);
    return out;
  }();
  return home;
}
[[maybe_unused]] const bool kApplicationsReady = !applications_home().empty();

std::string read_log(const fs::path& log) {
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WindowServices : public WindowFixture {
 protected:
  TwBrowserWindow* open(const std::function<void(Preferences&)>& prefs = {}) { return open_window(prefs); }
  static std::string uri_of(const fs::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
  }
  // Waits until settings.json holds the preference with the value.
  bool stored(const char* key, const nlohmann::json& value) {
    return wait_until([&] {
      std::ifstream in(folder_ / "settings.json");
      if (!in) return false;
      const auto json = nlohmann::json::parse(in, nullptr, false);
      return json.is_object() && json.contains("preferences") && json["preferences"].contains(key) &&
             json["preferences"][key] == value;
    });
  }
  TwBrowserWindow* open_shown(int width) {
    TwBrowserWindow* window = open();
    gtk_window_set_default_size(GTK_WINDOW(window), width, 810);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(BrowserWindow::of(window).parts().address_search)) > 0; }));
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    return window;
  }
  // The topic the shown Help window's drop-down names.
  std::string shown_help_topic(TwDialog* dialog) {
    GtkWidget* found = nullptr;
    std::vector<GtkWidget*> stack{GTK_WIDGET(dialog)};
    while (!stack.empty() && found == nullptr) {
      GtkWidget* w = stack.back();
      stack.pop_back();
      if (GTK_IS_DROP_DOWN(w)) found = w;
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) stack.push_back(c);
    }
    if (found == nullptr) return "<no drop-down>";
    const auto topics = help_topics(help_manual());
    const guint at = gtk_drop_down_get_selected(GTK_DROP_DOWN(found));
    return at < topics.size() ? topics[at].title : "<none>";
  }
  // Caches the folder in the window's search cache and waits until it is scanned.
  bool cache_until_ready(BrowserWindow& w, const fs::path& folder) {
    const auto& cache = AppContext::of(w.context()).search_cache;
    // The answer may come after the wait: it must find nothing of this frame.
    cache->add_root(uri_of(folder), "", false, [](SearchCacheResult<void> r) { EXPECT_TRUE(r) << r.error().message(); });
    return wait_until([&] {
      const auto snapshot = cache->roots_snapshot();
      return snapshot && std::ranges::any_of(snapshot->roots, [&](const IndexRoot& r) {
               return r.uri == uri_of(folder) && r.status == RootStatus::Ready;
             });
    }, 30000);
  }
  // The names the pane shows, sorted.
  static std::vector<std::string> shown_names(TwFolderPane* pane) {
    std::vector<std::string> names;
    for (guint i = 0; i < FolderPane::of(pane).item_count(); ++i) names.push_back(FolderPane::of(pane).entry_at(i)->name);
    std::ranges::sort(names);
    return names;
  }
  // Shows the folder in the active pane and waits for its listing.
  TwFolderPane* show(TwBrowserWindow* window, const fs::path& folder, guint items) {
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    TwFolderPane* pane = active_pane(w);
    EXPECT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == items; })) << folder;
    return pane;
  }
  // A folder of the home folder with "report.txt", "notes.txt" and "deep/report-old.txt", shown.
  TwFolderPane* show_report_tree(TwBrowserWindow* window, const char* name) {
    const fs::path searched = fs::path(g_get_home_dir()) / name;
    fs::create_directories(searched / "deep");
    for (const char* file : {"report.txt", "notes.txt", "deep/report-old.txt"}) std::ofstream(searched / file) << "x";
    return show(window, searched, 3);
  }
};

TEST_F(WindowServices, ViewSwitchesTheActivePaneAndRefusesUnknownWords) {
  TwBrowserWindow* window = open();
  std::ofstream(folder_ / "a.txt") << "a";
  TwFolderPane* pane = show(window, folder_, 1);
  activate_text(window, "view", "icons-22");
  EXPECT_EQ(describe_all(window).at("view").state, "'icons-22'");
  GtkWidget* shown = gtk_stack_get_visible_child(FolderPaneWidget::views(pane));
  ASSERT_EQ(shown, GTK_WIDGET(FolderPaneWidget::icon_view(pane)));
  EXPECT_EQ(IconView::mode(FolderPaneWidget::icon_view(pane)), (GridMode{GridMode::Kind::Icons, 1}));
  for (const char* refused : {"icons", "Details", ""}) {
    activate_text(window, "view", refused);
    EXPECT_EQ(describe_all(window).at("view").state, "'icons-22'") << refused;
  }
  activate_text(window, "view", "details");
  EXPECT_EQ(gtk_stack_get_visible_child(FolderPaneWidget::views(pane)), GTK_WIDGET(FolderPaneWidget::details_view(pane)));
}

// "hidden" reaches every pane of the window, the split column's and the stacked ones too.
TEST_F(WindowServices, HiddenItemsAndCellSwitchesReachEveryPane) {
  TwBrowserWindow* window = open();
  std::ofstream(folder_ / "shown.txt") << "a";
  std::ofstream(folder_ / ".secret") << "b";
  TwFolderPane* pane = show(window, folder_, 1);
  activate(window, "hidden");
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 2; }));
  for (TwFolderPane* each : BrowserWindow::of(window).panes())
    EXPECT_FALSE(FolderPane::of(each).model().set_show_hidden(true));  // already on
  activate(window, "hidden");
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 1; }));

  const auto owners = FolderPaneWidget::cell_owners(pane);
  ASSERT_TRUE(owners);
  // "selectionMarker" is off by default: the listed pane hides its check boxes.
  const bool checks_hidden = owners->hides_item_checks();
  EXPECT_TRUE(checks_hidden);
  const bool extensions = owners->shows_extensions();
  activate(window, "item-check-boxes");
  activate(window, "file-name-extensions");
  for (TwFolderPane* each : BrowserWindow::of(window).panes()) {
    const auto cells = FolderPaneWidget::cell_owners(each);
    if (!cells) continue;  // a pane that never listed has no cells yet
    EXPECT_EQ(cells->hides_item_checks(), !checks_hidden);
    EXPECT_EQ(cells->shows_extensions(), !extensions);
  }
  // The stored choice holds for a pane that lists only now: the check boxes stay as chosen.
  EXPECT_EQ(owners->hides_item_checks(), checks_hidden == false);
  // A change made elsewhere (the settings page) reaches the actions and the cells.
  AppContext& context = AppContext::of(BrowserWindow::of(window).context());
  PreferencesPatch patch;
  patch.selection_marker = false;
  patch.compact_density = true;
  patch.hide_expand_arrows = true;
  patch.column_title_line = false;
  patch.column_header_style = ColumnHeaderStyle::Windows;
  context.change_settings(std::move(patch));
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().compact_density; }));
  context.broadcast_places_changed();
  EXPECT_EQ(describe_all(window).at("item-check-boxes").state, "false");
  EXPECT_EQ(describe_all(window).at("compact-density").state, "true");
  EXPECT_TRUE(owners->hides_item_checks());
  for (const char* css : {"compact-density", "hide-expand-arrows", "no-column-title-line", "windows-column-headers"})
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window), css)) << css;
  // And back: each look goes with its preference.
  PreferencesPatch back;
  back.hide_expand_arrows = false;
  back.column_title_line = true;
  back.column_header_style = ColumnHeaderStyle::Tidewell;
  context.change_settings(std::move(back));
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().column_title_line; }));
  context.broadcast_places_changed();
  for (const char* css : {"hide-expand-arrows", "no-column-title-line", "windows-column-headers"})
    EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(window), css)) << css;

  // The places button stands in for a hidden sidebar only while it is wanted.
  BrowserWindow& browser = BrowserWindow::of(window);
  GtkWidget* places = GTK_WIDGET(browser.built().places_button);
  ASSERT_NE(places, nullptr);
  browser.set_sidebar_visible(false);
  EXPECT_TRUE(gtk_widget_get_visible(places));
  PreferencesPatch no_button;
  no_button.show_places_button = false;
  context.change_settings(std::move(no_button));
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().show_places_button; }));
  context.broadcast_places_changed();
  EXPECT_FALSE(gtk_widget_get_visible(places));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(browser.parts().sidebar)));
}

TEST_F(WindowServices, ViewOptionsDecideThumbnailsAndFolderCounts) {
  struct Case {
    bool show_previews;
    bool count_items;
    bool shown;
  };
  for (const Case c : {Case{true, true, true}, Case{false, false, false}}) {
    TwBrowserWindow* window = open([&](Preferences& p) {
      p.view_options.show_previews = c.show_previews;
      p.view_options.count_folder_items = c.count_items;
    });
    std::ofstream(folder_ / "a.png") << "x";
    TwFolderPane* pane = show(window, folder_, 1);
    const auto owners = FolderPaneWidget::cell_owners(pane);
    EXPECT_EQ(owners->previews().shown, c.shown);
    EXPECT_EQ(owners->previews().size_limit, std::optional<std::uint64_t>(52428800));
    EXPECT_FALSE(owners->previews().folder_on_network);
    EXPECT_EQ(owners->counts_items, c.count_items);
    gtk_window_destroy(GTK_WINDOW(window));
  }
  // A later change of the options reaches the shown panes with the context's "places-changed".
  TwBrowserWindow* window = open();
  std::ofstream(folder_ / "b.png") << "x";
  TwFolderPane* pane = show(window, folder_, 2);
  EXPECT_TRUE(FolderPaneWidget::cell_owners(pane)->previews().shown);
  AppContext& context = AppContext::of(BrowserWindow::of(window).context());
  PreferencesPatch patch;
  ViewOptions options;
  options.show_previews = false;
  patch.view_options = options;
  context.change_settings(std::move(patch));
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().view_options.show_previews; }));
  context.broadcast_places_changed();
  EXPECT_FALSE(FolderPaneWidget::cell_owners(pane)->previews().shown);

  const std::pair<std::string, bool> remote[] = {
      {"smb://nas/share", true}, {"sftp://host/home", true}, {uri_of(folder_), false},
      {"tw:home", false},        {"not an address", false},
  };
  for (const auto& [address, expected] : remote) EXPECT_EQ(location_is_remote(address), expected) << address;
}

// The terminal actions refuse what is no folder to open a terminal in, each with its reason.
TEST_F(WindowServices, TerminalActionsRefuseWhatIsNoFolder) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  fs::create_directories(folder_ / "sub");
  fs::create_symlink(folder_ / "sub", folder_ / "link");
  fs::create_directories(folder_ / ".snapshots/1/snapshot");
  fs::create_symlink(folder_ / ".snapshots/1", folder_ / "history");  // the address shows no snapshot
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  const std::string kReadOnly =
      "Previous-version locations are read-only in Tidewell. Restore a copy to a different folder first.";
  const std::pair<std::string, std::string> refused[] = {
      {uri_of(folder_ / "link"), "Open the real folder first; links and special files are not terminal destinations."},
      {uri_of(folder_ / "pipe"), "Open the real folder first; links and special files are not terminal destinations."},
      {"smb://server", "Open a network share first. A server listing is not a terminal directory."},
      // Previous versions are refused as read-only history before anything is looked up, a
      // snapshot name that is not there too.
      {uri_of(folder_ / ".snapshots/1/snapshot"), kReadOnly},
      {uri_of(folder_ / "history/snapshot"), kReadOnly},
      {uri_of(folder_ / ".snapshots/2/snapshot"), kReadOnly},
  };
  for (const auto& [address, message] : refused) {
    const std::size_t before = w.toasts().size();
    activate_text(window, "open-in-terminal-of", address);
    ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; })) << address;
    EXPECT_EQ(w.last_toast(), message);
  }
}

// "Open terminal" acts on the shown page: the pages without a folder give it nothing to do; the
// gallery and the recent pages are handed to the terminal job, which says why it cannot open there.
TEST_F(WindowServices, OpenTerminalOnAPageWithoutAFolderDoesNothing) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::pair<const char*, bool> pages[] = {
      {"tw:pc", false}, {"network:///", false}, {"tw:settings", false},
      {"tw:gallery", true}, {"tw:recent-locations", true},
  };
  for (const auto& [page, told] : pages) {
    ASSERT_EQ(w.navigate_to(page), std::nullopt) << page;
    ASSERT_TRUE(wait_until([&] { return w.current_location() == page; })) << page << " shows " << w.current_location();
    const std::size_t before = w.toasts().size();
    activate(window, "open-terminal");
    if (told) {
      ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; })) << page;
      EXPECT_EQ(w.last_toast(), "Only local paths, smb:// locations and connected devices are supported in this build.");
    } else {
      EXPECT_FALSE(wait_until([&] { return w.toasts().size() > before; }, 300)) << page;
    }
  }
}

// The terminal programs the lookup knows, where they stand on this machine (links resolved).
std::vector<fs::path> installed_terminal_programs() {
  std::vector<std::string> names = {"x-terminal-emulator"};
  for (int kind = 0; kind <= static_cast<int>(TerminalKind::XdgTerminalExec); ++kind)
    names.emplace_back(terminal_program_name(static_cast<TerminalKind>(kind)));
  std::vector<fs::path> found;
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
    for (const std::string& name : names) {
      std::error_code error;
      const fs::path real = fs::canonical(fs::path(folder) / name, error);
      if (!error && !std::ranges::contains(found, real)) found.push_back(real);
    }
  return found;
}

// Runs the current case again in a process that sees every installed terminal program as an
// empty device, with the mark set in its environment; fails unless that run passed the case.
void run_with_terminals_hidden(const char* mark) {
  std::vector<std::string> hiding = {"bwrap", "--dev-bind", "/", "/"};
  for (const fs::path& program : installed_terminal_programs())
    hiding.insert(hiding.end(), {"--ro-bind", "/dev/null", program.string()});
  hiding.push_back("--");
  gchar* bwrap = g_find_program_in_path("bwrap");
  ASSERT_NE(bwrap, nullptr) << "bubblewrap hides the terminals";
  g_free(bwrap);
  testing::run_alone_in_fresh_process(mark, hiding);
}

constexpr const char* kNoTerminalMessage =
    "No supported terminal is installed. On Zorin, install GNOME Terminal with: sudo apt install gnome-terminal";

// With no terminal on the host the terminal action says how to get one. Where terminals are
// installed, the case runs again in a process that sees every one of them as an empty device.
TEST_F(WindowServices, WithNoTerminalInstalledTheActionSaysHowToGetOne) {
  constexpr const char* kMark = "TW_TEST_TERMINALS_HIDDEN";
  if (!g_getenv(kMark) && choose_terminal("/", true)) return run_with_terminals_hidden(kMark);
  ASSERT_FALSE(choose_terminal("/", true)) << "a terminal is still in sight";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  fs::create_directories(folder_ / "sub");
  const std::size_t before = w.toasts().size();
  activate_text(window, "open-in-terminal-of", uri_of(folder_ / "sub"));
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; }));
  EXPECT_EQ(w.last_toast(), kNoTerminalMessage);
}

// "smb://tw-nas/links/NAME" is an item as GVfs's network listings give them: a shortcut
// (G_FILE_TYPE_SHORTCUT) whose target is a folder, here a local one the test names. Every
// other smb:// address stays GVfs's.
namespace shortcut_scheme {

constexpr const char* kScheme = "smb";
constexpr std::string_view kFolder = "smb://tw-nas/links/";

std::map<std::string, std::string>& targets() {
  static std::map<std::string, std::string> by_name;
  return by_name;
}

struct ShortcutFile {
  GObject parent;
  char* name;  // owned
};

GType file_type();
GFile* make(const char* name) {
  auto* file = static_cast<ShortcutFile*>(g_object_new(file_type(), nullptr));
  file->name = g_strdup(name);
  return G_FILE(file);
}
const char* name_of(GFile* file) { return reinterpret_cast<ShortcutFile*>(file)->name; }
char* uri_of_file(GFile* file) { return g_strdup((std::string(kFolder) + name_of(file)).c_str()); }

void file_iface_init(GFileIface* iface) {
  iface->dup = [](GFile* f) { return make(name_of(f)); };
  iface->hash = [](GFile* f) { return g_str_hash(name_of(f)); };
  iface->equal = [](GFile* a, GFile* b) -> gboolean {
    return G_TYPE_CHECK_INSTANCE_TYPE(b, file_type()) && g_str_equal(name_of(a), name_of(b));
  };
  iface->is_native = [](GFile*) -> gboolean { return FALSE; };
  iface->has_uri_scheme = [](GFile*, const char* scheme) -> gboolean { return g_ascii_strcasecmp(scheme, kScheme) == 0; };
  iface->get_uri_scheme = [](GFile*) { return g_strdup(kScheme); };
  iface->get_basename = [](GFile* f) { return g_strdup(name_of(f)); };
  iface->get_path = [](GFile*) -> char* { return nullptr; };
  iface->get_uri = uri_of_file;
  iface->get_parse_name = uri_of_file;
  iface->get_parent = [](GFile*) -> GFile* { return nullptr; };
  iface->prefix_matches = [](GFile*, GFile*) -> gboolean { return FALSE; };
  iface->query_info = [](GFile* f, const char*, GFileQueryInfoFlags, GCancellable*, GError** error) -> GFileInfo* {
    const auto target = targets().find(name_of(f));
    if (target == targets().end()) {
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No shortcut %s", name_of(f));
      return nullptr;
    }
    GFileInfo* info = g_file_info_new();
    g_file_info_set_name(info, name_of(f));
    g_file_info_set_display_name(info, name_of(f));
    g_file_info_set_file_type(info, G_FILE_TYPE_SHORTCUT);
    g_file_info_set_content_type(info, "inode/directory");
    g_file_info_set_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI, target->second.c_str());
    return info;
  };
  iface->find_enclosing_mount = [](GFile*, GCancellable*, GError** error) -> GMount* {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Containing mount does not exist");
    return nullptr;
  };
}

GType file_type() {
  static const testing::FileTypeParts parts{
      [](GObject* object) { g_free(reinterpret_cast<ShortcutFile*>(object)->name); },
      file_iface_init};
  static const GType type = testing::register_file_type("TwTestShortcutFile", sizeof(ShortcutFile), &parts);
  return type;
}

// The address of a new shortcut to the folder; the scheme is registered once per process.
std::string add(const std::string& name, const std::string& target_uri) {
  static const bool registered = g_vfs_register_uri_scheme(
      g_vfs_get_default(), kScheme,
      [](GVfs*, const char* identifier, gpointer) -> GFile* {
        const std::string_view text = identifier;
        return text.starts_with(kFolder) ? make(std::string(text.substr(kFolder.size())).c_str()) : nullptr;
      },
      nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(registered);
  targets()[name] = target_uri;
  return std::string(kFolder) + name;
}

}  // namespace shortcut_scheme

// A child of this test working in the folder: a terminal it had started there.
pid_t child_working_in(const fs::path& folder) {
  for (const auto& process : fs::directory_iterator("/proc")) {
    const std::string name = process.path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    gchar* read = nullptr;
    if (!g_file_get_contents((process.path() / "stat").c_str(), &read, nullptr, nullptr)) continue;
    const std::string text = read;
    g_free(read);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    std::error_code error;
    if (parent == getpid() && fs::read_symlink(process.path() / "cwd", error) == folder) return std::stoi(name);
  }
  return 0;
}

// A shortcut that stands for a folder opens its folder, as the views open it, rather than being
// refused as a link: the terminal works in the shortcut's target. With no terminal installed the
// job gets past the shortcut as far as finding none.
TEST_F(WindowServices, AShortcutToAFolderIsTheTerminalsFolder) {
  const fs::path docs = folder_ / "docs";
  fs::create_directories(docs);
  const std::string shortcut = shortcut_scheme::add("docs.link", uri_of(docs));
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::size_t before = w.toasts().size();
  activate_text(window, "open-in-terminal-of", shortcut);
  if (!choose_terminal(detect_terminals(false), true)) {
    ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; }));
    EXPECT_EQ(w.last_toast(), kNoTerminalMessage);
    return;
  }
  const fs::path real = fs::canonical(docs);
  pid_t started = 0;
  EXPECT_TRUE(wait_until([&] { return (started = child_working_in(real)) != 0; }, 10000))
      << "no terminal in " << real << "; the window said: " << w.last_toast();
  if (started != 0) kill(started, SIGTERM);
}

// A window closed right after asking for a terminal does not take the terminal with it: the
// job still opens one in the folder, and only its report is dropped.
TEST_F(WindowServices, ATerminalAskedForStartsEvenWhenItsWindowCloses) {
  if (!choose_terminal(detect_terminals(false), true)) GTEST_SKIP() << "no terminal is installed here";
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  TwBrowserWindow* window = open();
  // GLib's workers are kept busy meanwhile, so the job is still waiting when the window closes.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  } gate;
  for (int i = 0; i < 32; ++i) {
    GTask* busy = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_set_task_data(busy, &gate, nullptr);
    g_task_run_in_thread(busy, [](GTask* task, gpointer, gpointer data, GCancellable*) {
      auto* held = static_cast<Gate*>(data);
      std::unique_lock lock(held->mutex);
      held->changed.wait(lock, [&] { return held->open; });
      g_task_return_boolean(task, TRUE);
    });
    g_object_unref(busy);
  }
  g_action_group_activate_action(G_ACTION_GROUP(window), "open-in-terminal-of", g_variant_new_string(uri_of(here).c_str()));
  gtk_window_destroy(GTK_WINDOW(window));
  {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.changed.notify_all();
  pid_t started = 0;
  // Our own child working in the folder is the terminal.
  EXPECT_TRUE(wait_until([&] { return (started = child_working_in(here)) != 0; }, 10000));
  if (started != 0) kill(started, SIGTERM);
}

// With nothing selected the shown folder is the target; an id that names no application, or one
// not offered for folders, does nothing; several selected items give no target.
TEST_F(WindowServices, OpenWithAppLaunchesTheDesktopEntryOnTheTarget) {
  const fs::path log = applications_home() / "open-with.log";
  TwBrowserWindow* window = open();
  std::ofstream(folder_ / "a.txt") << "a";
  std::ofstream(folder_ / "b.txt") << "b";
  show(window, folder_, 2);
  activate_text(window, "open-with-app", "tw-test-recorder.desktop");
  ASSERT_TRUE(wait_until([&] { return fs::exists(log); }));
  EXPECT_EQ(read_log(log), folder_.string() + "\n");
  fs::remove(log);
  activate_text(window, "open-with-app", "no-such-app.desktop");
  activate_text(window, "open-with-app", "../tw-test-recorder.desktop");
  // Installed, but offered for no folder: another program cannot start it through the window.
  for (const char* action : {"open-with-app", "open-in-editor"}) activate_text(window, action, "tw-test-stranger.desktop");
  GtkSelectionModel* selection = active_selection(BrowserWindow::of(window));
  ASSERT_NE(selection, nullptr);
  gtk_selection_model_select_all(selection);
  activate_text(window, "open-with-app", "tw-test-recorder.desktop");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  g_usleep(200000);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(applications_home() / "stranger.log"));
  EXPECT_FALSE(action_folder_address(BrowserWindow::of(window)).has_value());
}

// A Quick access tile is the target of Open with and open-with-app, looked up first: a folder
// gone since Home was drawn gets the missing-item prompt and nothing opens; an application that
// is no longer there, or whose start fails, says so in the toast.
TEST_F(WindowServices, OpenWithLooksATileUpFirstAndToastsAFailedStart) {
  const fs::path log = applications_home() / "code.log";
  const fs::path shelf = folder_ / "Shelf";
  fs::create_directories(shelf);
  TwBrowserWindow* window = open([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext& context = AppContext::of(w.context());
  context.known_folders.push_back({"Shelf", shelf.string(), -1});
  ASSERT_TRUE(wait_until([&] {
    return context.has_desktop_integration() && context.desktop_integration().editor_cache().has_value();
  }));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  TwFolderPane* pane = active_pane(w);
  ASSERT_NE(pane, nullptr);
  GtkBox* landing = FolderPane::of(pane).landing();
  const auto tile = [&]() -> GtkFlowBoxChild* {
    const auto& tiles = home_page_tiles(landing);
    const auto found = std::ranges::find(tiles, uri_of(shelf), &HomePinTile::location);
    return found == tiles.end() ? nullptr : found->child;
  };
  ASSERT_TRUE(wait_until([&] { return tile() != nullptr; }));
  gtk_flow_box_select_child(GTK_FLOW_BOX(gtk_widget_get_parent(GTK_WIDGET(tile()))), tile());

  activate_text(window, "open-with-app", "code.desktop");
  ASSERT_TRUE(wait_until([&] { return fs::exists(log); }));
  EXPECT_EQ(read_log(log), shelf.string() + "\n");
  fs::remove(log);

  fs::remove_all(shelf);
  for (const auto& [action, app] : {std::pair<const char*, const char*>{"open-with", nullptr}, {"open-with-app", "code.desktop"}}) {
    if (app != nullptr) activate_text(window, action, app);
    else activate(window, action);
    TwDialog* prompt = nullptr;
    ASSERT_TRUE(wait_until([&] { return (prompt = shown_dialog()) != nullptr; })) << action;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(prompt)), "Item Not Found") << action;
    answer(prompt, "OK");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  }
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(log));
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GObject> each = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    EXPECT_FALSE(TW_IS_OPEN_WITH_DIALOG(each.get()) && gtk_widget_get_visible(GTK_WIDGET(each.get())))
        << "no Open with dialog for a vanished item";
  }

  // The editor's program can no longer be run, so GIO no longer takes its launcher for an
  // application: nothing starts, and the window says so.
  show(window, folder_, 0);
  const fs::path program = applications_home() / "code.sh";
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  activate_text(window, "open-in-editor", "code.desktop");
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_EQ(w.last_toast(), "That application is no longer installed.");
  EXPECT_FALSE(fs::exists(log));

  // An installed application whose start fails (its working folder is gone) is named in the
  // toast, and nothing else happens.
  const fs::path homeless = applications_home() / "homeless.log";
  activate_text(window, "open-with-app", "tw-test-homeless.desktop");
  EXPECT_TRUE(wait_until([&] { return w.last_toast() == "The selected application could not be started."; }))
      << w.last_toast();
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  g_usleep(200000);
  EXPECT_FALSE(fs::exists(homeless));
  EXPECT_EQ(shown_dialog(), nullptr);
  EXPECT_EQ(w.current_location(), uri_of(folder_));
}

// Open with from the window: the shown folder (nothing selected), a selected folder and another
// program's folder each open the chooser for a folder, with every application under More apps
// and no Always; a selected file is asked for by its extension.
TEST_F(WindowServices, OpenWithAFolderOpensTheChooserForAFolder) {
  const fs::path shown = folder_ / "fold";
  fs::create_directories(shown / "inner");
  std::ofstream(shown / "notes.txt") << "n";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, shown, 2);
  const auto chooser = [] {
    TwOpenWithDialog* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      Ref<GObject> each = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (TW_IS_OPEN_WITH_DIALOG(each.get()) && gtk_widget_get_visible(GTK_WIDGET(each.get())))
        found = TW_OPEN_WITH_DIALOG(each.get());
    }
    return found;
  };
  const struct {
    const char* what;
    const char* selected;  // none: nothing selected
    const char* action;
    std::string parameter;
    const char* heading;
    bool folder;
  } cases[] = {
      {"the shown folder", nullptr, "open-with", "", "Select an app to open this folder", true},
      {"a selected folder", "inner", "open-with", "", "Select an app to open this folder", true},
      {"another program's folder", nullptr, "open-with-of", uri_of(shown / "inner"), "Select an app to open this folder",
       true},
      {"a selected file", "notes.txt", "open-with", "", "Select an app to open this .txt file", false},
  };
  for (const auto& c : cases) {
    gtk_selection_model_unselect_all(active_selection(w));
    for (guint i = 0; c.selected != nullptr && i < FolderPane::of(pane).item_count(); ++i)
      if (FolderPane::of(pane).entry_at(i)->name == c.selected) gtk_selection_model_select_item(active_selection(w), i, TRUE);
    if (c.parameter.empty()) activate(window, c.action);
    else activate_text(window, c.action, c.parameter);
    TwOpenWithDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = chooser()) != nullptr; })) << c.what;
    const open_with_dialog::Parts& parts = open_with_dialog::parts(dialog);
    EXPECT_STREQ(gtk_label_get_text(parts.heading), c.heading) << c.what;
    if (c.folder) {
      EXPECT_TRUE(gtk_expander_get_expanded(parts.more_expander)) << c.what;
      EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.always_button))) << c.what;
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
    ASSERT_TRUE(wait_until([&] { return chooser() == nullptr; }));
  }
  // A server's place is mounted before the chooser reads it: one that cannot be reached gets no
  // chooser, and the toast says why.
  const std::size_t toasts = w.toasts().size();
  activate_text(window, "open-with-of", "sftp://tw-unmounted.invalid/docs");
  EXPECT_TRUE(wait_until([&] { return w.toasts().size() > toasts; }, 20000));
  EXPECT_EQ(chooser(), nullptr);
}

// The code editors are looked for once the window has had its first turn; the item menus then
// offer them for "Open in", and the action starts one on the target.
TEST_F(WindowServices, TheCodeEditorsFoundOnceAreOfferedToOpenIn) {
  const fs::path log = applications_home() / "code.log";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  show(window, folder_, 0);
  AppContext& context = AppContext::of(w.context());
  ASSERT_TRUE(wait_until([&] {
    return context.has_desktop_integration() && context.desktop_integration().editor_cache().has_value();
  }));
  std::vector<std::string> offered;
  for (const AppRecord& app : item_menu_window_facts(w).open_in_apps) offered.push_back(app.desktop_id);
  EXPECT_EQ(offered, std::vector<std::string>{"code.desktop"});
  activate_text(window, "open-in-editor", "code.desktop");
  ASSERT_TRUE(wait_until([&] { return fs::exists(log); }));
  EXPECT_EQ(read_log(log), folder_.string() + "\n");
  fs::remove(log);
}

// "cache-folder" follows the search cache's reports: enabled on a real folder, its state on when
// the folder is a cache root; a closed window hears nothing more.
TEST_F(WindowServices, TheCacheFolderActionFollowsTheSearchCache) {
  TwBrowserWindow* window = open();
  show(window, folder_, 0);
  const auto& cache = AppContext::of(BrowserWindow::of(window).context()).search_cache;
  ASSERT_TRUE(cache);
  EXPECT_TRUE(describe_all(window).at("cache-folder").enabled);
  EXPECT_EQ(describe_all(window).at("cache-folder").state, "false");
  cache->status = IndexStatus{.roots = {IndexRoot{.uri = uri_of(folder_) + "/"}}};
  cache->notify_status_changed();
  EXPECT_EQ(describe_all(window).at("cache-folder").state, "true");
  const int before = search_cache_contents_changes(BrowserWindow::of(window));
  cache->notify_contents_changed();
  EXPECT_EQ(search_cache_contents_changes(BrowserWindow::of(window)), before + 1);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:pc"), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return !describe_all(window).at("cache-folder").enabled; }))
      << BrowserWindow::of(window).current_location();
  // Inside an archive the action is offered as for any folder.
  std::ofstream(folder_ / "in.txt") << "i";
  ASSERT_EQ(std::system(("cd '" + folder_.string() + "' && zip -q a.zip in.txt").c_str()), 0);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(collapse_slashes(ZipLocation{uri_of(folder_ / "a.zip"), ""})),
            std::nullopt);
  EXPECT_TRUE(wait_until([&] { return describe_all(window).at("cache-folder").enabled; }))
      << BrowserWindow::of(window).current_location();
  cache->status.reset();
  gtk_window_destroy(GTK_WINDOW(window));
  cache->notify_status_changed();  // nobody listens any more: no fault
  cache->notify_contents_changed();

  struct Case {
    const char* address;
    bool root;
  };
  for (const Case& c : {Case{"file:///home/me/Music", true}, Case{"smb://server/share/docs", true},
                        Case{"smb://server", false}, Case{"smb://server/", false}, Case{"tw:home", false},
                        Case{"tw-zip:file:///a.zip!/", true}, Case{"trash:///", true}, Case{"recent:///", true},
                        Case{"tw:gallery", true}, Case{"tw:recent-locations", true}, Case{"tw:pc", false},
                        Case{"mtp://Phone_123/Internal storage/", false}, Case{"gphoto2://camera/DCIM", false},
                        Case{"afc://device-id/", false}, Case{"sftp://host/data", true}, Case{"", true}})
    EXPECT_EQ(can_be_cache_root(c.address), c.root) << c.address;
}

// "cache-folder" caches the shown folder in the real index of the test's home under its list
// title, and again turns it off; the action's state follows through the cache's snapshot, each
// success is confirmed, and with confirmations off a success is silent.
TEST_F(WindowServices, TheCacheFolderActionCachesTheFolderAndTurnsItOffAgain) {
  TwBrowserWindow* window = open();
  show(window, folder_, 0);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  struct Step {
    const char* state;
    const char* toast;
  };
  for (const Step& step : {Step{"true", "Caching filenames and paths in the background. No file contents are downloaded."},
                           Step{"false", "Cache disabled; this root’s indexed names were removed."}}) {
    activate(window, "cache-folder");
    EXPECT_TRUE(wait_until([&] { return describe_all(window).at("cache-folder").state == step.state; }, 30000))
        << step.state;
    EXPECT_TRUE(wait_until([&] { return w.last_toast() == step.toast; })) << w.last_toast();
    const auto roots = cache->roots_snapshot();
    ASSERT_TRUE(roots);
    const auto it = std::ranges::find_if(roots->roots, [&](const IndexRoot& r) { return r.uri + "/" == w.current_location() || r.uri == w.current_location(); });
    ASSERT_NE(it, roots->roots.end());
    EXPECT_EQ(it->label, folder_.filename().string());
  }
  AppContext& context = AppContext::of(w.context());
  PreferencesPatch quiet;
  quiet.confirm_finished_actions = false;
  context.change_settings(std::move(quiet));
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().confirm_finished_actions; }));
  const std::size_t toasts = w.toasts().size();
  activate(window, "cache-folder");
  EXPECT_TRUE(wait_until([&] { return describe_all(window).at("cache-folder").state == "true"; }, 30000));
  activate(window, "cache-folder");
  EXPECT_TRUE(wait_until([&] { return describe_all(window).at("cache-folder").state == "false"; }, 30000));
  EXPECT_EQ(w.toasts().size(), toasts);
  const std::optional<IndexStatus> snapshot = cache->roots_snapshot();
  ASSERT_TRUE(snapshot);
  // Beside the Quick access folders, indexed at the first start.
  const auto& roots = snapshot->roots;
  const std::string address = BrowserWindow::of(window).current_location();
  const auto mine = std::ranges::find_if(roots, [&](const IndexRoot& r) { return r.uri + "/" == address || r.uri == address; });
  ASSERT_NE(mine, roots.end()) << address;
  EXPECT_EQ(mine->status, RootStatus::Disabled);
  gtk_window_destroy(GTK_WINDOW(window));
}

// Typing filters the shown folder at once; the box's delayed search then shows matches from the
// subfolders (walked live, the folder being uncached) or from the cache once the folder is
// cached; emptying the box shows the folder again.
TEST_F(WindowServices, TypingFiltersTheFolderThenShowsMatchesFromSubfoldersOrTheCache) {
  const fs::path searched = fs::path(g_get_home_dir()) / "searched";
  fs::create_directories(searched / "deep");
  for (const char* name : {"report.txt", "notes.txt", "deep/report-old.txt", "deep/other.txt"})
    std::ofstream(searched / name) << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, searched, 3);
  const auto shown = [&] { return shown_names(pane); };
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  gtk_editable_set_text(entry, "report");
  // At once, before the box's delay: the folder's own listing, filtered.
  EXPECT_EQ(shown(), std::vector<std::string>{"report.txt"});
  EXPECT_FALSE(search_road(w));
  const std::vector<std::string> both = {"report-old.txt", "report.txt"};
  EXPECT_TRUE(wait_until([&] { return shown() == both; }, 30000));
  EXPECT_EQ(search_road(w), SearchRoad::LiveWalk);
  const auto counts = [&] { return std::string(gtk_label_get_text(StatusBar::counts(w.parts().status_bar))); };
  EXPECT_TRUE(wait_until([&] { return counts() == "2 items"; }, 30000)) << counts();

  gtk_editable_set_text(entry, "");  // back to the folder under the search's step
  const std::vector<std::string> all = {"deep", "notes.txt", "report.txt"};
  EXPECT_TRUE(wait_until([&] { return shown() == all; }, 30000));

  // Cached: the cache answers instead of a walk.
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache_until_ready(w, searched));
  gtk_editable_set_text(entry, "report");
  EXPECT_TRUE(wait_until([&] { return search_road(w) == SearchRoad::Cached && !search_pending(w) && shown() == both; }, 30000))
      << shown().size();
  EXPECT_TRUE(wait_until([&] { return counts() == "2 items \u00b7 Cached"; }, 30000)) << counts();
  // F5 scans the folder's root again and runs the search again.
  const auto generation_now = [&]() -> std::optional<ScanGeneration> {
    const auto snapshot = cache->roots_snapshot();
    for (const IndexRoot& r : snapshot->roots)
      if (r.uri == uri_of(searched) && r.status == RootStatus::Ready) return r.generation;
    return std::nullopt;
  };
  const auto before = generation_now();
  std::ofstream(searched / "deep/report-new.txt") << "x";
  activate(window, "refresh");
  EXPECT_TRUE(wait_until([&] { return generation_now() && generation_now() != before; }, 30000));
  activate(window, "refresh");
  EXPECT_TRUE(wait_until([&] { return shown().size() == 3 && !search_pending(w); }, 30000)) << shown().size();
  gtk_editable_set_text(entry, "");
  EXPECT_TRUE(wait_until([&] { return shown() == all; }, 30000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// File operations tell the search cache which folders they changed, so the index follows a
// rename, a move and a delete even where no live watch sees them.
TEST_F(WindowServices, FileOperationsTellTheSearchCacheWhichFoldersTheyChanged) {
  const fs::path operated = fs::path(g_get_home_dir()) / "operated";
  fs::create_directories(operated / "a");
  fs::create_directories(operated / "b");
  std::ofstream(operated / "a/report-a.txt") << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  show(window, operated, 2);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache && cache->service);
  const std::string root = uri_of(operated);
  ASSERT_TRUE(cache_until_ready(w, operated));
  const auto filled = cache->service->worker_slot->peek();
  ASSERT_TRUE(filled && std::holds_alternative<std::shared_ptr<IndexWorker>>(*filled));
  const std::shared_ptr<IndexWorker> worker = std::get<std::shared_ptr<IndexWorker>>(*filled);
  const auto unwatch = [&] {
    std::lock_guard lock(worker->state()->mutex);
    if (worker->state()->watcher) worker->state()->watcher->remove_watches(root);
  };
  const auto cached = [&] {
    std::vector<std::string> where;
    if (auto answer = worker->state()->index.query({.text = "report", .folder = root}, nullptr))
      for (const SearchHit& hit : answer->hits) where.push_back(hit.uri.substr(root.size()));
    return where;
  };
  ASSERT_EQ(cached(), std::vector<std::string>{"/a/report-a.txt"});
  const struct {
    std::function<void()> operation;
    std::string expected;
  } steps[] = {
      {[&] { rename_item_to(w, root + "/a/report-a.txt", "report-b.txt"); }, "/a/report-b.txt"},
      {[&] { run_transfer_task(w, {root + "/a/report-b.txt"}, root + "/b", TransferMode::Move); }, "/b/report-b.txt"},
      {[&] { run_delete_operation(w, {root + "/b/report-b.txt"}, TransferMode::Delete); }, ""},
  };
  for (const auto& step : steps) {
    unwatch();
    step.operation();
    const std::vector<std::string> expected =
        step.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{step.expected};
    EXPECT_TRUE(wait_until([&] { return cached() == expected; }, 30000)) << step.expected;
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// A listed folder counts as a visit once frequent indexing is on; the test's own folders are
// scratch folders and never count, so a system folder stands in.
TEST_F(WindowServices, OpeningAFolderCountsAVisitWhileFrequentIndexingIsOn) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& cache = AppContext::of(w.context()).search_cache;
  ASSERT_TRUE(cache && cache->service);
  const auto filled = cache->service->worker_slot->wait();
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<IndexWorker>>(filled));
  const std::shared_ptr<IndexWorker> worker = std::get<std::shared_ptr<IndexWorker>>(filled);
  const auto visited = [&] {
    std::vector<std::string> uris;
    for (const FolderVisit& visit : worker->state()->index.folder_visits().value_or(std::vector<FolderVisit>{}))
      uris.push_back(visit.uri);
    return uris;
  };
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("file:///usr/share"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location().starts_with("file:///usr/share"); }, 30000));
  show(window, folder_, 0);
  EXPECT_EQ(visited(), std::vector<std::string>{}) << "frequent indexing is off at first";
  ASSERT_TRUE(worker->set_frequent_indexing(true));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("file:///usr/share"), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return visited() == std::vector<std::string>{"file:///usr/share"}; }, 30000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A search is a step of the tab's history: refining it rewrites the one step, Back shows the
// folder, Forward the search again, and emptying the box on the step goes back to the folder.
TEST_F(WindowServices, SearchesAreStepsOfTheTabsHistory) {
  const fs::path searched = fs::path(g_get_home_dir()) / "stepped";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show_report_tree(window, "stepped");
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  const auto history = [&]() -> const History& { return w.tabs().active_tab()->history; };
  for (const char* text : {"r", "re", "report"}) {
    gtk_editable_set_text(entry, text);
    ASSERT_TRUE(wait_until([&] { return history().current_search_step() && history().current_search_step()->query == text; }, 30000))
        << text;
  }
  // The window's first place, the folder, and one step on top of it.
  const std::size_t folder_at = history().index() - 1;
  EXPECT_EQ(history().entries().size(), folder_at + 2);
  EXPECT_EQ(history().entries()[folder_at].address, uri_of(searched));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 2; }, 30000));

  activate(window, "back");
  EXPECT_TRUE(wait_until([&] { return history().index() == folder_at && FolderPane::of(pane).item_count() == 3; }, 30000));
  EXPECT_STREQ(gtk_editable_get_text(entry), "");
  activate(window, "forward");
  EXPECT_TRUE(wait_until([&] { return history().index() == folder_at + 1 && FolderPane::of(pane).item_count() == 2; }, 30000));
  EXPECT_STREQ(gtk_editable_get_text(entry), "report");

  gtk_editable_set_text(entry, "");
  EXPECT_TRUE(wait_until([&] { return history().index() == folder_at && FolderPane::of(pane).item_count() == 3; }, 30000));
  EXPECT_FALSE(history().current_search_step());
  gtk_window_destroy(GTK_WINDOW(window));
}

// Facet terms typed in the box filter the folder at once and restrict what the walk finds; the
// rest of the text is the name searched for, and a term that cannot be read is a name. A text
// put in place of another keeps the one search step (the box is empty only for a moment).
TEST_F(WindowServices, TypedFacetTermsRestrictTheFolderAndTheResults) {
  const fs::path searched = fs::path(g_get_home_dir()) / "tunes";
  fs::create_directories(searched / "deep");
  for (const char* name : {"song.mp3", "report.txt", "deep/tune.ogg", "deep/report.mp3", "deep/report.txt"})
    std::ofstream(searched / name) << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show(window, searched, 3);
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  const auto shown = [&] { return shown_names(pane); };
  using Names = std::vector<std::string>;
  const struct {
    const char* text;
    Names at_once;
    Names found;
  } cases[] = {
      {"kind:music", {"song.mp3"}, {"report.mp3", "song.mp3", "tune.ogg"}},
      {"report kind:music", {}, {"report.mp3"}},
      {"KIND:music report", {}, {"report.mp3"}},
      {"report", {"report.txt"}, {"report.mp3", "report.txt", "report.txt"}},
      {"kind:songs", {}, {}},
  };
  const auto history = [&]() -> const History& { return w.tabs().active_tab()->history; };
  const std::size_t step_at = history().index() + 1;
  // Each text replaces the last one in the box: one search step, rewritten each time.
  for (const auto& c : cases) {
    gtk_editable_set_text(entry, c.text);
    EXPECT_EQ(shown(), c.at_once) << c.text;
    EXPECT_TRUE(wait_until([&] { return search_road(w) == SearchRoad::LiveWalk && !search_pending(w); }, 30000)) << c.text;
    EXPECT_EQ(shown(), c.found) << c.text;
    EXPECT_EQ(history().index(), step_at) << c.text;
    EXPECT_EQ(history().entries().size(), step_at + 1) << c.text;
  }
  gtk_editable_set_text(entry, "");
  EXPECT_TRUE(wait_until([&] { return shown() == Names{"deep", "report.txt", "song.mp3"}; }, 30000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Going to another folder ends the search shown: the box is emptied and the new folder is shown
// whole; Back brings the search step with its results again, and Forward the plain folder.
TEST_F(WindowServices, GoingToAnotherFolderLeavesTheSearch) {
  const fs::path other = fs::path(g_get_home_dir()) / "elsewhere";
  fs::create_directories(other);
  for (const char* name : {"a.txt", "b.txt", "report-here.txt"}) std::ofstream(other / name) << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* pane = show_report_tree(window, "left");
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  const auto history = [&]() -> const History& { return w.tabs().active_tab()->history; };
  const auto shown = [&] { return shown_names(pane); };
  gtk_editable_set_text(entry, "report");
  const std::vector<std::string> found = {"report-old.txt", "report.txt"};
  ASSERT_TRUE(wait_until([&] { return shown() == found && !search_pending(w); }, 30000));
  const std::size_t step_at = history().index();

  EXPECT_EQ(w.navigate_to(uri_of(other)), std::nullopt);
  const std::vector<std::string> whole = {"a.txt", "b.txt", "report-here.txt"};
  EXPECT_TRUE(wait_until([&] { return shown() == whole; }, 30000)) << shown().size();
  EXPECT_STREQ(gtk_editable_get_text(entry), "");
  EXPECT_FALSE(search_road(w));
  EXPECT_EQ(history().index(), step_at + 1);
  EXPECT_FALSE(history().current_search_step());
  // The emptied box starts no run of its own later.
  wait_until([] { return false; }, 300);
  EXPECT_EQ(shown(), whole);

  activate(window, "back");
  EXPECT_TRUE(wait_until([&] { return history().index() == step_at && shown() == found && !search_pending(w); }, 30000))
      << shown().size();
  EXPECT_STREQ(gtk_editable_get_text(entry), "report");
  activate(window, "forward");
  EXPECT_TRUE(wait_until([&] { return history().index() == step_at + 1 && shown() == whole; }, 30000)) << shown().size();
  EXPECT_STREQ(gtk_editable_get_text(entry), "");
  EXPECT_EQ(history().index(), step_at + 1);
  gtk_window_destroy(GTK_WINDOW(window));
}

// Every result selected when the tab left a search step is selected again when Forward brings
// the step back and its results are there; a selection the person changes meanwhile, even to one
// of those results, is not overridden.
TEST_F(WindowServices, ForwardSelectsTheResultsChosenBeforeLeaving) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path searched = fs::path(g_get_home_dir()) / "chosen";
  TwBrowserWindow* window = open_shown(1320);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-forward-selects");
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-forward-selects windowfocus --sync"));
  TwFolderPane* pane = show_report_tree(window, "chosen");
  GtkEditable* entry = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  const std::vector<std::string> found = {"report-old.txt", "report.txt"};
  const auto shown = [&] { return shown_names(pane); };
  const auto selected = [&] {
    std::vector<std::string> uris = FolderPane::of(pane).selected_uris();
    std::ranges::sort(uris);
    return uris;
  };
  gtk_editable_set_text(entry, "report");
  ASSERT_TRUE(wait_until([&] { return shown() == found && !search_pending(w); }, 30000));
  const std::string deep = uri_of(searched / "deep/report-old.txt");
  const std::string own = uri_of(searched / "report.txt");
  const std::vector<std::string> both = {deep, own};
  FolderPane::of(pane).focus_items();
  wait_until([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(wait_until([&] { return selected() == both; }));

  activate(window, "back");
  ASSERT_TRUE(wait_until([&] { return shown().size() == 3 && !search_road(w); }, 30000));
  activate(window, "forward");
  EXPECT_TRUE(wait_until([&] { return shown() == found && !search_pending(w) && selected() == both; }, 30000))
      << selected().size();

  // Escape while the step's search still runs clears the folder's own match, which the folder
  // listing selected again at once; the restore then leaves the empty choice alone.
  activate(window, "back");
  ASSERT_TRUE(wait_until([&] { return shown().size() == 3 && !search_road(w); }, 30000));
  FolderPane::of(pane).focus_items();
  activate(window, "forward");
  ASSERT_TRUE(wait_until([&] { return selected() == std::vector<std::string>{own}; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Escape"));
  ASSERT_TRUE(wait_until([&] { return selected().empty(); }));
  EXPECT_TRUE(wait_until([&] { return shown() == found && !search_pending(w); }, 30000));
  wait_until([] { return false; }, 300);
  EXPECT_EQ(selected(), std::vector<std::string>{});
  gtk_window_destroy(GTK_WINDOW(window));
}

// The image mounter takes the selected image only; any other address another program names is
// refused before the tool is looked for.
TEST_F(WindowServices, MountDiskImageTakesOnlyASelectedImage) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  std::ofstream(folder_ / "disk.iso") << "x";
  std::ofstream(folder_ / "other.iso") << "x";
  show(window, folder_, 2);
  GtkSelectionModel* selection = active_selection(w);
  ASSERT_NE(selection, nullptr);
  gtk_selection_model_select_item(selection, 0, TRUE);  // disk.iso, first by name
  const std::size_t before = w.toasts().size();
  for (const fs::path& refused : {folder_ / "other.iso", fs::path("/etc/passwd")})
    activate_text(window, "mount-disk-image", uri_of(refused));
  wait_until([] { return false; }, 300);
  EXPECT_EQ(w.toasts().size(), before);
  gchar* mounter = g_find_program_in_path("gnome-disk-image-mounter");
  g_free(mounter);
  if (mounter != nullptr) GTEST_SKIP() << "the mounter is installed here";
  activate_text(window, "mount-disk-image", uri_of(folder_ / "disk.iso"));
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; }));
  EXPECT_EQ(w.last_toast(), "The tool is not installed.");
}

TEST_F(WindowServices, SystemPropertiesStartsTheDesktopsInformationProgram) {
  const fs::path log = applications_home() / "about.log";
  TwBrowserWindow* window = open();
  g_setenv("XDG_CURRENT_DESKTOP", "GNOME", TRUE);
  activate(window, "system-properties");
  ASSERT_TRUE(wait_until([&] { return fs::exists(log); }));
  EXPECT_EQ(read_log(log), "");
}

TEST_F(WindowServices, DriveReleaseIsRefusedWhileAFileOperationRuns) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  // A real copy waits on its question meanwhile.
  ASSERT_TRUE(testing::start_held_copy(w, folder_ / "held"));
  for (const char* action : {"eject", "safely-remove", "disconnect"}) {
    activate_text(window, action, uri_of(folder_));
    EXPECT_EQ(w.last_toast(), "Finish the current operation before disconnecting.") << action;
  }
  ASSERT_TRUE(testing::release_held_copy(w));
  // An address no mount holds asks nothing and shows nothing.
  const std::size_t before = w.toasts().size();
  activate_text(window, "disconnect", "smb://nowhere/share");
  EXPECT_EQ(w.toasts().size(), before);
}

TEST_F(WindowServices, HelpOpensAtTheTopicOfWhatTheWindowShows) {
  const auto topics = help_topics(help_manual());
  ASSERT_EQ(topics.size(), 14u);
  EXPECT_EQ(topics.front().title, "Getting started");
  EXPECT_EQ(topics.back().title, "Getting help");
  for (const HelpTopic& t : topics) {
    EXPECT_FALSE(t.body.empty()) << t.title;
    EXPECT_EQ(t.body.find("Topic titles are looked up"), std::string::npos) << "the maintainer note is no topic";
  }
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::pair<std::string, const char*> places[] = {
      {uri_of(folder_), "Getting started"},
      {std::string(page_kind_address(PageKind::ThisPc)), "Drives and phones"},
      {std::string(page_kind_address(PageKind::Network)), "Network locations"},
      {"trash:///", "Recycle Bin"},
  };
  for (const auto& [address, topic] : places) {
    w.navigate_to(address);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    activate(window, "help");
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << address;
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Tidewell Help");
    EXPECT_EQ(shown_help_topic(dialog), topic) << address;
    answer(dialog, "Close");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  }
  activate(window, "network-discovery-help");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(shown_help_topic(dialog), "Turning on network discovery");
  answer(dialog, "Close");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  w.show_settings();
  EXPECT_EQ(contextual_help_topic(w), "Settings and privacy");
}

// Six or more terminals are asked for; Cancel opens none.
TEST_F(WindowServices, OpeningManyTerminalsAsksFirst) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  for (int i = 0; i < 6; ++i) fs::create_directories(folder_ / ("d" + std::to_string(i)));
  show(window, folder_, 6);
  GtkSelectionModel* selection = active_selection(w);
  ASSERT_NE(selection, nullptr);
  gtk_selection_model_select_all(selection);
  const std::size_t before = w.toasts().size();
  activate(window, "open-terminal-here");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Open Terminal Here");
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(w.toasts().size(), before);
}

TEST_F(WindowServices, OpenAsAdministratorAsksAndNeverLeavesForAFileOrSeveralItems) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "file.txt") << "x";
  TwFolderPane* pane = show(window, folder_, 2);
  const std::string shown = uri_of(folder_);
  EXPECT_EQ(administrator_target(w), "admin:///" + shown.substr(8));
  // One selected folder is the target; one file or both items give none.
  FolderPane& p = FolderPane::of(pane);
  GtkSelectionModel* selection = active_selection(w);
  for (guint i = 0; i < p.item_count(); ++i) {
    gtk_selection_model_select_item(selection, i, TRUE);
    const auto entry = p.entry_at(i);
    ASSERT_TRUE(entry);
    if (entry->is_dir) EXPECT_EQ(administrator_target(w), "admin:///" + uri_of(folder_ / "sub").substr(8));
    else EXPECT_EQ(administrator_target(w), std::nullopt);
  }
  gtk_selection_model_select_all(selection);
  EXPECT_EQ(administrator_target(w), std::nullopt);
  activate(window, "open-as-administrator");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr);
  gtk_selection_model_unselect_all(selection);

  const bool supported = admin_backend_available();
  activate(window, "open-as-administrator");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))),
            supported ? "Open as administrator?" : "Administrator access unavailable");
  answer(dialog, supported ? "Cancel" : "OK");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_EQ(w.current_location(), shown);

  for (const char* other : {"smb://nas/share", "trash:///"}) {
    w.navigate_to(other);
    EXPECT_EQ(administrator_target(w), std::nullopt) << other;
  }
  fs::create_directories(folder_ / ".snapshots" / "1");
  w.navigate_to(uri_of(folder_ / ".snapshots" / "1"));
  EXPECT_EQ(administrator_target(w), std::nullopt);
}

// The widest the details pane may be follows the room the window leaves for side parts.
TEST(DetailsPaneRoom, TheWidestPaneFollowsTheRoom) {
  struct Case {
    int window, room, max;
  };
  for (const Case& c : {Case{0, 900, 1600}, Case{1320, 1000, 700}, Case{1320, 481, 181}, Case{1320, 480, 180},
                        Case{4000, 3500, 1600}})
    EXPECT_EQ(details_pane_max_for(c.window, c.room), c.max) << c.window << " " << c.room;
}

// A pane ignores reports of the preferences older than its own write of the width until that
// write comes back (the edge's drags and keys are driven in the dividers' tests).
TEST_F(WindowServices, ADetailsPaneIgnoresReportsOlderThanItsWrite) {
  TwBrowserWindow* window = open_shown(1320);
  TwDetailsPane* pane = BrowserWindow::of(window).parts().details_pane;
  DetailsPane::apply_width_preference(pane, true, 400);
  ASSERT_EQ(DetailsPane::user_width(pane), 400);
  ASSERT_TRUE(DetailsPane::set_user_width(pane, 450));
  DetailsPane::save_width(pane);
  struct Report {
    bool present;
    int value;
    std::optional<int> user_width;
  };
  // 400 is older than the write of 450; 450 is that write coming back; later reports count.
  for (const Report& r : {Report{true, 400, 450}, Report{false, 0, 450}, Report{true, 450, 450},
                          Report{true, 300, 300}, Report{true, -5, std::nullopt}, Report{true, 320, 320}}) {
    DetailsPane::apply_width_preference(pane, r.present, r.value);
    EXPECT_EQ(DetailsPane::user_width(pane), r.user_width) << r.present << " " << r.value;
  }
}

TEST_F(WindowServices, SidebarResizerMovesAndStoresTheDivider) {
  TwBrowserWindow* window = open_shown(1320);
  BrowserWindow& w = BrowserWindow::of(window);
  TwResizerControl* resizer = w.parts().sidebar_resizer;
  GtkPaned* workspace = w.parts().workspace;
  ASSERT_TRUE(ResizerControl::set_current_value(resizer, 300.4));
  EXPECT_EQ(gtk_paned_get_position(workspace), 300);
  EXPECT_TRUE(stored("sidebarWidth", 300));
  EXPECT_EQ(remembered_sidebar_width(w), 300);
  // Its keys, its drag and its double click are driven in the dividers' tests.
  gboolean cycled = FALSE;
  g_signal_emit_by_name(workspace, "cycle-handle-focus", FALSE, &cycled);
  EXPECT_TRUE(wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(resizer)); }));
  GtkWidget* handle = paned_handle_widget(workspace);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(handle, "sidebar-resizer"));
  EXPECT_TRUE(gtk_widget_has_css_class(handle, "keyboard-focus"));
}

// A window made too narrow for the sidebar's width cuts the sidebar for now; the room the details
// pane's rules get is worked out from the width the sidebar keeps, not the cut one.
TEST_F(WindowServices, TheDetailsPaneRoomCountsTheSidebarWidthTheWindowKeeps) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_shown(1320);
  BrowserWindow& w = BrowserWindow::of(window);
  GtkPaned* workspace = w.parts().workspace;
  ASSERT_TRUE(ResizerControl::set_current_value(w.parts().sidebar_resizer, 500));
  ASSERT_EQ(remembered_sidebar_width(w), 500);
  ASSERT_TRUE(testing::xdotool("windowsize " + testing::window_xid(GTK_WIDGET(window)) + " 700 810"));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(workspace)) < 800; }));
  ASSERT_TRUE(wait_until([&] { return gtk_paned_get_position(workspace) < 500; })) << gtk_paned_get_position(workspace);
  EXPECT_EQ(remembered_sidebar_width(w), 500);
  int handle = 0;
  graphene_rect_t bounds;
  if (GtkWidget* h = paned_handle_widget(workspace); h != nullptr && gtk_widget_compute_bounds(h, h, &bounds))
    handle = int(std::lround(bounds.size.width));
  EXPECT_EQ(pane_width_limit(w, 0), gtk_widget_get_width(GTK_WIDGET(workspace)) - 500 - handle);
}

TEST_F(WindowServices, SearchBoxTakesItsWidthFromTheWindow) {
  const std::pair<int, int> wanted[] = {{1320, 315}, {800, 180}, {2000, 513}};
  for (const auto& [window_width, width] : wanted)
    EXPECT_EQ(wanted_search_box_width(std::nullopt, window_width), width) << window_width;
  EXPECT_EQ(wanted_search_box_width(250, 1320), 250);

  TwBrowserWindow* window = open_shown(1320);
  BrowserWindow& w = BrowserWindow::of(window);
  GtkPaned* search = w.parts().address_search;
  const int total = gtk_widget_get_width(GTK_WIDGET(search));
  GtkWidget* handle = paned_handle_widget(search);
  const int h = std::max(handle != nullptr ? gtk_widget_get_width(handle) : 0, 8);
  const int window_width = gtk_widget_get_width(GTK_WIDGET(window));
  const int wanted_width = std::min(total - h - 400 >= 181 ? total - h - 400 : 180,
                                    wanted_search_box_width(std::nullopt, window_width));
  int min_position = 0;
  int max_position = 0;
  g_object_get(search, "min-position", &min_position, "max-position", &max_position, nullptr);
  // The divider never squeezes the address bar below its own minimum.
  EXPECT_EQ(gtk_paned_get_position(search), std::clamp(total - wanted_width - h, min_position, std::max(max_position, min_position)))
      << "window " << window_width << " divider " << total << " handle " << h;
  // A dragged width is driven in the dividers' tests.
}

// The divider moved from the keyboard (F8 to its handle, then arrows) stores the width it rests
// at, as a drag does.
TEST_F(WindowServices, TheSearchDividerMovedByKeysStoresItsWidth) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_shown(1320);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-search-divider-keys");
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-search-divider-keys windowfocus --sync"));
  GtkPaned* search = w.parts().address_search;
  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_focus(gtk_root_get_focus(GTK_ROOT(window))); }));
  const int before = gtk_paned_get_position(search);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers F8"));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(search)); })) << "the handle has the keys";
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers --delay 40 Left Left Left"));
  ASSERT_TRUE(wait_until([&] { return gtk_paned_get_position(search) < before; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  GtkWidget* handle = paned_handle_widget(search);
  const int h = std::max(handle != nullptr ? gtk_widget_get_width(handle) : 0, 8);
  const int width = gtk_widget_get_width(GTK_WIDGET(search)) - h - gtk_paned_get_position(search);
  EXPECT_GT(width, gtk_widget_get_width(GTK_WIDGET(search)) - h - before);
  EXPECT_TRUE(stored("searchBoxWidth", width));
}

}  // namespace
}  // namespace tw
