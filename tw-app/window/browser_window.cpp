#include "tw-app/window/browser_window.hpp"

#include <new>

#include "tw-app/window/title_bar.hpp"

struct _TwBrowserWindow {
  GtkApplicationWindow parent_instance;
  tw::BrowserWindowParts parts;  // plain pointers, filled by the template
  tw::BrowserWindow* state;
  GObject* context;      // strong: the window keeps its context
  GtkRevealer* toast;    // built in code until the toast widget exists
  GtkLabel* toast_label;
  GtkLabel* location_label;
  alignas(tw::BrowserWindow) unsigned char storage[sizeof(tw::BrowserWindow)];
};

G_DEFINE_FINAL_TYPE(TwBrowserWindow, tw_browser_window, GTK_TYPE_APPLICATION_WINDOW)

namespace tw {
struct BrowserWindowAccess {
  static void stop_toast_timer(BrowserWindow& window) {
    if (window.toast_timer_ != 0) g_source_remove(window.toast_timer_);
    window.toast_timer_ = 0;
  }
};
}  // namespace tw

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
  gtk_box_append(self->parts.content, GTK_WIDGET(self->location_label));
  self->toast = GTK_REVEALER(gtk_revealer_new());
  gtk_widget_add_css_class(GTK_WIDGET(self->toast), "toast");
  self->toast_label = GTK_LABEL(gtk_label_new(""));
  gtk_revealer_set_child(self->toast, GTK_WIDGET(self->toast_label));
  gtk_box_append(self->parts.content, GTK_WIDGET(self->toast));
}

static void tw_browser_window_dispose(GObject* object) {
  auto* self = TW_BROWSER_WINDOW(object);
  tw::BrowserWindowAccess::stop_toast_timer(*self->state);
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
  gtk_widget_class_set_template_from_resource(widget_class,
                                              "/io/orvalend/Development/ui/browser-window.ui");
  constexpr auto base = offsetof(TwBrowserWindow, parts);
  gtk_widget_class_bind_template_child_full(widget_class, "content", FALSE,
                                            base + offsetof(tw::BrowserWindowParts, content));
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
  return window;
}

BrowserWindow& BrowserWindow::of(TwBrowserWindow* window) { return *window->state; }

TwBrowserWindow* BrowserWindow::from(GtkWindow* window) {
  return TW_IS_BROWSER_WINDOW(window) ? TW_BROWSER_WINDOW(window) : nullptr;
}

const BrowserWindowParts& BrowserWindow::parts() const { return window_->parts; }

TwAppContext* BrowserWindow::context() const {
  return reinterpret_cast<TwAppContext*>(window_->context);
}

void BrowserWindow::show_toast(const std::string& text) {
  last_toast_ = text;
  toasts_.push_back(text);
  gtk_label_set_text(window_->toast_label, text.c_str());
  gtk_revealer_set_reveal_child(window_->toast, TRUE);
  if (toast_timer_ != 0) g_source_remove(toast_timer_);
  toast_timer_ = g_timeout_add_seconds(
      6,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<TwBrowserWindow*>(data);
        self->state->toast_timer_ = 0;
        gtk_revealer_set_reveal_child(self->toast, FALSE);
        return G_SOURCE_REMOVE;
      },
      window_);
}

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
