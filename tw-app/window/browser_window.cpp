#include "tw-app/window/browser_window.hpp"

#include <new>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/actions/action_registry.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/window/toast.hpp"

struct _TwBrowserWindow {
  GtkApplicationWindow parent_instance;
  tw::BrowserWindowParts parts;  // plain pointers, filled by the template
  tw::BrowserWindow* state;
  GObject* context;      // strong: the window keeps its context
  GtkLabel* location_label;
  alignas(tw::BrowserWindow) unsigned char storage[sizeof(tw::BrowserWindow)];
};

G_DEFINE_FINAL_TYPE(TwBrowserWindow, tw_browser_window, GTK_TYPE_APPLICATION_WINDOW)

namespace {

void pop_down_popovers(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) gtk_popover_popdown(GTK_POPOVER(child));
    pop_down_popovers(child);
  }
}

// A dialog over a browser window takes the window's menus away first.
void dismiss_browser_popups(GtkWindow* window) {
  if (TwBrowserWindow* browser = tw::BrowserWindow::from(window)) tw::BrowserWindow::of(browser).dismiss_popups();
}

// With nothing remembered to focus, the window's content takes the keyboard.
void focus_browser_content(GtkWindow* window) {
  if (TwBrowserWindow* browser = tw::BrowserWindow::from(window))
    gtk_widget_child_focus(GTK_WIDGET(tw::BrowserWindow::of(browser).parts().content), GTK_DIR_TAB_FORWARD);
}

}  // namespace

static gboolean tw_browser_window_close_request(GtkWindow* window) {
  if (TW_BROWSER_WINDOW(window)->state->refuse_close) return TRUE;
  return GTK_WINDOW_CLASS(tw_browser_window_parent_class)->close_request(window);
}

static void tw_browser_window_init(TwBrowserWindow* self) {
  self->state = new (self->storage) tw::BrowserWindow(self);
  gtk_widget_init_template(GTK_WIDGET(self));
  self->location_label = GTK_LABEL(gtk_label_new(""));
  gtk_widget_add_css_class(GTK_WIDGET(self->location_label), "location");
  gtk_widget_set_vexpand(GTK_WIDGET(self->location_label), TRUE);
  // Above the toast, which stays last in the content.
  gtk_box_insert_child_after(self->parts.content, GTK_WIDGET(self->location_label), nullptr);
  tw::DialogLayer::install(GTK_WINDOW(self));
  gtk_widget_add_controller(GTK_WIDGET(self), tw::f4_shortcut_controller());
}

static void tw_browser_window_dispose(GObject* object) {
  auto* self = TW_BROWSER_WINDOW(object);
  // The window's child is its own: let GtkWindow drop it before the template forgets it.
  gtk_window_set_child(GTK_WINDOW(object), nullptr);
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_BROWSER_WINDOW);
  g_clear_object(&self->context);
  G_OBJECT_CLASS(tw_browser_window_parent_class)->dispose(object);
}

static void tw_browser_window_finalize(GObject* object) {
  TW_BROWSER_WINDOW(object)->state->~BrowserWindow();
  G_OBJECT_CLASS(tw_browser_window_parent_class)->finalize(object);
}

static void tw_browser_window_class_init(TwBrowserWindowClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  object_class->dispose = tw_browser_window_dispose;
  object_class->finalize = tw_browser_window_finalize;
  GTK_WINDOW_CLASS(klass)->close_request = tw_browser_window_close_request;
  g_type_ensure(TW_TYPE_TOAST);
  // Process-wide hooks of the dialogs, which know nothing of browser windows.
  tw::DialogLayer::set_focus_fallback(focus_browser_content);
  tw::set_dismiss_popups(dismiss_browser_popups);
  gtk_widget_class_set_template_from_resource(widget_class,
                                              "/io/orvalend/Development/ui/browser-window.ui");
  constexpr auto base = offsetof(TwBrowserWindow, parts);
  gtk_widget_class_bind_template_child_full(widget_class, "content", FALSE,
                                            base + offsetof(tw::BrowserWindowParts, content));
  gtk_widget_class_bind_template_child_full(widget_class, "toast", FALSE,
                                            base + offsetof(tw::BrowserWindowParts, toast));
}

namespace tw {

TwBrowserWindow* BrowserWindow::create(GtkApplication* application) {
  return create(application, nullptr);
}

TwBrowserWindow* BrowserWindow::create(GtkApplication* application, TwAppContext* context) {
  auto* window = TW_BROWSER_WINDOW(
      g_object_new(TW_TYPE_BROWSER_WINDOW, "application", application, nullptr));
  if (context != nullptr) window->context = G_OBJECT(g_object_ref(context));
  if (context != nullptr) install_browser_title_bar(GTK_WINDOW(window), window->parts.content);
  BrowserWindow& self = of(window);
  self.install_actions();
  register_window_actions(self, Registrar::Window, self.preferences_snapshot(), self.theme_choice());
  return window;
}

BrowserWindow& BrowserWindow::of(TwBrowserWindow* window) { return *window->state; }

TwBrowserWindow* BrowserWindow::from(GtkWindow* window) {
  return TW_IS_BROWSER_WINDOW(window) ? TW_BROWSER_WINDOW(window) : nullptr;
}

Preferences BrowserWindow::preferences_snapshot() const {
  if (TwAppContext* context = this->context()) return AppContext::of(context).preferences_copy();
  return Preferences{};
}

const char* BrowserWindow::theme_choice() const {
  if (TwAppContext* context = this->context()) return Skin::of(AppContext::of(context).skin()).theme_choice();
  return "system";
}

void BrowserWindow::install_actions() {
  register_window_actions(*this, Registrar::Installer, preferences_snapshot(), theme_choice());
  set_action_enabled(WindowAction::ReopenClosedTab, closed_tabs_ != 0);
}

GSimpleAction* BrowserWindow::simple_action(WindowAction action) const {
  GAction* found = g_action_map_lookup_action(G_ACTION_MAP(window_), window_action_name(action));
  if (found == nullptr || !G_IS_SIMPLE_ACTION(found))
    g_error("install_actions registers every window action as a simple action");
  return G_SIMPLE_ACTION(found);
}

void BrowserWindow::set_action_state(WindowAction action, GVariant* state) {
  g_simple_action_set_state(simple_action(action), state);
}

void BrowserWindow::set_action_enabled(WindowAction action, bool enabled) {
  g_simple_action_set_enabled(simple_action(action), enabled);
}

void BrowserWindow::open_address(const std::string& address, bool) {
  if (auto failure = navigate_to(address)) Toast::of(window_->parts.toast).show_message(*failure);
}

const BrowserWindowParts& BrowserWindow::parts() const { return window_->parts; }

TwAppContext* BrowserWindow::context() const {
  return reinterpret_cast<TwAppContext*>(window_->context);
}

void BrowserWindow::show_toast(const std::string& text) {
  last_toast_ = text;
  toasts_.push_back(text);
  Toast::of(window_->parts.toast).show_message(text);
}

void BrowserWindow::dismiss_popups() { pop_down_popovers(GTK_WIDGET(window_)); }

std::optional<std::string> BrowserWindow::navigate_to(const std::string& address) {
  if (address.empty()) return std::string("Type an address.");
  location_ = address;
  loaded_ = true;
  if (tabs_.empty()) tabs_.push_back(address);
  else tabs_.back() = address;
  gtk_label_set_text(window_->location_label, address.c_str());
  return std::nullopt;
}

void BrowserWindow::open_locations(const std::vector<std::string>& locations) {
  for (const auto& location : locations) {
    tabs_.push_back(location);
    location_ = location;
    gtk_label_set_text(window_->location_label, location.c_str());
  }
  loaded_ = loaded_ || !locations.empty();
}

void BrowserWindow::open_split(const std::vector<std::string>& locations, bool) {
  split_ = locations;
  if (split_.size() == 1) split_.push_back(split_.front());
  if (!split_.empty()) navigate_to(split_.front());
}

void BrowserWindow::show_settings() {
  settings_shown_ = true;
  location_ = "tw:settings";
  loaded_ = true;
}

void BrowserWindow::popup_window_menu() { ++window_menu_popups_; }

void BrowserWindow::present_restored() {
  // No saved window size is kept yet: every window starts at the default size.
  gtk_window_set_default_size(GTK_WINDOW(window_), 1320, 810);
  presented_restored_ = true;
  gtk_window_present(GTK_WINDOW(window_));
}

void BrowserWindow::enter_picker_mode(std::string title, std::string folder, std::string name) {
  picker_ = true;
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  navigate_to("file://" + folder);
  gtk_label_set_text(window_->location_label, (folder + "/" + name).c_str());
}

}  // namespace tw
