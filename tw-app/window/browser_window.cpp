/*
 * Implements the main window as a GTK widget class around a C++ state object that lives in the
 * widget's own memory. Class setup binds the template's children by offset; instance setup creates
 * the state, fills and checks those children, and the create functions then attach the context and
 * build the rest. Navigation, splitting and launch addresses go through the active tab, so code
 * that works on the other pane activates it first and switches back afterwards. Closing can be
 * refused; otherwise teardown detaches the panes, drops the parts and finally destroys the state.
 */
#include "tw-app/window/browser_window.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/window/browser_window_calls.hpp"
#include "tw-app/properties/size_scan_strip.hpp"
#include "tw-app/properties/snapshot_banner.hpp"
#include "tw-app/resize_edges/resize_edges.hpp"
#include "tw-core/base/main_thread.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/caption_buttons.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_row/pane_row_layout.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/star_prompt/star_prompt.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/window/window_size/window_size.hpp"
#include "tw-app/window/update_notice/update_notice.hpp"
#include "tw-app/window/picker/picker.hpp"
#include "tw-app/window/picker/picker_footer.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-core/i18n/catalogue.hpp"

// The state is constructed in place inside storage during instance init and destroyed by hand in
// finalize. It therefore stays valid through dispose, when parts may already be null, and it must
// not be deleted.
struct _TwBrowserWindow {
  GtkApplicationWindow parent_instance;
  tw::BrowserWindowParts parts;  // plain pointers, filled by the template
  tw::BrowserWindow* state;
  GObject* context;  // strong: the window keeps its context
  alignas(tw::BrowserWindow) unsigned char storage[sizeof(tw::BrowserWindow)];
};

G_DEFINE_FINAL_TYPE(TwBrowserWindow, tw_browser_window, GTK_TYPE_APPLICATION_WINDOW)

namespace {

// The type is held as a function, not a value, because GTypes are registered at run time while
// this table is constant.
struct TemplateChild {
  const char* id;
  std::size_t offset;
  GType (*type)();
};

// The macro makes the template id equal to the member's name. The first row is written out because
// its id, content_box, differs from its member, content.
#define TW_CHILD(field, type_fn) {#field, offsetof(tw::BrowserWindowParts, field), type_fn}
const TemplateChild kTemplateChildren[] = {
    {"content_box", offsetof(tw::BrowserWindowParts, content), gtk_box_get_type},
    TW_CHILD(navigation_row, gtk_box_get_type),
    TW_CHILD(navigation_buttons, gtk_box_get_type),
    TW_CHILD(address_search, gtk_paned_get_type),
    TW_CHILD(address_bar, tw_address_bar_get_type),
    TW_CHILD(search_box, tw_search_box_get_type),
    TW_CHILD(command_bar, tw_command_bar_get_type),
    TW_CHILD(surface_overlay, gtk_overlay_get_type),
    TW_CHILD(surfaces, gtk_stack_get_type),
    TW_CHILD(workspace, gtk_paned_get_type),
    TW_CHILD(sidebar, tw_sidebar_get_type),
    TW_CHILD(pane_row, gtk_box_get_type),
    TW_CHILD(sidebar_resizer, tw_resizer_control_get_type),
    TW_CHILD(pane_area, gtk_box_get_type),
    TW_CHILD(search_strip, tw_search_info_strip_get_type),
    TW_CHILD(pane_split, gtk_paned_get_type),
    TW_CHILD(start_pane_column, gtk_box_get_type),
    TW_CHILD(start_pane_caption, gtk_label_get_type),
    TW_CHILD(start_pane_stack, gtk_stack_get_type),
    TW_CHILD(folder_pane, tw_folder_pane_get_type),
    TW_CHILD(end_pane_column, gtk_box_get_type),
    TW_CHILD(end_pane_caption, gtk_label_get_type),
    TW_CHILD(end_pane_stack, gtk_stack_get_type),
    TW_CHILD(details_pane, tw_details_pane_get_type),
    TW_CHILD(toast, tw_toast_get_type),
    TW_CHILD(update_notice, tw_update_notice_get_type),
    TW_CHILD(star_prompt, tw_star_prompt_get_type),
    TW_CHILD(status_bar, tw_status_bar_get_type),
    TW_CHILD(picker_bar, gtk_box_get_type),
};
#undef TW_CHILD

// In GTK 4 a popover is a child of the widget it belongs to, so the whole tree is walked,
// including what lies inside popovers, to reach nested menus.
void pop_down_popovers(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) gtk_popover_popdown(GTK_POPOVER(child));
    pop_down_popovers(child);
  }
}

// A dialog over a browser window takes the window's menus away first.
void dismiss_browser_popups(GtkWindow* window) {
  // The hook is process-wide and may be given a window of another class, for which from() gives
  // null and nothing happens.
  if (TwBrowserWindow* browser = tw::BrowserWindow::from(window)) tw::BrowserWindow::of(browser).dismiss_popups();
}

// After an in-window dialog: a picker's name to correct, else the widget that had the focus,
// else the active pane's items.
void restore_focus_after_dialog(GtkWindow* window, GtkWidget* remembered) {
  TwBrowserWindow* browser = tw::BrowserWindow::from(window);
  if (browser != nullptr && tw::focus_picker_name_after_dialog(tw::BrowserWindow::of(browser))) return;
  // Having been remembered is not enough: the widget may since have been hidden or disabled, and
  // grabbing the focus can still fail. Each of these cases falls through to the active pane's
  // items.
  if (remembered != nullptr && gtk_widget_is_drawable(remembered) && gtk_widget_is_sensitive(remembered) &&
      gtk_widget_grab_focus(remembered))
    return;
  if (browser == nullptr) return;
  if (TwFolderPane* pane = tw::active_pane(tw::BrowserWindow::of(browser))) tw::FolderPane::of(pane).focus_items();
}

}  // namespace

// On Wayland GTK leaves a closed window's actions exported on the bus (its Wayland side does not
// take the export back), and a call there crashes in GTK on the torn-down window. So the export
// GTK recorded on the window is taken back here; where GTK did so itself, this does nothing.
static void tw_browser_window_left_application(GtkApplication* app, GtkWindow* removed, gpointer window) {
  // The signal comes from the application for any window it loses, so each browser window hears of
  // the others too and must pass over them.
  if (removed != window) return;
  // Looking the quark up without creating it gives 0 when GTK never recorded an export in this
  // process, and then there is nothing to take back.
  const GQuark export_id = g_quark_try_string("GtkApplicationImplDBus export id");
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app));
  if (export_id == 0 || bus == nullptr) return;
  // The export id is an integer stored in the data pointer, with 0 for none. Clearing it after the
  // unexport keeps the same id from being taken back twice.
  if (const guint id = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(window), export_id)); id != 0) {
    g_dbus_connection_unexport_action_group(bus, id);
    g_object_set_qdata(G_OBJECT(window), export_id, nullptr);
  }
}

// The application is set after construction; GTK sets it without telling when the window goes.
static void tw_browser_window_application_set(GObject* window, GParamSpec*, gpointer) {
  // The property also notifies when the application is unset, which gives null here. The mark on
  // the window keeps a repeated notification for the same application from connecting the handler
  // again.
  GtkApplication* app = gtk_window_get_application(GTK_WINDOW(window));
  if (app == nullptr || g_object_get_data(window, "tw-watches-application") == app) return;
  g_object_set_data(window, "tw-watches-application", app);
  // Connecting through the object ties the handler to the window's life, so an application that
  // outlives the window does not call it with a dead pointer.
  g_signal_connect_object(app, "window-removed", G_CALLBACK(tw_browser_window_left_application), window,
                          G_CONNECT_DEFAULT);
}

static gboolean tw_browser_window_close_request(GtkWindow* window) {
  auto* self = TW_BROWSER_WINDOW(window);
  // Returning TRUE keeps the window open. The pending picker answer is dropped in that case, so it
  // is not sent by a later close that was not meant to confirm it.
  if (tw::close_stopped(*self->state)) {
    tw::drop_picker_answer(*self->state);
    return TRUE;
  }
  // The order matters: the closing steps and the picker's answer still need a living window, and
  // the parent handler comes last because the close goes ahead from there.
  tw::run_closing_steps(*self->state);
  tw::send_picker_answer(*self->state);
  return GTK_WINDOW_CLASS(tw_browser_window_parent_class)->close_request(window);
}

static void tw_browser_window_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  GTK_WIDGET_CLASS(tw_browser_window_parent_class)->size_allocate(widget, width, height, baseline);
  tw::ResizeEdges::size_allocate(GTK_WINDOW(widget), width, height);
  // This runs at each allocation, so the layout that depends on the width follows every resize,
  // including one that the user did not make.
  TW_BROWSER_WINDOW(widget)->state->apply_width_breakpoints(width);
}

static void tw_browser_window_init(TwBrowserWindow* self) {
  // The state comes first because the class handlers and parts() reach the window through it.
  self->state = new (self->storage) tw::BrowserWindow(self);
  gtk_widget_init_template(GTK_WIDGET(self));
  // The table's offsets count from the start of parts, so each pointer is found by byte arithmetic
  // from there.
  auto* parts = reinterpret_cast<unsigned char*>(&self->parts);
  for (const TemplateChild& child : kTemplateChildren) {
    // g_error ends the program, so a template that no longer matches the table fails at the first
    // window, with the child's name, and not later through a wrong cast.
    auto* object = *reinterpret_cast<GObject**>(parts + child.offset);
    if (object == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(object, child.type()))
      g_error("template child %s is a %s, not a %s", child.id,
              object == nullptr ? "missing widget" : G_OBJECT_TYPE_NAME(object), g_type_name(child.type()));
  }
  // The template holds the content in the overlay the dialog layer goes on.
  tw::DialogLayer::install(GTK_WINDOW(self), GTK_OVERLAY(gtk_widget_get_parent(GTK_WIDGET(self->parts.content))));
  gtk_widget_add_controller(GTK_WIDGET(self), tw::f4_shortcut_controller());
  tw::install_pane_row_layout(GTK_WIDGET(self->parts.pane_row));
  g_signal_connect(self, "notify::application", G_CALLBACK(tw_browser_window_application_set), nullptr);
}

// This runs inside g_object_new, before create() has stored the context, so context() is still
// null during construct_window. Work that needs the context belongs in build_window.
static void tw_browser_window_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_browser_window_parent_class)->constructed(object);
  tw::construct_window(tw::BrowserWindow::of(TW_BROWSER_WINDOW(object)));
}

// GObject may run dispose more than once, so each step has to bear a second pass. By then the
// stacks are null, panes() gives an empty list and the context is cleared.
static void tw_browser_window_dispose(GObject* object) {
  tw::expect_main_thread("A browser window's teardown");
  auto* self = TW_BROWSER_WINDOW(object);
  // The panes' listings talk to this window: they stop before it goes.
  for (TwFolderPane* pane : self->state->panes())
    if (pane != nullptr) tw::FolderPane::of(pane).detach();
  tw::dispose_parts(*self->state);
  // The window's child is its own: let GtkWindow drop it before the template forgets it.
  gtk_window_set_child(GTK_WINDOW(object), nullptr);
  // This also sets the bound pointers in parts to null, so everything that reads the parts has to
  // be done before it.
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_BROWSER_WINDOW);
  g_clear_object(&self->context);
  G_OBJECT_CLASS(tw_browser_window_parent_class)->dispose(object);
}

static void tw_browser_window_finalize(GObject* object) {
  tw::expect_main_thread("A browser window's teardown");
  // The state was made with placement new, so its destructor is called directly. It must run
  // before the parent's finalize, after which the memory that holds it is released.
  TW_BROWSER_WINDOW(object)->state->~BrowserWindow();
  G_OBJECT_CLASS(tw_browser_window_parent_class)->finalize(object);
}

// Runs once per process, before the first window exists. The child types have to be registered by
// the time a template is instantiated, since the builder looks them up by name.
static void tw_browser_window_class_init(TwBrowserWindowClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  object_class->constructed = tw_browser_window_constructed;
  object_class->dispose = tw_browser_window_dispose;
  object_class->finalize = tw_browser_window_finalize;
  widget_class->size_allocate = tw_browser_window_size_allocate;
  GTK_WINDOW_CLASS(klass)->close_request = tw_browser_window_close_request;
  // A browser window may be built without the application (tests, the picker): the modules
  // below still reach it.
  tw::install_browser_window_calls();
  // The template makes these by name.
  for (GType type : {tw_caption_buttons_get_type(), tw_tab_strip_get_type(), tw_address_bar_get_type(),
                     tw_search_box_get_type(), tw_command_bar_get_type(), tw_sidebar_get_type(),
                     tw_resizer_control_get_type(), tw_search_info_strip_get_type(), tw_folder_pane_get_type(),
                     tw_details_pane_get_type(), tw_settings_page_get_type(), tw_toast_get_type(),
                     tw_update_notice_get_type(), tw_star_prompt_get_type(), tw_status_bar_get_type()})
    g_type_ensure(type);
  // Process-wide hooks of the dialogs, which know nothing of browser windows.
  tw::DialogLayer::set_focus_fallback(restore_focus_after_dialog);
  tw::set_dismiss_popups(dismiss_browser_popups);
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/browser-window.ui");
  // GTK counts a child's offset from the start of the instance and the table counts from parts, so
  // the place of parts is added to each one.
  constexpr auto base = offsetof(TwBrowserWindow, parts);
  for (const TemplateChild& child : kTemplateChildren)
    gtk_widget_class_bind_template_child_full(widget_class, child.id, FALSE, base + child.offset);
}

namespace tw {

// The panel is made when it is first asked for. Sinking the floating reference makes this object
// an owner, so the panel lives on whether or not it sits in a container. After release() the
// result is null and no new panel is made.
WindowTransferPanel::operator TwTransferPanel*() const {
  if (panel_ == nullptr && window_ != nullptr)
    panel_ = TW_TRANSFER_PANEL(g_object_ref_sink(TransferPanel::create(window_)));
  return panel_;
}

void WindowTransferPanel::release() {
  // The window is cleared first, so a request that arrives while the panel is being destroyed
  // cannot create another. The pointer is likewise emptied before the unref.
  window_ = nullptr;
  if (panel_ != nullptr) g_object_unref(std::exchange(panel_, nullptr));
}

TwBrowserWindow* BrowserWindow::create(GtkApplication* application) { return create(application, nullptr); }

TwBrowserWindow* BrowserWindow::create(GtkApplication* application, TwAppContext* context) {
  auto* window = TW_BROWSER_WINDOW(g_object_new(TW_TYPE_BROWSER_WINDOW, "application", application, nullptr));
  // The window takes its own reference, given back in dispose. It has to be stored before
  // build_window, which is the first step that can see it.
  if (context != nullptr) window->context = G_OBJECT(g_object_ref(context));
  build_window(of(window));
  return window;
}

BrowserWindow& BrowserWindow::of(TwBrowserWindow* window) { return *window->state; }

TwBrowserWindow* BrowserWindow::from(GtkWindow* window) {
  // The type check also fails for a null pointer, so null in gives null out.
  return TW_IS_BROWSER_WINDOW(window) ? TW_BROWSER_WINDOW(window) : nullptr;
}

const BrowserWindowParts& BrowserWindow::parts() const { return window_->parts; }
BrowserWindowParts& BrowserWindowAccess::parts(BrowserWindow& window) { return window.window_->parts; }
BuiltParts& BrowserWindowAccess::built(BrowserWindow& window) { return window.built_; }
guint& BrowserWindowAccess::session_timer(BrowserWindow& window) { return window.session_timer_; }

// Lists the start side's panes before the end side's, those of hidden stack pages included, and
// skips stack children that are not folder panes.
std::vector<TwFolderPane*> BrowserWindow::panes() const {
  std::vector<TwFolderPane*> out;
  // A window held past its teardown has no stacks left; late focus handlers still ask.
  for (GtkStack* stack : {parts().start_pane_stack, parts().end_pane_stack})
    for (GtkWidget* child = stack == nullptr ? nullptr : gtk_widget_get_first_child(GTK_WIDGET(stack)); child != nullptr;
         child = gtk_widget_get_next_sibling(child))
      if (TW_IS_FOLDER_PANE(child)) out.push_back(TW_FOLDER_PANE(child));
  return out;
}

// Null for a window created without a context, and again after dispose.
TwAppContext* BrowserWindow::context() const { return reinterpret_cast<TwAppContext*>(window_->context); }

void BrowserWindow::show_alert(const std::string& message, const std::string& detail) {
  // The message is passed as an argument, not as the format, so a text such as "100% full" appears
  // as written.
  GtkAlertDialog* alert = gtk_alert_dialog_new("%s", message.c_str());
  gtk_alert_dialog_set_detail(alert, detail.c_str());
  const char* buttons[] = {"OK", nullptr};
  gtk_alert_dialog_set_buttons(alert, buttons);
  // The single button, index 0, is both default and cancel, so Enter and Escape both close the
  // alert.
  gtk_alert_dialog_set_default_button(alert, 0);
  gtk_alert_dialog_set_cancel_button(alert, 0);
  gtk_alert_dialog_show(alert, GTK_WINDOW(widget()));
  g_object_unref(alert);
}

void BrowserWindow::show_toast(const std::string& text) {
  last_toast_ = text;
  toasts_.push_back(text);
  Toast::of(window_->parts.toast).show_message(text);
}

void BrowserWindow::dismiss_popups() {
  // Keys typed next belong to the dialog; a prefix would go on once it closes.
  cancel_type_to_select(*this);
  pop_down_popovers(GTK_WIDGET(window_));
}

// Gives the text of a failure for the caller to show, or nothing on success. It acts on the active
// tab, so a caller that means another pane must activate that one first.
std::optional<std::string> BrowserWindow::navigate_to(const std::string& address,
                                                      const std::function<void(TabState&)>& before_load) {
  auto failure = record_navigation(*this, address, before_load);
  // A new location closes the command bar's open menu.
  if (!failure) CommandBar::set_context_key(window_->parts.command_bar, std::nullopt, current_location());
  return failure;
}

// Reads the address from the active tab's history; the text is empty when no tab is active.
std::string BrowserWindow::current_location() const {
  const TabState* tab = tabs_.active_tab();
  return tab != nullptr ? tab->history.current().address : std::string();
}

void BrowserWindow::note_location_shown(const std::string&) {
  // Set before the refreshes below, so that they already find the window loaded.
  loaded_ = true;
  refresh_tab_strip(*this);  // the tab's ring follows its listing
  apply_view_options(*this);
  refresh_command_state();
  schedule_action_state_update();
  sync_cache_folder_action(*this);
  QuickPreview::on_location_changed(*this);
  // The accept button follows where a picker now is.
  if (picker_) update_picker_accept(*this);
}

void BrowserWindow::tabs_changed() { refresh_tab_strip(*this); }

std::vector<std::string> BrowserWindow::tab_locations() const {
  std::vector<std::string> out;
  for (const auto& tab : tabs_.tabs()) out.push_back(tab->history.current().address);
  return out;
}

void BrowserWindow::open_locations(const std::vector<std::string>& locations) {
  // A location that fails is reported in a toast and the remaining ones are still opened.
  for (const auto& location : locations)
    if (auto failure = open_in_new_tab(*this, location, false, true)) show_toast(*failure);
}

namespace {

// The active tab's second pane shows the address: a split tab's other side goes there, an
// unsplit tab is split at it.
std::optional<std::string> show_in_second_pane(BrowserWindow& window, const std::string& address) {
  TabState* tab = window.tabs().active_tab();
  // No active tab gives the same empty result as success, so there is nothing for the caller to
  // report.
  if (tab == nullptr) return std::nullopt;
  if (!tab->other_side) return split_active_tab(window, address);
  // The side is saved now because activating the other one changes it. navigate_to works on the
  // active side, so the second pane is active only for that call, and the first is made active
  // again even when the navigation failed.
  const PaneSide side = tab->side;
  const PaneSide second = side == PaneSide::Start ? PaneSide::End : PaneSide::Start;
  if (!activate_split_side(window, second)) return std::nullopt;
  auto failure = window.navigate_to(address);
  (void)activate_split_side(window, side);
  return failure;
}

}  // namespace

// With split pairs, the addresses a, b, c give two tabs: a beside b, then c beside itself, because
// an odd last address fills both panes. Without pairs each address gets a tab of its own.
void BrowserWindow::open_launch_addresses(const std::vector<std::string>& addresses, bool first_shown) {
  const Preferences prefs = preferences_snapshot();
  const bool pairs = prefs.begin_in_split_view && prefs.offer_split_view;
  const std::size_t step = pairs ? 2 : 1;
  for (std::size_t i = 0; i < addresses.size(); i += step) {
    // When the window already shows the first address, only its tab is skipped; its second pane is
    // still filled below.
    if (i > 0 || !first_shown)
      if (auto failure = open_in_new_tab(*this, addresses[i], false, true)) show_toast(*failure);
    if (!pairs) continue;
    const std::string& second = i + 1 < addresses.size() ? addresses[i + 1] : addresses[i];
    if (auto failure = show_in_second_pane(*this, second)) show_toast(*failure);
  }
}

void BrowserWindow::open_split(const std::vector<std::string>& locations, bool window_is_new) {
  if (locations.empty() || !preferences_snapshot().offer_split_view) return;
  // A new window was opened at the first location already, its failure shown there.
  if (!window_is_new)
    if (auto failure = navigate_to(locations.front())) show_toast(*failure);
  const TabState* tab = tabs_.active_tab();
  if (tab == nullptr) return;
  // Remembered before the split, which makes the new side active.
  const tw::PaneSide first_side = tab->side;
  // A single location is shown on both sides; locations after the second are not used.
  const std::string& second = locations.size() > 1 ? locations[1] : locations.front();
  if (auto failure = show_in_second_pane(*this, second)) show_toast(*failure);
  // Splitting hands the keyboard to the new side; the first location keeps the active pane.
  (void)activate_split_side(*this, first_side);
}

// The minimum is only ever lowered: 800 with a width of 600 becomes 600, but with 1000 it stays
// 800. An unset minimum is -1 and stays -1.
void BrowserWindow::fit_minimum_size(int width, int height) {
  int min_width = 0, min_height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(window_), &min_width, &min_height);
  gtk_widget_set_size_request(GTK_WIDGET(window_), std::min(min_width, width), std::min(min_height, height));
}

void BrowserWindow::present_restored() {
  // The saved size, kept within the bounds the settings allow.
  const Preferences prefs = preferences_snapshot();
  // Pickers and ordinary windows keep separate saved sizes, so enter_picker_mode has to run before
  // this for a picker to get its own.
  const auto& saved = picker_ ? prefs.dialog_size : prefs.window_size;
  const WindowSize size = saved ? recorded_window_size(int(saved->width), int(saved->height), saved->maximized, picker_)
                                : default_window_size(picker_);
  fit_default_size_to_monitor(*this, int(size.width), int(size.height));
  int width = 0, height = 0;
  // The size is read back because fitting it to the monitor may have changed it. The noted size is
  // the unmaximized one, with the maximized state beside it.
  gtk_window_get_default_size(GTK_WINDOW(window_), &width, &height);
  note_presented_size(*this, recorded_window_size(width, height, size.maximized, picker_));
  // Asked for before presenting, so the window need not appear at its smaller size first.
  if (size.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  presented_restored_ = true;
  gtk_window_present(GTK_WINDOW(window_));
  startup_mark("presented");
}

void BrowserWindow::enter_picker_mode(std::string title) {
  picker_ = true;
  // The title is kept even when it is empty, but an empty one leaves the window's own title alone.
  picker_title_ = title;
  install_picker_keys(*this);
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

void BrowserWindow::enter_picker_mode(std::string title, std::string folder, std::string name) {
  // Picker mode is switched on before the navigation, because note_location_shown updates the
  // accept button only when picker_ is set.
  enter_picker_mode(std::move(title));
  (void)name;
  // The folder is the calling program's: a file named in its place is chosen, never opened.
  navigate_to(home_start_location(folder), [](TabState& tab) { tab.named_outside = true; });
}

}  // namespace tw
