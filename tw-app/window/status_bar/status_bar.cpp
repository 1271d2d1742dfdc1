/*
 * Builds the status bar as one row of widgets and updates them from the texts, view and Git status
 * it is given. Init creates every child once, and the setters afterwards only change text,
 * visibility and state. The child pointers and the branch name live in a StatusParts inside the
 * GObject instance, constructed in init and destroyed in finalize. show_git_status stores the name
 * that copy_branch_name later puts on the clipboard, while the view and update buttons work
 * through window actions named on the buttons.
 */
#include "tw-app/window/status_bar/status_bar.hpp"

#include <cstdint>
#include <new>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/announce.hpp"
#include "tw-app/window/watch_state/watch_state.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// The pointers hold no references: the widget tree owns the children, so they must not be used
// once dispose has dropped them.
struct StatusParts {
  GtkLabel* count = nullptr;
  GtkWidget* selection_divider = nullptr;
  GtkLabel* selection = nullptr;
  GtkWidget* selection_end_divider = nullptr;
  GtkLabel* typeahead_hint = nullptr;
  GtkLabel* watch_state = nullptr;
  GtkLabel* build = nullptr;
  GtkButton* check_updates = nullptr;
  GtkLabel* update_label = nullptr;
  GtkImage* update_image = nullptr;
  GtkButton* git_branch = nullptr;
  GtkLabel* git_branch_label = nullptr;
  GtkButton* details_view = nullptr;
  GtkButton* icons_view = nullptr;
  // What a click on the Git button copies, without the arrows of the label. It is set only while
  // the button is shown, and holds the shortened commit id when there is no branch.
  std::optional<std::string> branch_name;
};

}  // namespace
}  // namespace tw

// GObject allocates the instance as raw memory and runs no C++ constructors, so the parts are
// constructed by hand in the aligned storage and reached through the pointer.
struct _TwStatusBar {
  GtkWidget parent_instance;
  tw::StatusParts* parts;
  alignas(tw::StatusParts) unsigned char storage[sizeof(tw::StatusParts)];
};

G_DEFINE_FINAL_TYPE(TwStatusBar, tw_status_bar, GTK_TYPE_WIDGET)

namespace tw {
namespace {

GtkLabel* label(const char* text, const char* css = nullptr) {
  GtkLabel* l = GTK_LABEL(gtk_label_new(text));
  gtk_label_set_xalign(l, 0);
  if (css != nullptr) gtk_widget_add_css_class(GTK_WIDGET(l), css);
  return l;
}

// Starts hidden; show_texts shows it when there is a selection to set apart.
GtkWidget* divider() {
  GtkWidget* s = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_visible(s, FALSE);
  gtk_widget_set_valign(s, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(s, "selection-divider");
  return s;
}

// The view buttons draw the user's icon set's picture of their slot where it has one.
GtkButton* view_button(const char* tooltip, int icon, std::uint8_t slot, const char* target) {
  // A plain button with the role of a toggle button, so that the pressed state set in
  // set_view_buttons has a meaning for assistive technology. The role is given at construction
  // because GTK does not let it change once it is in use.
  GtkButton* b = GTK_BUTTON(g_object_new(GTK_TYPE_BUTTON, "accessible-role",
                                         GTK_ACCESSIBLE_ROLE_TOGGLE_BUTTON, nullptr));
  const std::string text = translate(tooltip);
  tw::set_tooltip_text(GTK_WIDGET(b), text.c_str());
  gtk_widget_set_valign(GTK_WIDGET(b), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(b), "view-toggle");
  gtk_accessible_update_property(GTK_ACCESSIBLE(b), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
  GtkWidget* image = new_glyph_image(icon, 18);
  show_user_icon_slot(GTK_IMAGE(image), slot, icon, 18);
  gtk_button_set_child(b, image);
  // A click activates win.view with the target string, so no clicked handler is needed here. The
  // action must take a string parameter, or GTK leaves the button insensitive.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(b), "win.view");
  gtk_actionable_set_action_target_value(GTK_ACTIONABLE(b), g_variant_new_string(target));
  return b;
}

}  // namespace
}  // namespace tw

static void tw_status_bar_init(TwStatusBar* self) {
  using namespace tw;
  // Must come before any use of the parts; the matching destructor call is in finalize.
  self->parts = new (self->storage) StatusParts();
  StatusParts& p = *self->parts;
  GtkWidget* widget = GTK_WIDGET(self);
  set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  // The cast relies on the bar's layout manager being a GtkBoxLayout.
  gtk_box_layout_set_spacing(GTK_BOX_LAYOUT(gtk_widget_get_layout_manager(widget)), 18);
  gtk_widget_add_css_class(widget, "statusbar");

  // The count, the dividers and the selection sit in a box of their own, so they stand 10 pixels
  // apart instead of the bar's 18.
  GtkWidget* counts = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_add_css_class(counts, "status-counts");
  // The status role makes this a live region, whose changes a screen reader can speak. "Ready"
  // stands until show_texts brings the first count.
  p.count = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS,
                                   "label", translate("Ready").c_str(), "xalign", 0.0f, nullptr));
  gtk_box_append(GTK_BOX(counts), GTK_WIDGET(p.count));
  p.selection_divider = divider();
  gtk_box_append(GTK_BOX(counts), p.selection_divider);
  p.selection = label("");
  gtk_label_set_ellipsize(p.selection, PANGO_ELLIPSIZE_END);
  gtk_box_append(GTK_BOX(counts), GTK_WIDGET(p.selection));
  p.selection_end_divider = divider();
  gtk_box_append(GTK_BOX(counts), p.selection_end_divider);
  gtk_widget_set_parent(counts, widget);

  p.typeahead_hint = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role",
                                            GTK_ACCESSIBLE_ROLE_STATUS, "xalign", 0.0f, nullptr));
  gtk_label_set_ellipsize(p.typeahead_hint, PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(GTK_WIDGET(p.typeahead_hint), "typeahead-hint");
  gtk_widget_set_parent(GTK_WIDGET(p.typeahead_hint), widget);

  // An empty box that takes all the spare width and so pushes the children added after it to the
  // far end. The order of the set_parent calls is the order on screen.
  GtkWidget* spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(spacer, TRUE);
  gtk_widget_set_parent(spacer, widget);

  // This label and the build, update and Git parts start hidden; a hidden child takes neither
  // width nor spacing in the row.
  p.watch_state = label(translate("Not updated live").c_str());
  gtk_widget_set_visible(GTK_WIDGET(p.watch_state), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(p.watch_state), widget);

  // The two strings are joined at compile time, so TW_VERSION must be a string literal.
  p.build = label("Tidewell " TW_VERSION, "status-mode");
  gtk_label_set_ellipsize(p.build, PANGO_ELLIPSIZE_END);
  gtk_widget_set_visible(GTK_WIDGET(p.build), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(p.build), widget);

  p.check_updates = GTK_BUTTON(gtk_button_new());
  gtk_widget_set_valign(GTK_WIDGET(p.check_updates), GTK_ALIGN_CENTER);
  // The accessible name is set explicitly because the visible label starts out empty.
  const std::string check = translate("Check for updates");
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.check_updates), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 check.c_str(), -1);
  tw::set_tooltip_text(GTK_WIDGET(p.check_updates), check.c_str());
  GtkWidget* update_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  p.update_image = GTK_IMAGE(new_glyph_image("tw-arrow-download-20-symbolic", 18));
  gtk_box_append(GTK_BOX(update_box), GTK_WIDGET(p.update_image));
  p.update_label = label("");
  gtk_box_append(GTK_BOX(update_box), GTK_WIDGET(p.update_label));
  gtk_button_set_child(p.check_updates, update_box);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(p.check_updates), "win.check-updates");
  gtk_widget_set_visible(GTK_WIDGET(p.check_updates), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(p.check_updates), widget);

  p.git_branch = GTK_BUTTON(gtk_button_new());
  gtk_widget_set_visible(GTK_WIDGET(p.git_branch), FALSE);
  gtk_widget_set_valign(GTK_WIDGET(p.git_branch), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(p.git_branch), "git-branch");
  GtkWidget* branch_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_append(GTK_BOX(branch_box), new_glyph_image("Branch", 16));
  p.git_branch_label = label("");
  // Cutting in the middle keeps both ends of a long name readable, along with the ahead and behind
  // counts at the end of the label.
  gtk_label_set_ellipsize(p.git_branch_label, PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(p.git_branch_label, 32);
  gtk_box_append(GTK_BOX(branch_box), GTK_WIDGET(p.git_branch_label));
  gtk_button_set_child(p.git_branch, branch_box);
  // The bar owns the button and the button owns the handler, so a strong reference here would be a
  // cycle that keeps the bar alive for good.
  const WeakObject<TwStatusBar> weak(self);
  connect(p.git_branch, "clicked", [weak](GtkButton*) {
    Ref<TwStatusBar> bar = weak.lock();
    if (!bar) {
      g_debug("Failed to upgrade `bar`");
      return;
    }
    StatusBar::copy_branch_name(bar.get());
  }).release();
  gtk_widget_set_parent(GTK_WIDGET(p.git_branch), widget);

  p.details_view = view_button("Details view", 141, 34, "details");
  gtk_widget_set_parent(GTK_WIDGET(p.details_view), widget);
  p.icons_view = view_button("Large icons", 81, 35, "large");
  gtk_widget_set_parent(GTK_WIDGET(p.icons_view), widget);
}

// Children attached with gtk_widget_set_parent must be detached by the widget itself before it is
// finalized, so this runs before chaining up.
static void tw_status_bar_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_status_bar_parent_class)->dispose(object);
}

// The destructor is called directly because the storage is part of the instance; deleting the
// pointer would free memory that GObject owns. It runs before chaining up, while the instance is
// still whole.
static void tw_status_bar_finalize(GObject* object) {
  TW_STATUS_BAR(object)->parts->~StatusParts();
  G_OBJECT_CLASS(tw_status_bar_parent_class)->finalize(object);
}

static void tw_status_bar_class_init(TwStatusBarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_status_bar_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_status_bar_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "statusbar");
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GROUP);
}

namespace tw {

// The accessors lend out the bar's own widgets: a caller that keeps one beyond the life of the bar
// needs a reference of its own.
GtkLabel* StatusBar::counts(TwStatusBar* bar) { return bar->parts->count; }
GtkLabel* StatusBar::selection(TwStatusBar* bar) { return bar->parts->selection; }
GtkWidget* StatusBar::selection_divider(TwStatusBar* bar) { return bar->parts->selection_divider; }
GtkWidget* StatusBar::selection_end_divider(TwStatusBar* bar) { return bar->parts->selection_end_divider; }
GtkLabel* StatusBar::typeahead_hint(TwStatusBar* bar) { return bar->parts->typeahead_hint; }
GtkLabel* StatusBar::watch_state(TwStatusBar* bar) { return bar->parts->watch_state; }
GtkButton* StatusBar::update_indicator(TwStatusBar* bar) { return bar->parts->check_updates; }
GtkLabel* StatusBar::update_label(TwStatusBar* bar) { return bar->parts->update_label; }
GtkImage* StatusBar::update_image(TwStatusBar* bar) { return bar->parts->update_image; }
GtkButton* StatusBar::git_branch_button(TwStatusBar* bar) { return bar->parts->git_branch; }
GtkLabel* StatusBar::git_branch_label(TwStatusBar* bar) { return bar->parts->git_branch_label; }
// The tw:: prefix is needed: without it the name would find this member function and not the free
// one that takes a label.
void StatusBar::set_watch_state(TwStatusBar* bar, const std::optional<std::string>& interval) {
  tw::set_watch_state(bar->parts->watch_state, interval);
}

void StatusBar::set_view_buttons(TwStatusBar* bar, std::optional<ViewMode> view) {
  // The CSS class gives the look and the pressed state tells assistive technology, so both change
  // together. Going from details to icons, the first call clears one button and the second marks
  // the other.
  const auto mark = [](GtkButton* button, bool on) {
    if (on) gtk_widget_add_css_class(GTK_WIDGET(button), "active");
    else gtk_widget_remove_css_class(GTK_WIDGET(button), "active");
    gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_PRESSED,
                                on ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
  };
  mark(bar->parts->details_view, view && view->kind == ViewMode::Kind::Details);
  mark(bar->parts->icons_view, view && view->kind == ViewMode::Kind::Icons);
}

GtkButton* StatusBar::details_view_button(TwStatusBar* bar) { return bar->parts->details_view; }
GtkButton* StatusBar::icons_view_button(TwStatusBar* bar) { return bar->parts->icons_view; }
// The reference points into the bar, so its value changes with the next show_git_status; copy it
// to keep it.
const std::optional<std::string>& StatusBar::branch_name(TwStatusBar* bar) {
  return bar->parts->branch_name;
}

void StatusBar::show_texts(TwStatusBar* bar, const StatusTexts& texts) {
  StatusParts& p = *bar->parts;
  // Unchanged texts are left alone: a screen reader hears the status label only when it changes.
  if (texts.count != gtk_label_get_text(p.count)) gtk_label_set_text(p.count, texts.count.c_str());
  if (texts.selection != gtk_label_get_text(p.selection)) gtk_label_set_text(p.selection, texts.selection.c_str());
  // With "15 items", divided set and "1 item selected", both dividers show. With divided unset the
  // selection stands alone, and an empty selection hides all three whatever divided says.
  const bool selected = !texts.selection.empty();
  // The selection stands between two dividers ("15 items | 1 item selected 4 bytes |").
  gtk_widget_set_visible(p.selection_divider, texts.divided && selected);
  gtk_widget_set_visible(GTK_WIDGET(p.selection), selected);
  gtk_widget_set_visible(p.selection_end_divider, texts.divided && selected);
}

// Shows the branch name, or the first seven characters of the commit when there is no branch:
// "a1b2c3d4e5" becomes "a1b2c3d", and a shorter id is used whole. With no status, or neither of
// the two, the button is hidden.
void StatusBar::show_git_status(TwStatusBar* bar, const std::optional<GitFolderStatus>& status) {
  StatusParts& p = *bar->parts;
  std::string name;
  if (status) {
    if (status->branch)
      name = *status->branch;
    else if (status->commit)
      name = status->commit->substr(0, 7);
  }
  if (name.empty()) {
    gtk_widget_set_visible(GTK_WIDGET(p.git_branch), FALSE);
    // Forgetting the name makes copy_branch_name do nothing while the button is hidden.
    p.branch_name.reset();
    return;
  }
  // The arrows go on a copy, because the bare name is still needed for the tooltip, the accessible
  // name and the clipboard. Branch main with 2 ahead and 1 behind reads "main ↑2 ↓1"; a count of
  // zero adds nothing.
  std::string text = name;
  if (status->ahead > 0) text += " \u2191" + std::to_string(status->ahead);
  if (status->behind > 0) text += " \u2193" + std::to_string(status->behind);
  gtk_label_set_text(p.git_branch_label, text.c_str());
  std::string tip = translate_format("Git repository: {folder}", {{"folder", status->root}});
  // Without a branch, name holds the shortened commit id, so that is what this line shows.
  if (!status->branch) tip += "\n" + translate_format("Detached at commit {commit}", {{"commit", name}});
  // Adds one tooltip line. The count chooses the singular or plural text and is then filled in
  // with grouped digits, unlike the plain digits on the button.
  auto count_line = [&](const char* one, const char* many, std::uint64_t n) {
    tip += "\n" + translate_format(translate_plural(one, many, n),
                                   {{"count", group_digits(number_style(), n)}});
  };
  if (status->ahead > 0) count_line("{count} commit ahead", "{count} commits ahead", status->ahead);
  if (status->behind > 0)
    count_line("{count} commit behind", "{count} commits behind", status->behind);
  tip += "\n" + translate("Click to copy the branch name");
  tw::set_tooltip_text(GTK_WIDGET(p.git_branch), tip.c_str());
  // The spoken name leaves out the arrows; the description carries the tooltip, where the counts
  // are in words.
  const std::string accessible = translate_format("Git branch {branch}", {{"branch", name}});
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.git_branch), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 accessible.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 tip.c_str(), -1);
  p.branch_name = name;
  gtk_widget_set_visible(GTK_WIDGET(p.git_branch), TRUE);
}

// Run by a click on the Git button and callable from outside, so it checks for itself that there
// is a name to copy.
void StatusBar::copy_branch_name(TwStatusBar* bar) {
  StatusParts& p = *bar->parts;
  if (!p.branch_name) return;
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(p.git_branch)), p.branch_name->c_str());
  // Copying changes nothing on the bar, so the announcement is how a screen reader user learns
  // that it worked.
  const std::string said = translate_format("Copied {branch}", {{"branch", *p.branch_name}});
  announce_to_screen_reader(GTK_WIDGET(p.git_branch), said, GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
}

}  // namespace tw
