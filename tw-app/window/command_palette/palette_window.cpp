/*
 * Runs the command palette of a window, from collecting its rows to acting on the chosen one.
 * Opening gathers recent locations, places and enabled commands into palette.entries; each change
 * of the entry's text then either ranks that snapshot or, for text that looks like a path, lists
 * the typed folder's children. Activating a row copies its target, closes the palette and only
 * then acts. The palette, its host callbacks and its completion state are found through data keys
 * on the GtkWindow, and handlers hold the window weakly. The dialog overlay must be in place
 * before the palette is first used.
 */
#include "tw-app/window/command_palette/palette_window.hpp"

#include <algorithm>
#include <set>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/address_completion.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/shortcuts/command_titles.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-app/window/shortcuts_window/key_labels.hpp"
#include "tw-app/window/shortcuts_window/shortcuts_content.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

namespace {

// Stored without a destroy function: the overlay owns the root widget, and the window only
// remembers where it is.
constexpr const char* kPaletteRootKey = "tw-palette-root";
constexpr const char* kHostKey = "tw-palette-host";

// Creates an empty host on first use, so callers get a reference even when set_palette_host has
// not run. The callbacks in it may therefore be empty and are tested before each call. The host is
// deleted together with the window's data.
PaletteHost& host_of(GtkWindow* window) {
  auto* host = static_cast<PaletteHost*>(g_object_get_data(G_OBJECT(window), kHostKey));
  if (host == nullptr) {
    host = new PaletteHost();
    g_object_set_data_full(G_OBJECT(window), kHostKey, host,
                           +[](gpointer data) { delete static_cast<PaletteHost*>(data); });
  }
  return *host;
}

// The window child that holds the dialog layer (DialogLayer::install makes it an overlay).
GtkOverlay* window_overlay(GtkWindow* window) {
  // Null when the window has no child or the child is not an overlay; window_command_palette
  // treats that as fatal.
  GtkWidget* child = gtk_window_get_child(window);
  return child != nullptr && GTK_IS_OVERLAY(child) ? GTK_OVERLAY(child) : nullptr;
}

// Runs a handler only while the window lives.
template <typename F>
void with_window(const WeakObject<GtkWindow>& weak, F&& f) {
  // The strong reference is held until the handler returns, so a handler that closes the window
  // does not free it under its own feet.
  Ref<GtkWindow> window = weak.lock();
  if (!window) {
    g_debug("Failed to upgrade `window`");
    return;
  }
  f(window.get());
}

using WeakWindow = WeakObject<GtkWindow>;

// Each connection gets its own heap-allocated weak reference. GLib calls free_weak when the
// closure goes away, so a reference must not be shared between two connections: it would be
// deleted twice.
gpointer new_weak(GtkWindow* window) { return new WeakWindow(window); }
void free_weak(gpointer data, GClosure*) { delete static_cast<WeakWindow*>(data); }

void connect_palette(GtkWindow* window, GtkOverlay* overlay, CommandPalette& palette) {
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(position_command_palette), palette.root);
  g_signal_connect_data(palette.entry, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
                          with_window(*static_cast<WeakWindow*>(data), palette_location_results);
                        }),
                        new_weak(window), free_weak, GConnectFlags(0));
  g_signal_connect_data(
      palette.entry, "activate", G_CALLBACK(+[](GtkEntry*, gpointer data) {
        with_window(*static_cast<WeakWindow*>(data), [](GtkWindow* w) {
          CommandPalette& p = window_command_palette(w);
          GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(p.list));
          // With no row selected the 0 is only a filler: the false flag makes
          // activate_palette_result return before it reads the index.
          activate_palette_result(w, row != nullptr, row != nullptr ? gtk_list_box_row_get_index(row) : 0);
        });
      }),
      new_weak(window), free_weak, GConnectFlags(0));
  g_signal_connect_data(
      palette.list, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer data) {
        with_window(*static_cast<WeakWindow*>(data), [row](GtkWindow* w) {
          activate_palette_result(w, true, gtk_list_box_row_get_index(row));
        });
      }),
      new_weak(window), free_weak, GConnectFlags(0));
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the controller sees a key before the text widget inside the entry does.
  // Otherwise the arrows and Tab could be used up by editing or focus movement first.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_data(keys, "key-pressed",
                        G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType mods,
                                       gpointer data) -> gboolean {
                          bool handled = false;
                          with_window(*static_cast<WeakWindow*>(data), [&](GtkWindow* w) {
                            handled = palette_key_pressed(w, keyval, mods);
                          });
                          return handled;
                        }),
                        new_weak(window), free_weak, GConnectFlags(0));
  // The widget takes ownership of the controller, so it is not unreferenced here.
  gtk_widget_add_controller(palette.entry, keys);
  // The window is the emitter here, so it is alive while the handler runs.
  g_signal_connect(window, "notify::focus-widget", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer) {
                     // Read straight from the key, because window_command_palette would build a
                     // palette for any window whose focus changes.
                     GtkWidget* root = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w), kPaletteRootKey));
                     if (root == nullptr || !gtk_widget_get_visible(root)) return;
                     GtkWidget* focus = gtk_window_get_focus(w);
                     // The focus normally sits on the text widget inside the entry, not on the
                     // root, hence the ancestor test. No focus at all counts as having left the
                     // palette.
                     if (focus != nullptr && (focus == root || gtk_widget_is_ancestor(focus, root))) return;
                     // The focus has already gone to a place of its own, and restoring the earlier
                     // one would take it back from there.
                     close_command_palette(w, false);
                   }),
                   nullptr);
}

// Sorted because an action group promises no order. The order matters to palette_command_entries,
// where the first action with a given title wins and later ones are dropped.
std::vector<std::string> action_names(GActionGroup* group) {
  std::vector<std::string> out;
  if (group == nullptr) return out;
  char** names = g_action_group_list_actions(group);
  for (char** n = names; n != nullptr && *n != nullptr; ++n) out.emplace_back(*n);
  g_strfreev(names);
  std::ranges::sort(out);
  return out;
}

// The tabs "Go to tab N" can reach: a browser window's tabs, at most 9; nine elsewhere.
int reachable_tabs(GtkWindow* window) {
  if (!TW_IS_BROWSER_WINDOW(window)) return 9;
  // Three tabs give 3 and twelve give 9.
  return int(std::min<std::size_t>(BrowserWindow::of(TW_BROWSER_WINDOW(window)).tabs().size(), 9));
}

// The detailed names a palette offers for one action.
std::vector<std::string> offered_names(GActionGroup* group, std::string_view prefix,
                                       const std::string& action, int tabs) {
  // An action without a parameter is offered under its plain name. One with a parameter needs a
  // value for each row, and only the two actions below have values to offer; any other yields an
  // empty list and does not appear. With 3 tabs, "win.show-tab-number" becomes "::1", "::2", "::3"
  // and "::0".
  const GVariantType* type = g_action_group_get_action_parameter_type(group, action.c_str());
  const std::string name = std::string(prefix) + "." + action;
  if (type == nullptr) return {name};
  std::vector<std::string> out;
  if (prefix == "win" && action == "view") {
    for (std::string_view mode : kViewModeNames) out.push_back(name + "::" + std::string(mode));
  } else if (prefix == "win" && action == "show-tab-number") {
    // Tabs that exist, then the last tab.
    for (int n = 1; n <= tabs; ++n) out.push_back(name + "::" + std::to_string(n));
    out.push_back(name + "::0");
  }
  return out;
}

// Ranks the entries gathered at opening, so a keystroke does not query the host or the action
// groups again.
void show_default_or_ranked(CommandPalette& palette, std::string_view text) {
  palette_row(palette, palette_results(text, palette.entries));
}

constexpr const char* kCompletionKey = "tw-palette-completion";

// The palette's own completion state: what it lists is not the address bar's.
AddressCompletion& palette_completion(GtkWindow* window) {
  // Made on first use and deleted with the window. It is reset when the text is no longer a path
  // and when the palette closes.
  GObject* object = G_OBJECT(window);
  if (auto* existing = static_cast<AddressCompletion*>(g_object_get_data(object, kCompletionKey))) return *existing;
  auto* made = new AddressCompletion;
  g_object_set_data_full(object, kCompletionKey, made, +[](gpointer data) { delete static_cast<AddressCompletion*>(data); });
  return *made;
}

// The address of a typed folder part: the browser window resolves it as typed addresses are.
std::optional<std::string> typed_folder_address(GtkWindow* window, const std::string& folder) {
  // An empty result means there is no folder to list. Outside a browser window the text is only
  // normalised, without any window to resolve it against.
  const std::string cleaned = typed_address_text(folder);
  if (TW_IS_BROWSER_WINDOW(window)) {
    if (auto resolved = canonical_address(BrowserWindow::of(TW_BROWSER_WINDOW(window)), cleaned)) return *resolved;
    return std::nullopt;
  }
  if (auto normal = normalise_location(cleaned)) return *normal;
  return std::nullopt;
}

}  // namespace

// Replaces the whole host, so a callback left empty in the new one does not keep its former value.
// It may run before the palette is built.
void set_palette_host(GtkWindow* window, PaletteHost host) { host_of(window) = std::move(host); }

// Builds and connects the palette on the first call and later finds it again through the stored
// root, so the handlers and the functions below share one CommandPalette per window.
CommandPalette& window_command_palette(GtkWindow* window) {
  auto* root = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kPaletteRootKey));
  if (CommandPalette* existing = command_palette_of(root)) return *existing;
  CommandPalette* palette = build_command_palette();
  GtkOverlay* overlay = window_overlay(window);
  // g_error ends the program, so the code after it can rely on an overlay.
  if (overlay == nullptr) g_error("the palette needs the window's dialog overlay");
  gtk_overlay_add_overlay(overlay, palette->root);
  // The key is set before the handlers are connected, because they look the palette up through it.
  g_object_set_data(G_OBJECT(window), kPaletteRootKey, palette->root);
  connect_palette(window, overlay, *palette);
  return *palette;
}

std::vector<PaletteEntry> palette_command_entries(GtkWindow* window) {
  // The application's and the registry's keys, looked up once for all commands.
  std::vector<ShortcutListing> listings;
  if (GtkApplication* app = gtk_window_get_application(window)) listings = shortcut_entries_with_labels(app);
  struct Command {
    ShortcutCategory category;
    PaletteEntry entry;
  };
  std::vector<Command> commands;
  std::set<std::string> titles;
  // The window's group comes first, so when both groups offer the same title the window's action
  // is the one kept. Either pointer may be null, for example in a window without an application,
  // and is then skipped.
  GActionGroup* groups[] = {G_IS_ACTION_GROUP(window) ? G_ACTION_GROUP(window) : nullptr,
                            G_ACTION_GROUP(gtk_window_get_application(window))};
  const std::string_view prefixes[] = {"win", "app"};
  for (int g = 0; g < 2; ++g) {
    GActionGroup* group = groups[g];
    if (group == nullptr) continue;
    for (const std::string& action : action_names(group)) {
      // Tested once, while the list is built: an action enabled later appears at the next opening.
      if (!g_action_group_get_action_enabled(group, action.c_str())) continue;
      for (const std::string& name : offered_names(group, prefixes[g], action, reachable_tabs(window))) {
        // The palette is open already: it does not offer itself.
        if (name == "win.command-palette") continue;
        auto title = palette_extra_commands(name);
        // The order of the two tests matters: a name without a title is skipped before anything is
        // inserted. A failed insert means the title is already listed, and the second command is
        // left out.
        if (!title || !titles.insert(title->title).second) continue;
        AccelList texts;
        // Compared by full detailed name, so each value of an action with a parameter has its own
        // keys. The row shows only the first label of those found.
        for (const auto& l : listings)
          if (l.name == name) texts.push_back(l.accels);
        AccelList labels = accelerator_display_label(texts);
        PaletteEntry entry;
        entry.target_kind = PaletteTarget::Action;
        entry.target = palette_action_target(name);
        entry.title = title->title;
        entry.detail = shortcut_category_title(title->category);
        if (!labels.empty()) entry.accel_label = labels.front();
        entry.section = PaletteSection::Command;
        entry.glyph = PaletteGlyph::ChevronRight16;
        commands.push_back({title->category, std::move(entry)});
      }
    }
  }
  std::ranges::stable_sort(commands, [](const Command& a, const Command& b) {
    // Categories follow the order of their enum values, which keeps each category's commands
    // together in the list.
    if (a.category != b.category) return a.category < b.category;
    // Byte by byte: the same order in every locale, a title before the longer ones it begins.
    return a.entry.title < b.entry.title;
  });
  std::vector<PaletteEntry> out;
  for (Command& c : commands) out.push_back(std::move(c.entry));
  return out;
}

void open_command_palette(GtkWindow* window) {
  // A dialog inside the window or the quick preview keeps the keyboard.
  if (TwDialogLayer* layer = DialogLayer::of_window(window); layer && DialogLayer::of(layer).frame()) return;
  if (TW_IS_BROWSER_WINDOW(window))
    if (GtkWidget* preview = quick_preview_layer(TW_BROWSER_WINDOW(window)); preview && gtk_widget_get_visible(preview))
      return;
  if (!ShortcutRegistry::command_palette()) return;
  CommandPalette& palette = window_command_palette(window);
  // The entries and previous_focus stay as they were at the first opening. Saving the focus again
  // here would record the palette's own entry, and closing would then have nowhere useful to
  // return to.
  if (gtk_widget_get_visible(palette.root)) {
    // Open already: start again from the empty text.
    if (*gtk_editable_get_text(GTK_EDITABLE(palette.entry)) != '\0')
      gtk_editable_set_text(GTK_EDITABLE(palette.entry), "");
    else
      palette_location_results(window);
    gtk_widget_grab_focus(palette.entry);
    return;
  }
  // Closing gives the keyboard back to whatever had it, a menu's button too; a widget no longer
  // shown by then leaves it to the items.
  palette.previous_focus = WeakObject<GtkWidget>(gtk_window_get_focus(window));
  std::vector<PaletteEntry> entries;
  const PaletteHost& host = host_of(window);
  if (host.recent_locations) {
    std::vector<PaletteEntry> recent = host.recent_locations();
    // The limit is applied here as well, since a host may return a list of any length.
    if (recent.size() > 20) recent.resize(20);
    for (PaletteEntry& e : recent) {
      // Section, target kind and glyph are set here whatever the host filled in, so a host only
      // has to supply target, title and detail.
      e.section = PaletteSection::RecentLocation;
      e.target_kind = PaletteTarget::Location;
      e.glyph = PaletteGlyph::Clock;
      entries.push_back(std::move(e));
    }
  }
  if (host.places) {
    for (PaletteEntry& e : host.places()) {
      e.section = PaletteSection::Place;
      e.target_kind = PaletteTarget::Location;
      e.glyph = PaletteGlyph::Pin;
      entries.push_back(std::move(e));
    }
  }
  for (PaletteEntry& e : palette_command_entries(window)) entries.push_back(std::move(e));
  // Stored before the text is cleared: clearing it can emit "changed", which ranks palette.entries
  // at once and would otherwise show the rows of the previous opening.
  palette.entries = std::move(entries);
  // Made visible before the results are filled and the focus is taken: palette_location_results
  // ignores paths while the root is hidden, and a hidden widget cannot take the focus.
  gtk_widget_set_visible(palette.root, TRUE);
  gtk_editable_set_text(GTK_EDITABLE(palette.entry), "");
  palette_location_results(window);  // "changed" does not fire for an entry already empty
  gtk_widget_grab_focus(palette.entry);
}

// Rebuilds the whole list from the entry's present text. It is also handed to folder_listing as a
// callback, so it takes nothing but the window and reads text and visibility afresh. A listing
// that arrives late is then matched against what is typed by that time, or dropped if the palette
// has closed.
void palette_location_results(GtkWindow* window) {
  CommandPalette& palette = window_command_palette(window);
  const std::string text = gtk_editable_get_text(GTK_EDITABLE(palette.entry));
  if (!gtk_widget_get_visible(palette.root) || !palette_text_is_path(text)) {
    palette_completion(window).reset();
    show_default_or_ranked(palette, text);
    return;
  }
  const std::string trimmed(trim_white_space(text));
  std::vector<PaletteMatch> results;
  PaletteMatch go;
  // The first row opens exactly what was typed, apart from white space at the ends, so a path can
  // be opened whether or not its folder can be listed.
  go.entry.target_kind = PaletteTarget::TypedText;
  go.entry.target = trimmed;
  go.entry.title = trimmed;
  go.entry.detail = translate("Go to this location");
  go.entry.section = PaletteSection::TypedLocation;
  go.entry.glyph = PaletteGlyph::Folder;
  results.push_back(std::move(go));

  // Splits after the last separator of either kind: "/home/an" gives the folder "/home/" and the
  // typed part "an", while "/home/" leaves the typed part empty. Text without a separator gets the
  // first row alone.
  const std::size_t cut = trimmed.find_last_of("/\\");
  if (cut != std::string::npos) {
    const std::string folder = trimmed.substr(0, cut + 1);
    const std::string typed = trimmed.substr(cut + 1);
    // While the folder is listed, or when it names no address, only the first row shows.
    const std::optional<std::string> address = typed_folder_address(window, folder);
    CompletionList children;
    if (address) children = palette_completion(window).folder_listing(window, *address, palette_completion, palette_location_results);
    const TypedChildren none;
    // Counted in characters, not bytes, because match positions are character indices: "né" is 3
    // bytes long but counts as 2.
    const auto typed_length = std::uint32_t(g_utf8_strlen(typed.c_str(), gssize(typed.size())));
    for (std::string& candidate : typed_location_candidates(folder, typed, children ? *children : none)) {
      // The trailing separator is what tells a folder from a file here; it sets both the detail
      // and the glyph.
      const bool is_folder = candidate.ends_with('/') || candidate.ends_with('\\');
      PaletteMatch m;
      m.entry.target_kind = PaletteTarget::TypedText;
      // The title is copied before the next line moves the string away; the other way round it
      // would be left without its text.
      m.entry.title = candidate;
      m.entry.target = std::move(candidate);
      m.entry.detail = is_folder ? translate("Folder") : translate("File");
      m.entry.section = PaletteSection::TypedLocation;
      m.entry.glyph = is_folder ? PaletteGlyph::Folder : PaletteGlyph::Document;
      m.positions = typed_name_positions(folder, 0, typed_length);
      results.push_back(std::move(m));
    }
  }
  palette_row(palette, std::move(results));
}

// True stops the key here, and false lets it go on to the entry, which is how ordinary typing gets
// through.
bool palette_key_pressed(GtkWindow* window, guint keyval, GdkModifierType mods) {
  CommandPalette& palette = window_command_palette(window);
  // The mask drops states such as Caps Lock, so Tab with Caps Lock on still counts as unmodified.
  const auto modifiers = GdkModifierType(mods & gtk_accelerator_get_default_mod_mask());
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab: {
      // Shift+Tab and other combinations are left to GTK. Only the Tab keys look at the modifiers;
      // the cases below act with or without them.
      if (modifiers != 0) return false;
      GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(palette.list));
      // Tab copies the selected path into the entry, so completing a folder leads on to its own
      // children. Rows of other sections leave the text as it is.
      if (row != nullptr) {
        const auto index = std::size_t(gtk_list_box_row_get_index(row));
        if (index < palette.results.size() &&
            palette.results[index].entry.section == PaletteSection::TypedLocation) {
          // A copy, because changing the entry's text rebuilds palette.results and a reference
          // into it would dangle.
          const std::string title = palette.results[index].entry.title;
          set_palette_entry_text(palette, title);
        }
      }
      // Handled even when nothing was completed; otherwise Tab could move the focus out of the
      // palette, which closes it.
      return true;
    }
    case GDK_KEY_Escape: close_command_palette(window, true); return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: move_palette_selection(palette, -1); return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: move_palette_selection(palette, 1); return true;
    // The page keys move by a fixed 8 rows.
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: move_palette_selection(palette, -8); return true;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: move_palette_selection(palette, 8); return true;
    default: return false;
  }
}

void activate_palette_result(GtkWindow* window, bool has_selection, std::size_t index) {
  CommandPalette& palette = window_command_palette(window);
  // The index comes from a list widget, so it is checked against the results before use; an empty
  // list makes every index invalid.
  if (!has_selection || index >= palette.results.size()) return;
  // Both values are copied because closing empties palette.results. Closing comes before the
  // action so that giving the focus back cannot take it from whatever the action opens or focuses.
  const PaletteTarget kind = palette.results[index].entry.target_kind;
  const std::string target = palette.results[index].entry.target;
  close_command_palette(window, true);
  const PaletteHost& host = host_of(window);
  switch (kind) {
    case PaletteTarget::Action: {
      char* name = nullptr;
      GVariant* parameter = nullptr;
      // Splits a detailed name: "win.show-tab-number::3" gives the name "win.show-tab-number" and
      // the string parameter "3". Without a value the parameter stays null. A target that does not
      // parse does nothing, with the palette already closed.
      if (!g_action_parse_detailed_name(target.c_str(), &name, &parameter, nullptr)) return;
      // Activated from the window widget, where both the "win" and the "app" prefix can be
      // resolved.
      gtk_widget_activate_action_variant(GTK_WIDGET(window), name, parameter);
      g_free(name);
      if (parameter != nullptr) g_variant_unref(parameter);
      return;
    }
    case PaletteTarget::Location:
      // The host's callback comes first. Without one a browser window navigates by itself and
      // shows a failure as a toast, and any other window does nothing.
      if (host.navigate_or_toast) {
        host.navigate_or_toast(target);
      } else if (TW_IS_BROWSER_WINDOW(window)) {
        BrowserWindow& browser = BrowserWindow::of(TW_BROWSER_WINDOW(window));
        if (auto failure = browser.navigate_to(target)) browser.show_toast(*failure);
      }
      return;
    case PaletteTarget::TypedText:
      if (host.open_typed_address) {
        host.open_typed_address(target);
      } else if (TW_IS_BROWSER_WINDOW(window)) {
        BrowserWindow& browser = BrowserWindow::of(TW_BROWSER_WINDOW(window));
        if (auto failure = browser.navigate_to(target)) browser.show_toast(*failure);
      }
      return;
  }
}

void close_command_palette(GtkWindow* window, bool restore_focus) {
  CommandPalette& palette = window_command_palette(window);
  // Makes a second close harmless, and keeps it from moving the focus or clearing previous_focus
  // again.
  if (!gtk_widget_get_visible(palette.root)) return;
  gtk_widget_set_visible(palette.root, FALSE);
  palette_completion(window).reset();
  // With the results emptied, a late activation fails the index check instead of running an old
  // row.
  palette_row(palette, {});
  if (restore_focus) {
    Ref<GtkWidget> previous = palette.previous_focus.lock();
    // A widget can still exist but be off screen, such as a button in a closed menu, so being
    // alive is not enough. The active pane takes the focus then, if the host offers a way to it.
    if (previous && gtk_widget_get_mapped(previous.get())) {
      gtk_widget_grab_focus(previous.get());
    } else if (const PaletteHost& host = host_of(window); host.focus_active_pane) {
      host.focus_active_pane();
    }
  }
  // Cleared even when the focus is not restored, so the next opening starts without an old widget.
  palette.previous_focus.reset();
}

}  // namespace tw
