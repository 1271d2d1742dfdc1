/*
 * Builds the command bar and keeps it in step with its window: a box of file commands whose layout
 * drops what does not fit, then fixed buttons that are children of the bar itself. Commands that
 * may drop out are paired with overflow entries, from which the See more menu is put together when
 * the layout, the width class or the context changes, and again when it opens. Commands that start
 * hidden get their content and menu on their first show, so code that needs either must show the
 * command first. The setters work on one BarState, which lives inside the widget's own memory from
 * init to finalize.
 */
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar/command_bar_private.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "tw-app/folder_view/view_menu.hpp"
#include "tw-app/icons/command_icon.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/picture_set.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/theme/accent_clip.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/actions/view_menus.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"

G_DEFINE_FINAL_TYPE(TwCommandBar, tw_command_bar, GTK_TYPE_WIDGET)

namespace tw {
namespace {


GtkWidget* glyph(const char* id, int size) { return new_glyph_image(id, size); }

// Separators that belong to a group of hidden commands are made with visible false and shown along
// with the group.
GtkWidget* separator(bool visible = true) {
  GtkWidget* s = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_valign(s, GTK_ALIGN_CENTER);
  gtk_widget_set_visible(s, visible);
  return s;
}

// The label is what assistive technology reads, while the tooltip may add the shortcut. The action
// comes without its prefix: "cut" becomes "win.cut", so the window's action group decides whether
// the button is enabled.
GtkWidget* icon_command(const char* label, const char* tooltip, const char* icon,
                        const char* action) {
  GtkWidget* button = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(button), new_command_icon(icon, 18, action));
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  // A click acts on the selection: the keyboard stays with the items.
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_widget_add_css_class(button, "command");
  const std::string tip = translate(tooltip);
  tw::set_tooltip_text(button, tip.c_str());
  set_accessible_label(button, translate(label).c_str());
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), (std::string("win.") + action).c_str());
  return button;
}

// Runs `fill` the first time the widget shows: the bar's hidden commands get their content then,
// since most windows never show them and a glyph and a label cost as much as the button.
void fill_on_first_show(GtkWidget* widget, std::function<void(GtkWidget*)> fill) {
  using Fill = std::function<void(GtkWidget*)>;
  // The handler stays connected for the life of the widget, and the heap copy of the function is
  // deleted together with the connection.
  g_signal_connect_data(
      widget, "show", G_CALLBACK(+[](GtkWidget* shown, gpointer data) {
        auto* pending = static_cast<Fill*>(data);
        // The function is swapped for an empty one before it runs, so later shows find nothing to
        // do and a show raised during the fill cannot run it twice. What it captured is freed
        // right after the call.
        if (*pending) std::exchange(*pending, Fill())(shown);
      }),
      new Fill(std::move(fill)), +[](gpointer data, GClosure*) { delete static_cast<Fill*>(data); },
      GConnectFlags(0));
}

// A command with a glyph and a label; every one starts hidden.
GtkWidget* text_command_button(const char* label, const char* icon, const char* action,
                               const char* css_class, GtkLabel** label_out = nullptr) {
  // The button is hidden before it has any child. Its action, accessible name and style classes
  // are set now, so it can be found and described while it is still empty.
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_visible(button, FALSE);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_set_focus_on_click(button, FALSE);
  for (const char* c : {"command", "text-command", css_class}) gtk_widget_add_css_class(button, c);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), (std::string("win.") + action).c_str());
  const std::string text = translate(label);
  set_accessible_label(button, text.c_str());
  // The strings are copied into the closure, which may run much later. label_out is written only
  // at that time: it must outlive the button, and what it points to is not set before the first
  // show.
  fill_on_first_show(button, [text, icon = std::string(icon), action = std::string(action), label_out](GtkWidget* b) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 9);
    gtk_box_append(GTK_BOX(box), new_command_icon(icon, 18, action));
    GtkWidget* l = gtk_label_new(text.c_str());
    gtk_box_append(GTK_BOX(box), l);
    gtk_button_set_child(GTK_BUTTON(b), box);
    if (label_out != nullptr) *label_out = GTK_LABEL(l);
  });
  return button;
}

GtkWidget* menu_command_content(const std::string& label, const char* icon) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 9);
  // A command's icon, with its accent part where the glyph has one (Sort's arrows).
  gtk_box_append(GTK_BOX(box), new_command_icon(icon, 18, ""));
  gtk_box_append(GTK_BOX(box), gtk_label_new(label.c_str()));
  // A menu button that is given its own child draws no arrow of its own, so the chevron is part of
  // the content.
  GtkWidget* chevron = glyph("ChevronDown", 12);
  gtk_widget_add_css_class(chevron, "chevron");
  gtk_box_append(GTK_BOX(box), chevron);
  return box;
}

// Makes the button without a menu; the callers decide whether that comes now or at the first show.
GtkMenuButton* menu_command(const char* label, const char* icon, const char* css_class, bool visible) {
  GtkMenuButton* button = GTK_MENU_BUTTON(gtk_menu_button_new());
  GtkWidget* widget = GTK_WIDGET(button);
  gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
  for (const char* c : {"command", "text-command", css_class}) gtk_widget_add_css_class(widget, c);
  const std::string text = translate(label);
  gtk_widget_set_visible(widget, visible);
  // GTK widgets start out visible, so a button that stays visible gets no "show" signal to wait
  // for and has to be filled here.
  if (visible)
    gtk_menu_button_set_child(button, menu_command_content(text, icon));
  else
    fill_on_first_show(widget, [text, icon = std::string(icon)](GtkWidget* b) {
      gtk_menu_button_set_child(GTK_MENU_BUTTON(b), menu_command_content(text, icon.c_str()));
    });
  sync_toggle_accessibility(button, text.c_str());
  return button;
}

// For commands that are visible from the start: content and menu are both made at once.
GtkMenuButton* menu_command_button(const char* label, const char* icon, const char* css_class,
                                   std::vector<MenuItem> items) {
  GtkMenuButton* button = menu_command(label, icon, css_class, true);
  gtk_menu_button_set_popover(button, GTK_WIDGET(MenuPopover::create(std::move(items))));
  return button;
}

// A command that starts hidden gets its menu, with the entries it had when the bar was built,
// when it first shows: most windows never filter, search or show a collection, and a menu costs
// as much to make as a dozen buttons. The bar's menus close as one group, so no autohide.
void make_menu_on_first_show(GtkMenuButton* button, std::vector<MenuItem> items,
                             std::shared_ptr<WeakObject<TwMenuPopover>> overflow_menu = {}) {
  // The entries and the overflow slot wait here for the first show, and are freed with the signal
  // connection.
  struct Pending {
    std::vector<MenuItem> items;
    std::shared_ptr<WeakObject<TwMenuPopover>> overflow_menu;
  };
  g_signal_connect_data(
      button, "show", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GtkMenuButton* b = GTK_MENU_BUTTON(widget);
        // The signal comes with every show. This test keeps the first menu, since the entries have
        // been moved out by then, and also keeps a menu that was set on the button before it was
        // ever shown.
        if (gtk_menu_button_get_popover(b) != nullptr) return;
        TwMenuPopover* menu = MenuPopover::create(std::move(pending->items));
        gtk_popover_set_autohide(GTK_POPOVER(menu), FALSE);
        gtk_menu_button_set_popover(b, GTK_WIDGET(menu));
        // The slot is shared with the button's overflow entry, which until now had no menu to
        // offer in See more.
        if (pending->overflow_menu) *pending->overflow_menu = WeakObject<TwMenuPopover>(menu);
      }),
      new Pending{std::move(items), std::move(overflow_menu)},
      +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
}

// Puts the rebuild of See more off to an idle moment. Several layout changes in a row share one
// pending source, as a nonzero id means that one is already waiting.
void schedule_more_refresh(TwCommandBar* bar) {
  BarState& s = state(bar);
  if (s.more_refresh != 0) return;
  s.more_refresh = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (auto bar = upgrade_bar(*static_cast<WeakBar*>(data))) {
          // Cleared before the rebuild, so a layout change caused by it can schedule another. The
          // source removes itself on return, and a stale id would make dispose remove a source
          // that no longer exists.
          state(bar.get()).more_refresh = 0;
          CommandBar::refresh_more_menu(bar.get());
        }
        return G_SOURCE_REMOVE;
      },
      new WeakBar(bar), +[](gpointer data) { delete static_cast<WeakBar*>(data); });
}

void append(TwCommandBar* bar, GtkWidget* widget) {
  gtk_box_append(state(bar).file_commands, widget);
}

// The list holds a strong reference to the widget, and its order is the order of the entries in
// See more.
void add_overflow_entry(TwCommandBar* bar, GtkWidget* widget, OverflowEntry entry) {
  state(bar).overflow_entries.emplace_back(share(widget), std::move(entry));
}

// A hidden command whose menu comes in "See more" once it shows.
GtkMenuButton* hidden_menu_command(TwCommandBar* bar, OverflowEntry::Kind kind, const char* label,
                                   const char* icon, const char* css_class, std::vector<MenuItem> items) {
  GtkMenuButton* button = menu_command(label, icon, css_class, false);
  // The entry starts with an empty menu slot. The slot is handed to the first-show handler before
  // the entry is moved into the list, so both ends refer to the same one.
  OverflowEntry entry = OverflowEntry::of_menu(kind, translate(label), icon, nullptr);
  make_menu_on_first_show(button, std::move(items), entry.menu);
  add_overflow_entry(bar, GTK_WIDGET(button), std::move(entry));
  return button;
}

// Gives null for a missing button, for a button whose menu has not been made yet and for a popover
// of another type, so callers need one test.
TwMenuPopover* menu_of(GtkMenuButton* button) {
  GtkPopover* popover = button != nullptr ? gtk_menu_button_get_popover(button) : nullptr;
  return popover != nullptr && TW_IS_MENU_POPOVER(popover) ? TW_MENU_POPOVER(popover) : nullptr;
}

// Fills the file commands from left to right; the order of the calls is the order on screen and of
// the overflow entries. BarState's view options, view glyph, restore scope and See more context
// must already be usable, as the menus and entries read them here.
void build_commands(TwCommandBar* bar) {
  BarState& s = state(bar);
  // New
  s.new_menu = menu_command_button("New", "Add", "new-command", new_item_menu({}));
  // Only the horizontal offset changes; the vertical one is read first and passed back as it was.
  int dx = 0, dy = 0;
  gtk_popover_get_offset(gtk_menu_button_get_popover(s.new_menu), &dx, &dy);
  gtk_popover_set_offset(gtk_menu_button_get_popover(s.new_menu), -2, dy);
  // Each opening reads the user's templates again; the reading gives the menu its entries.
  g_signal_connect(gtk_menu_button_get_popover(s.new_menu), "show", G_CALLBACK(+[](GtkWidget* popover, gpointer) {
                     // The window is found when the menu opens, because the bar has no window yet
                     // while it is being built.
                     GtkRoot* root = gtk_widget_get_root(popover);
                     if (root != nullptr && TW_IS_BROWSER_WINDOW(root))
                       template_menu_refresh_task(BrowserWindow::of(TW_BROWSER_WINDOW(root)));
                   }),
                   nullptr);
  append(bar, GTK_WIDGET(s.new_menu));
  append(bar, separator());

  struct Edit {
    const char* label;
    const char* tooltip;
    const char* icon;
    const char* action;
  };
  for (const Edit& e : {Edit{"Cut", "Cut (Ctrl+X)", "Cut", "cut"},
                        Edit{"Copy", "Copy (Ctrl+C)", "Copy", "copy"},
                        Edit{"Paste", "Paste (Ctrl+V)", "ClipboardPaste", "paste"},
                        Edit{"Rename", "Rename (F2)", "Rename", "rename"},
                        Edit{"Share", "Share", "Share", "share"},
                        Edit{"Delete", "Delete (Delete)", "Delete", "trash"}}) {
    GtkWidget* button = icon_command(e.label, e.tooltip, e.icon, e.action);
    add_overflow_entry(bar, button,
                       OverflowEntry::plain(translate(e.label), e.icon, std::string("win.") + e.action));
    // Buttons that setters change later are remembered by action name. g_error ends the program,
    // so a second Share or Delete in the list above would show at the first start.
    if (std::strcmp(e.action, "share") == 0) {
      if (s.share != nullptr) g_error("the bar has one Share");
      gtk_widget_set_visible(button, FALSE);
      s.share = button;
    } else if (std::strcmp(e.action, "trash") == 0) {
      if (s.del != nullptr) g_error("the bar has one Delete");
      s.del = button;
    } else if (std::strcmp(e.action, "cut") == 0 || std::strcmp(e.action, "rename") == 0) {
      // Cut and Rename give way in the narrowest width class, where See more lists them through
      // their overflow entries.
      s.narrow_hidden.push_back(button);
    }
    append(bar, button);
  }
  append(bar, separator());

  s.extract = text_command_button("Extract all", "ExtractAll", "extract-all", "extract-command");
  tw::set_tooltip_text(s.extract, translate("Extract all files from this archive").c_str());
  add_overflow_entry(bar, s.extract,
                     OverflowEntry::plain(translate("Extract all"), "FolderZip", "win.extract-all"));
  append(bar, s.extract);

  s.sort = menu_command_button("Sort", "ArrowSort", "sort-command", sort_menu(s.view_options));
  // Sort's menu must exist by now, since set_lazy_menu adds no overflow entry for a button without
  // one.
  CommandBar::set_lazy_menu(bar, s.sort, translate("Sort"), "ArrowSort");
  append(bar, GTK_WIDGET(s.sort));

  GtkMenuButton* view =
      menu_command_button("View", "Grid", "view-command", build_view_menu(s.view_options));
  s.view_menu = menu_of(view);
  // The icon to swap on a view change is the first child of the content box. If that is not a
  // plain image, view_icon stays null and a change is only recorded for See more.
  if (GtkWidget* content = gtk_menu_button_get_child(view); content != nullptr && s.view_icon == nullptr) {
    GtkWidget* first = GTK_IS_IMAGE(content) ? content : gtk_widget_get_first_child(content);
    if (first != nullptr && GTK_IS_IMAGE(first)) s.view_icon = GTK_IMAGE(first);
  }
  if (s.view_menu == nullptr) g_error("View has its menu");
  OverflowEntry view_entry =
      OverflowEntry::of_menu(OverflowEntry::Kind::View, translate("View"), "Grid", s.view_menu);
  // The entry shares the glyph slot with the bar, so a later change of view reaches See more
  // without replacing the entry.
  view_entry.view_glyph = s.view_glyph;
  add_overflow_entry(bar, GTK_WIDGET(view), std::move(view_entry));
  append(bar, GTK_WIDGET(view));

  s.filter = hidden_menu_command(bar, OverflowEntry::Kind::Filter, "Filter", "Filter", "filter-command",
                                 home_filter_entries());
  append(bar, GTK_WIDGET(s.filter));

  // The menu starts with no entries; set_collection_menu supplies them along with the kind of
  // collection.
  s.collection = hidden_menu_command(bar, OverflowEntry::Kind::Menu, "Collection", "Image",
                                     "collection-command", {});
  append(bar, GTK_WIDGET(s.collection));

  GtkWidget* picture_separator = separator(false);
  // The separator is in the same list as the picture commands, so it appears and disappears with
  // them.
  s.picture_commands.push_back(picture_separator);
  append(bar, picture_separator);
  struct Text {
    const char* label;
    const char* icon;
    const char* action;
    const char* css;
  };
  for (const Text& t : {Text{"Set as background", "SetAsBackground", "set-as-background", "set-background-command"},
                        Text{"Rotate left", "RotateMapLeft", "rotate-left", "rotate-left-command"},
                        Text{"Rotate right", "RotateMapRight", "rotate-right", "rotate-right-command"}}) {
    GtkWidget* button = text_command_button(t.label, t.icon, t.action, t.css);
    add_overflow_entry(bar, button,
                       OverflowEntry::plain(translate(t.label), t.icon, std::string("win.") + t.action));
    s.picture_commands.push_back(button);
    append(bar, button);
  }

  s.bin_separator = separator(false);
  append(bar, s.bin_separator);
  s.empty_bin = text_command_button("Empty Recycle Bin", "DeleteDismiss", "empty-recycle-bin",
                                    "empty-recycle-bin-command");
  add_overflow_entry(bar, s.empty_bin,
                     OverflowEntry::plain(translate("Empty Recycle Bin"), "DeleteDismiss",
                                          "win.empty-recycle-bin"));
  append(bar, s.empty_bin);
  // restore_label is filled in at the first show, so it must not be read before the button has
  // been shown once.
  s.restore = GTK_BUTTON(text_command_button("Restore all items", "ArrowCounterclockwise",
                                             "restore-all-items", "restore-command",
                                             &s.restore_label));
  OverflowEntry restore_entry;
  restore_entry.kind = OverflowEntry::Kind::Restore;
  // A shared slot: when See more is built, the entry reads whether all items or the selected ones
  // are meant.
  restore_entry.restore_scope = s.restore_scope;
  add_overflow_entry(bar, GTK_WIDGET(s.restore), std::move(restore_entry));
  append(bar, GTK_WIDGET(s.restore));

  s.search_options = hidden_menu_command(bar, OverflowEntry::Kind::Menu, "Search options", "SearchSettings",
                                         "search-options-command", search_scope_menu(0));
  append(bar, GTK_WIDGET(s.search_options));
  s.close_search = text_command_button("Close search", "tw-dismiss-16-symbolic", "close-search", "close-search-command");
  add_overflow_entry(bar, s.close_search,
                     OverflowEntry::plain(translate("Close search"), "Dismiss16", "win.close-search"));
  append(bar, s.close_search);

  // See more: the commands that do not fit, then the fixed entries.
  s.more_menu = MenuPopover::create(see_more_menu(s.more_context));
  GtkMenuButton* more = GTK_MENU_BUTTON(gtk_menu_button_new());
  gtk_menu_button_set_child(more, glyph("MoreHorizontal", 20));
  gtk_menu_button_set_popover(more, GTK_WIDGET(s.more_menu));
  const std::string more_text = translate("See more");
  tw::set_tooltip_text(GTK_WIDGET(more), more_text.c_str());
  gtk_widget_set_valign(GTK_WIDGET(more), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(more), "command");
  gtk_widget_add_css_class(GTK_WIDGET(more), "more-command");
  sync_toggle_accessibility(more, more_text.c_str());
  // This has to stay the last child, because init finds the See more button by its position.
  append(bar, GTK_WIDGET(more));
}

// The details icon: the panel glyph with its filled pane laid over it in the accent colour
// while the pane is open, unless the user's picture set draws the panel with a picture of its own.
constexpr int kDetailsGlyph = 112;
constexpr int kDetailsPaneGlyph = 113;

void sync_open_pane(GtkToggleButton* toggle, GtkWidget* clip) {
  gtk_widget_set_visible(clip, gtk_toggle_button_get_active(toggle) &&
                                   !explorer_icon_for_location(kDetailsGlyph, ExplorerIconRole::Icon));
}

// Lays a second glyph, clipped to the pane's rectangle, over the plain one, so that only this part
// takes the accent colour.
GtkWidget* details_icon(GtkToggleButton* toggle) {
  GtkWidget* plain = glyph("PanelRight", 18);
  GtkWidget* overlay = gtk_overlay_new();
  // The toggle carries the accessible name, so its picture has no role of its own to announce.
  g_object_set(overlay, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  gtk_widget_set_halign(overlay, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(overlay, GTK_ALIGN_CENTER);
  gtk_overlay_set_child(GTK_OVERLAY(overlay), plain);
  // The pane's rectangle (11.5, 4) to (17, 15) in twentieths of the size, rounded halves away.
  constexpr int kSize = 18;
  // At 18 pixels, 11.5 gives 10.35 and so 10, 4 gives 3.6 and so 4, 17 gives 15.3 and so 15, and
  // 15 gives 13.5 and so 14. The clip therefore starts at (10, 4) and is 5 wide and 10 high.
  const auto scaled = [](double twentieths) { return int(std::lround(twentieths * kSize / 20.0)); };
  const int x0 = scaled(11.5), y0 = scaled(4), x1 = scaled(17), y1 = scaled(15);
  GtkWidget* accent = new_glyph_image(kDetailsPaneGlyph, kSize);
  gtk_widget_add_css_class(accent, "glyph-accent");
  GtkWidget* clip = GTK_WIDGET(AccentClip::create(accent, x0, y0, x1 - x0, y1 - y0));
  gtk_widget_add_css_class(clip, "open-pane");
  gtk_widget_set_halign(clip, GTK_ALIGN_START);
  gtk_widget_set_valign(clip, GTK_ALIGN_START);
  gtk_widget_set_margin_start(clip, x0);
  gtk_widget_set_margin_top(clip, y0);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), clip);
  gtk_overlay_set_clip_overlay(GTK_OVERLAY(overlay), clip, TRUE);
  // Sets the first state by hand, as notify::active reports only later changes.
  sync_open_pane(toggle, clip);
  // Connected with the clip as its object, so the handler goes away when the clip is destroyed
  // before the toggle.
  g_signal_connect_object(toggle, "notify::active", G_CALLBACK(+[](GtkToggleButton* t, GParamSpec*, GtkWidget* c) {
                            sync_open_pane(t, c);
                          }),
                          clip, G_CONNECT_DEFAULT);
  // A new picture set decides again; the pair is dropped once either is gone.
  auto pair = std::make_shared<std::pair<WeakObject<GtkToggleButton>, WeakObject<GtkWidget>>>(toggle, clip);
  add_picture_refresh([pair] {
    Ref<GtkToggleButton> t = pair->first.lock();
    Ref<GtkWidget> c = pair->second.lock();
    if (!t || !c) return false;
    sync_open_pane(t.get(), c.get());
    return true;
  });
  return overlay;
}

// These buttons are parented to the bar and not to the file commands, so the overflow layout does
// not drop them. They follow the expanding command box in the order in which they are parented.
void build_fixed_buttons(TwCommandBar* bar) {
  BarState& s = state(bar);
  GtkWidget* widget = GTK_WIDGET(bar);
  s.update_button = GTK_BUTTON(gtk_button_new());
  for (const char* c : {"command", "text-command", "update-command"})
    gtk_widget_add_css_class(GTK_WIDGET(s.update_button), c);
  gtk_widget_set_valign(GTK_WIDGET(s.update_button), GTK_ALIGN_CENTER);
  GtkWidget* update_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 7);
  gtk_box_append(GTK_BOX(update_box), glyph("ArrowDownload", 18));
  s.update_label = GTK_LABEL(gtk_label_new(""));
  gtk_box_append(GTK_BOX(update_box), GTK_WIDGET(s.update_label));
  gtk_button_set_child(s.update_button, update_box);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(s.update_button), "win.check-updates");
  // Starts hidden with an empty label; the code that has an update to offer reaches both through
  // the accessors.
  gtk_widget_set_visible(GTK_WIDGET(s.update_button), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(s.update_button), widget);

  s.appearance = GTK_MENU_BUTTON(gtk_menu_button_new());
  for (const char* c : {"command", "text-command", "theme-toggle"})
    gtk_widget_add_css_class(GTK_WIDGET(s.appearance), c);
  gtk_widget_set_valign(GTK_WIDGET(s.appearance), GTK_ALIGN_CENTER);
  GtkWidget* look = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 7);
  s.appearance_glyph = GTK_IMAGE(gtk_image_new());
  s.appearance_label = GTK_LABEL(gtk_label_new(""));
  gtk_box_append(GTK_BOX(look), GTK_WIDGET(s.appearance_glyph));
  gtk_box_append(GTK_BOX(look), GTK_WIDGET(s.appearance_label));
  gtk_menu_button_set_child(s.appearance, look);
  make_menu_on_first_show(s.appearance, appearance_menu());
  sync_toggle_accessibility(s.appearance, nullptr);
  // Hidden only after the first-show handler is connected, so the next time it is made visible the
  // menu is built.
  gtk_widget_set_visible(GTK_WIDGET(s.appearance), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(s.appearance), widget);

  s.settings_button = GTK_BUTTON(gtk_button_new());
  for (const char* c : {"command", "settings-button"})
    gtk_widget_add_css_class(GTK_WIDGET(s.settings_button), c);
  gtk_widget_set_valign(GTK_WIDGET(s.settings_button), GTK_ALIGN_CENTER);
  gtk_button_set_child(s.settings_button, glyph("Settings", 18));
  tw::set_tooltip_text(GTK_WIDGET(s.settings_button), translate("Settings (Ctrl+,)").c_str());
  set_accessible_label(GTK_WIDGET(s.settings_button), translate("Settings").c_str());
  gtk_actionable_set_action_name(GTK_ACTIONABLE(s.settings_button), "win.settings");
  gtk_widget_set_parent(GTK_WIDGET(s.settings_button), widget);

  s.details_toggle = GTK_TOGGLE_BUTTON(gtk_toggle_button_new());
  for (const char* c : {"command", "text-command", "details-toggle"})
    gtk_widget_add_css_class(GTK_WIDGET(s.details_toggle), c);
  gtk_widget_set_valign(GTK_WIDGET(s.details_toggle), GTK_ALIGN_CENTER);
  GtkWidget* details = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 9);
  gtk_box_append(GTK_BOX(details), details_icon(s.details_toggle));
  // The pane's word, not the view's: translators tell the two apart by this context.
  const std::string details_text = translate_in_context("details pane", "Details");
  gtk_box_append(GTK_BOX(details), gtk_label_new(details_text.c_str()));
  gtk_button_set_child(GTK_BUTTON(s.details_toggle), details);
  set_accessible_label(GTK_WIDGET(s.details_toggle), details_text.c_str());
  tw::set_tooltip_text(GTK_WIDGET(s.details_toggle),
                              translate("Show or hide the details pane.").c_str());
  gtk_actionable_set_action_name(GTK_ACTIONABLE(s.details_toggle), "win.details-pane");
  // The toggle is hidden in the narrowest class like Cut and Rename, but has no overflow entry, so
  // overflow_menu_items does not list it.
  s.narrow_hidden.push_back(GTK_WIDGET(s.details_toggle));
  gtk_widget_set_parent(GTK_WIDGET(s.details_toggle), widget);
}

}  // namespace
}  // namespace tw

using tw::BarState;

// The state comes first, since every later step reads it. The commands are built before their
// layout manager is installed, and the fixed buttons before the appearance look is set, which
// needs their label and glyph.
static void tw_command_bar_init(TwCommandBar* self) {
  // Built in place inside the instance, so there is nothing to free; finalize must run the
  // destructor itself.
  self->state = new (self->storage) BarState();
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_add_css_class(widget, "commandbar");
  gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 tw::translate("File commands").c_str(), -1);
  GtkWidget* commands = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(commands, TRUE);
  gtk_widget_add_css_class(commands, "command-group");
  gtk_widget_set_parent(commands, widget);
  self->state->file_commands = GTK_BOX(commands);
  tw::build_commands(self);
  TwCommandOverflowLayout* layout = tw::CommandOverflowLayout::create();
  // The layout belongs to a child of the bar, so a strong reference in its handler would form a
  // cycle and the bar would never be freed.
  const tw::WeakBar weak(self);
  tw::CommandOverflowLayout::set_changed_handler(layout, [weak] {
    if (auto bar = tw::upgrade_bar(weak)) tw::schedule_more_refresh(bar.get());
  });
  gtk_widget_set_layout_manager(commands, GTK_LAYOUT_MANAGER(layout));
  self->state->layout = layout;
  // The last child is the See more button that build_commands appends at the end.
  if (GtkWidget* last = gtk_widget_get_last_child(commands); last != nullptr && GTK_IS_MENU_BUTTON(last)) {
    tw::connect(last, "notify::active", [weak](GtkMenuButton* more, GParamSpec*) {
      auto bar = tw::upgrade_bar(weak);
      // The property also changes when the menu closes, and then there is nothing to bring up to
      // date.
      if (!bar || !gtk_menu_button_get_active(more)) return;
      // View glyph and restore scope change without a rebuild of See more, so entries for dropped
      // commands are read again at each opening. Without such entries the fixed ones are already
      // current.
      if (!tw::CommandBar::overflow_menu_items(bar.get()).empty())
        tw::CommandBar::refresh_more_menu(bar.get());
    }).release();
  }
  tw::build_fixed_buttons(self);
  tw::CommandBar::set_appearance_look(self, false);
  tw::wire_menu_group(self);
}

// Drops whatever refers to other objects while the instance is still valid. GTK asks a widget to
// unparent its children here, and the entries go first because they hold references to some of
// them.
static void tw_command_bar_dispose(GObject* object) {
  auto* self = TW_COMMAND_BAR(object);
  // Dispose can run more than once, so the id is zeroed as it is taken and a source is not removed
  // twice.
  if (self->state->more_refresh != 0) g_source_remove(std::exchange(self->state->more_refresh, 0));
  self->state->overflow_entries.clear();
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_command_bar_parent_class)->dispose(object);
}

// The state is destroyed here and not in dispose, because calls between the two may still read it.
static void tw_command_bar_finalize(GObject* object) {
  TW_COMMAND_BAR(object)->state->~BarState();
  G_OBJECT_CLASS(tw_command_bar_parent_class)->finalize(object);
}

static void tw_command_bar_class_init(TwCommandBarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_command_bar_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_command_bar_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "commandbar");
}

namespace tw {

GtkMenuButton* CommandBar::new_menu_button(TwCommandBar* bar) { return state(bar).new_menu; }
GtkMenuButton* CommandBar::appearance_button(TwCommandBar* bar) { return state(bar).appearance; }
GtkButton* CommandBar::update_button(TwCommandBar* bar) { return state(bar).update_button; }
GtkLabel* CommandBar::update_label(TwCommandBar* bar) { return state(bar).update_label; }
GtkButton* CommandBar::settings_button(TwCommandBar* bar) { return state(bar).settings_button; }
GtkToggleButton* CommandBar::details_toggle(TwCommandBar* bar) { return state(bar).details_toggle; }
GtkBox* CommandBar::file_commands(TwCommandBar* bar) { return state(bar).file_commands; }
TwCommandOverflowLayout* CommandBar::overflow_layout(TwCommandBar* bar) { return state(bar).layout; }
TwMenuPopover* CommandBar::more_popover(TwCommandBar* bar) { return state(bar).more_menu; }

// Equal entries leave the menu alone, so a refresh that finds nothing new does not rebuild a menu
// that may be open.
void CommandBar::set_new_menu_entries(TwCommandBar* bar, std::vector<MenuItem> entries) {
  if (bar == nullptr) return;
  TwMenuPopover* menu = menu_of(state(bar).new_menu);
  if (menu == nullptr || MenuPopover::of(menu).items() == entries) return;
  MenuPopover::of(menu).set_items(std::move(entries));
}

GtkPopover* CommandBar::menu_popover(TwCommandBar* bar) {
  TwMenuPopover* menu = menu_of(state(bar).new_menu);
  return menu != nullptr ? GTK_POPOVER(menu) : nullptr;
}

// Finds a command by style class or by action name, in bar order: "sort-command" matches a class,
// "trash" matches the action "win.trash". Menu buttons have no action and are found by class only.
// The fixed buttons are not searched.
GtkWidget* CommandBar::command(TwCommandBar* bar, const char* id) {
  const std::string action = std::string("win.") + id;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(state(bar).file_commands)); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (gtk_widget_has_css_class(c, id)) return c;
    if (GTK_IS_ACTIONABLE(c)) {
      const char* name = gtk_actionable_get_action_name(GTK_ACTIONABLE(c));
      if (name != nullptr && action == name) return c;
    }
  }
  return nullptr;
}

// The word is also set as the accessible name, because the label is hidden in the narrower width
// classes and the glyph alone says nothing.
void CommandBar::set_appearance_look(TwCommandBar* bar, bool dark) {
  BarState& s = state(bar);
  const std::string word = translate(dark ? "Dark" : "Light");
  show_themed_icon(s.appearance_glyph, dark ? "weather-clear-night-symbolic" : "weather-clear-symbolic", 18);
  gtk_label_set_text(s.appearance_label, word.c_str());
  set_accessible_label(GTK_WIDGET(s.appearance), word.c_str());
}

const char* CommandBar::appearance_text(TwCommandBar* bar) {
  return gtk_label_get_text(state(bar).appearance_label);
}

// Applies one of the width classes, 0 being the roomiest and 4 the narrowest. The appearance word
// shows in 0 and 1, the update word in all but 4, and the commands in narrow_hidden disappear at
// 4.
void CommandBar::set_compact_labels(TwCommandBar* bar, int width_class) {
  BarState& s = state(bar);
  gtk_widget_set_visible(GTK_WIDGET(s.appearance_label), width_class == 0 || width_class == 1);
  gtk_widget_set_visible(GTK_WIDGET(s.update_label), width_class != 4);
  for (GtkWidget* w : s.narrow_hidden) gtk_widget_set_visible(w, width_class != 4);
  s.narrowest = width_class == 4;
  // Share depends on two conditions, the offer and the width; each setter records its own and
  // combines it with the other, so neither shows the button against the other.
  if (s.share != nullptr) gtk_widget_set_visible(s.share, s.share_offered && !s.narrowest);
  if (s.layout != nullptr) {
    const int spacing = width_class == 0 ? 4 : 1;
    // The layout is told to measure again only when the gap really changes, for example from 4 to
    // 1 when going from class 0 to 1, but not from class 1 to 2.
    if (CommandOverflowLayout::spacing(s.layout) != spacing) {
      CommandOverflowLayout::set_spacing(s.layout, spacing);
      gtk_layout_manager_layout_changed(GTK_LAYOUT_MANAGER(s.layout));
    }
  }
  // Needed even if the layout reports no change, as the narrowest class adds entries for commands
  // it hides by itself.
  refresh_more_menu(bar);
}

void CommandBar::set_share_offered(TwCommandBar* bar, bool offered) {
  BarState& s = state(bar);
  s.share_offered = offered;
  if (s.share != nullptr) gtk_widget_set_visible(s.share, offered && !s.narrowest);
}

void CommandBar::set_extract_shown(TwCommandBar* bar, bool shown) {
  if (GtkWidget* extract = state(bar).extract) gtk_widget_set_visible(extract, shown);
}

// Scope 0 stands for all items and 1 for the selected ones; any other value hides the bin's
// commands and leaves the recorded scope as it was.
void CommandBar::set_restore_scope(TwCommandBar* bar, int scope) {
  BarState& s = state(bar);
  const bool shown = scope == 0 || scope == 1;
  // Has to come before the label is read below: the first show is what creates restore_label.
  for (GtkWidget* w : {s.bin_separator, s.empty_bin, GTK_WIDGET(s.restore)})
    gtk_widget_set_visible(w, shown);
  if (!shown) return;
  *s.restore_scope = scope == 1 ? RestoreScope::SelectedItems : RestoreScope::AllItems;
  const std::string label = translate(scope == 1 ? "Restore the selected items" : "Restore all items");
  if (label != gtk_label_get_text(s.restore_label)) {
    gtk_label_set_text(s.restore_label, label.c_str());
    set_accessible_label(GTK_WIDGET(s.restore), label.c_str());
  }
  // Label, action and See more scope change together, so the button and its overflow entry do the
  // same thing.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(s.restore),
                                 scope == 1 ? "win.restore" : "win.restore-all-items");
}

// The name is passed in because it varies: "Delete" gives the tooltip "Delete (Delete)", with the
// key in brackets. The accessible name leaves the key out.
void CommandBar::set_delete_tooltip(TwCommandBar* bar, const std::string& label) {
  BarState& s = state(bar);
  const std::string tip = translate_format("{label} (Delete)", {{"label", label}});
  tw::set_tooltip_text(s.del, tip.c_str());
  set_accessible_label(s.del, label.c_str());
}

// Without a glyph the button keeps its present icon, but the recorded value is cleared, and that
// is what the See more entry reads.
void CommandBar::set_view_glyph(TwCommandBar* bar, std::optional<std::string> glyph_id, int pixel_size) {
  BarState& s = state(bar);
  if (glyph_id && s.view_icon != nullptr) set_icon_image(s.view_icon, *glyph_id, pixel_size);
  *s.view_glyph = std::move(glyph_id);
}

void CommandBar::set_view_mode(TwCommandBar* bar, ViewMode mode) {
  set_view_glyph(bar, view_mode_glyph(mode), view_button_glyph_size(mode));
}

// The flag is kept beside the menu so that refresh_sort_menus, on a change of options, rebuilds
// the same kind of menu.
void CommandBar::set_reduced_sort_menu(TwCommandBar* bar, bool reduced) {
  BarState& s = state(bar);
  if (s.reduced_sort == reduced) return;
  s.reduced_sort = reduced;
  if (TwMenuPopover* menu = menu_of(s.sort))
    MenuPopover::of(menu).set_items(reduced ? drives_sort_menu() : sort_menu(s.view_options));
}

namespace {

// Sort works only when neither the lock nor the filter stands against it; ending one does not
// enable it while the other lasts.
void sync_sort_sensitivity(BarState& s) {
  const bool usable = !s.sort_locked && !s.filter_shown;
  // Closed before the button is disabled, or an open menu would still accept a choice.
  if (!usable) gtk_menu_button_popdown(s.sort);
  gtk_widget_set_sensitive(GTK_WIDGET(s.sort), usable);
}

}  // namespace

// Unlocking builds the View menu from the current options, which also covers a change of options
// that came in while it was locked.
void CommandBar::set_sort_locked(TwCommandBar* bar, bool locked) {
  BarState& s = state(bar);
  const bool changed = s.sort_locked != locked;
  s.sort_locked = locked;
  sync_sort_sensitivity(s);
  // Where view modes are not offered, View keeps only the pane entries.
  if (changed && s.view_menu != nullptr)
    MenuPopover::of(s.view_menu).set_items(locked ? build_pane_menu() : build_view_menu(s.view_options));
}

void CommandBar::set_filter_shown(TwCommandBar* bar, bool shown) {
  BarState& s = state(bar);
  s.filter_shown = shown;
  sync_sort_sensitivity(s);
}

void CommandBar::refresh_sort_menus(TwCommandBar* bar, ViewMenuOptions options) {
  BarState& s = state(bar);
  // Equal options mean equal menus, so open menus are left as they are.
  if (s.view_options == options) return;
  s.view_options = options;
  if (TwMenuPopover* menu = menu_of(s.sort))
    MenuPopover::of(menu).set_items(s.reduced_sort ? drives_sort_menu() : sort_menu(options));
  // While locked, View shows only the pane entries and must not get the full menu back; the new
  // options are already stored for the unlocking.
  if (s.view_menu != nullptr && !s.sort_locked)
    MenuPopover::of(s.view_menu).set_items(build_view_menu(options));
}

// Works whether or not the button has been shown. An existing menu gets new entries only if they
// differ, otherwise the menu is made here with the new ones.
void CommandBar::refresh_search_options_menu(TwCommandBar* bar, int skip) {
  BarState& s = state(bar);
  if (s.search_options == nullptr) return;
  std::vector<MenuItem> entries = search_scope_menu(skip);
  // Made now rather than at first show: the entries built with the bar may list tags no more.
  if (TwMenuPopover* menu = menu_of(s.search_options)) {
    MenuPopover& shown = MenuPopover::of(menu);
    if (shown.items() != entries) shown.set_items(std::move(entries));
    return;
  }
  // Once this popover is set, the first-show handler finds it and leaves it alone, so the entries
  // from the building of the bar are not used any more.
  TwMenuPopover* menu = MenuPopover::create(std::move(entries));
  gtk_popover_set_autohide(GTK_POPOVER(menu), FALSE);
  gtk_menu_button_set_popover(s.search_options, GTK_WIDGET(menu));
  // The first-show handler will now skip this step too, so the overflow entry has to learn of the
  // menu here, or See more would have none to offer.
  for (auto& [widget, entry] : s.overflow_entries)
    if (widget.get() == GTK_WIDGET(s.search_options) && entry.menu) *entry.menu = WeakObject<TwMenuPopover>(menu);
}

// True only if the menu is open at this moment and has a submenu with that label that could be
// opened; a closed menu is not opened for it.
bool open_search_options_submenu(BrowserWindow& window, std::string_view label) {
  TwCommandBar* bar = window.parts().command_bar;
  if (bar == nullptr) {
    g_critical("The window has no command bar for its Search options menu");
    return false;
  }
  BarState& s = state(bar);
  TwMenuPopover* menu = s.search_options != nullptr ? menu_of(s.search_options) : nullptr;
  return menu != nullptr && gtk_widget_get_visible(GTK_WIDGET(menu)) && MenuPopover::of(menu).open_submenu_by_label(label);
}

void CommandBar::set_more_context(TwCommandBar* bar, SeeMoreContext context) {
  BarState& s = state(bar);
  if (s.more_context == context) return;
  s.more_context = std::move(context);
  refresh_more_menu(bar);
}

// Collects the commands that are out of sight for lack of room, in the order their entries were
// added. Each entry makes its item afresh, so the current glyph, scope and menu are used. A
// command that is hidden because it does not apply is not listed by the narrow test.
std::vector<MenuItem> CommandBar::overflow_menu_items(TwCommandBar* bar) {
  BarState& s = state(bar);
  std::vector<Ref<GtkWidget>> hidden;
  if (s.layout != nullptr) hidden = CommandOverflowLayout::hidden_commands(s.layout);
  std::vector<MenuItem> items;
  for (const auto& [widget, entry] : s.overflow_entries) {
    GtkWidget* w = widget.get();
    const bool fell_out = std::ranges::any_of(hidden, [w](const Ref<GtkWidget>& h) { return h.get() == w; });
    // In the narrowest class some commands are hidden through their visibility and not by the
    // layout, so they are tested apart: Cut and Rename always, Share only when it is offered.
    const bool narrow =
        s.narrowest && (std::ranges::find(s.narrow_hidden, w) != s.narrow_hidden.end() ||
                        (w == s.share && s.share_offered));
    if (fell_out || narrow) items.push_back(entry.menu_item());
  }
  return items;
}

// Puts the dropped commands first and the fixed entries after them.
void CommandBar::refresh_more_menu(TwCommandBar* bar) {
  BarState& s = state(bar);
  if (s.more_menu == nullptr) return;
  std::vector<MenuItem> items = overflow_menu_items(bar);
  // The separator is there only if something stands above it, so a roomy bar has no stray line at
  // the top.
  if (!items.empty()) items.push_back(MenuItem::make_separator());
  for (MenuItem& e : see_more_menu(s.more_context)) items.push_back(std::move(e));
  MenuPopover& menu = MenuPopover::of(s.more_menu);
  // The comparison keeps a resize that changes nothing from replacing the entries of an open menu.
  if (!menu_lists_equal(items, menu.items())) menu.set_items(std::move(items));
}

// Registers a button whose menu already exists. Without a menu nothing is added, and the command
// would be missing from See more when it drops out.
void CommandBar::set_lazy_menu(TwCommandBar* bar, GtkMenuButton* button, const std::string& label,
                               const std::string& glyph_id) {
  if (TwMenuPopover* menu = menu_of(button))
    add_overflow_entry(bar, GTK_WIDGET(button),
                       OverflowEntry::of_menu(OverflowEntry::Kind::Menu, label, glyph_id, menu));
}

void CommandBar::set_picture_commands_shown(TwCommandBar* bar, bool shown) {
  for (GtkWidget* w : state(bar).picture_commands) gtk_widget_set_visible(w, shown);
}

// No value means that the folder is no collection: the menu is closed and the command hidden,
// while its key and entries stay for the next time.
void CommandBar::set_collection_menu(TwCommandBar* bar,
                                     std::optional<std::pair<std::string, std::vector<MenuItem>>> menu) {
  BarState& s = state(bar);
  if (!menu) {
    gtk_menu_button_popdown(s.collection);
    gtk_widget_set_visible(GTK_WIDGET(s.collection), FALSE);
    return;
  }
  // Showing comes first, because on the first show it creates the menu that the entries below go
  // into.
  gtk_widget_set_visible(GTK_WIDGET(s.collection), TRUE);
  // The key stands for the entries: the same key keeps the present menu, so different entries need
  // a different key.
  if (s.collection_key == menu->first) return;
  s.collection_key = std::move(menu->first);
  if (TwMenuPopover* popover = menu_of(s.collection))
    MenuPopover::of(popover).set_items(std::move(menu->second));
}

// Gives all menu buttons of the bar, hidden ones included. The appearance button is added by hand
// because it is not among the file commands.
std::vector<GtkMenuButton*> CommandBar::menu_buttons(TwCommandBar* bar) {
  std::vector<GtkMenuButton*> buttons;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(state(bar).file_commands)); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_MENU_BUTTON(c)) buttons.push_back(GTK_MENU_BUTTON(c));
  buttons.push_back(state(bar).appearance);
  return buttons;
}

}  // namespace tw
