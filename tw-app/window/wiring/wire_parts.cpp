#include "tw-app/window/wiring/wire_parts.hpp"

#include <cmath>
#include <limits>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

constexpr const char* kWiringKey = "tw-window-wiring";
constexpr int kPortalTimeoutMs = 25000;

struct Wiring {
  GObject* skin = nullptr;  // strong while connected
  gulong appearance_handler = 0;
  gulong text_size_handler = 0;
  GCancellable* probe = nullptr;
  std::optional<PortalFacts> portal;
};

Wiring* wiring_of(BrowserWindow& window) {
  return static_cast<Wiring*>(g_object_get_data(G_OBJECT(window.widget()), kWiringKey));
}

// A weak hold on the window for closures on parts and shared objects.
struct WeakWindow {
  GWeakRef ref;
  explicit WeakWindow(TwBrowserWindow* window) { g_weak_ref_init(&ref, window); }
  ~WeakWindow() { g_weak_ref_clear(&ref); }
  Ref<TwBrowserWindow> get() { return Ref<TwBrowserWindow>::adopt(static_cast<TwBrowserWindow*>(g_weak_ref_get(&ref))); }
};

void free_weak(gpointer data, GClosure*) { delete static_cast<WeakWindow*>(data); }

template <typename Callback>
gulong connect_weak(gpointer instance, const char* signal, TwBrowserWindow* window, Callback callback) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WeakWindow(window), free_weak,
                               GConnectFlags{});
}

void update_appearance_button(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  CommandBar::set_appearance_look(window.parts().command_bar, Skin::of(AppContext::of(context).skin()).dark());
}

// The portal's "version" of one interface, or none.
std::optional<guint32> portal_version(GDBusConnection* bus, const char* interface, GCancellable* cancellable) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kPortalTimeoutMs, cancellable, nullptr);
  if (reply == nullptr) return std::nullopt;
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  std::optional<guint32> version;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  g_variant_unref(reply);
  return version;
}

// Runs on a worker: two blocking calls, then the result comes back through the task.
void probe_portal(GTask* task, gpointer, gpointer, GCancellable* cancellable) {
  auto* facts = new PortalFacts;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr)) {
    const auto email = portal_version(bus, "org.freedesktop.portal.Email", cancellable);
    facts->email_above_1 = email && *email > 1;
    if (portal_version(bus, "org.freedesktop.portal.Wallpaper", cancellable)) facts->wallpaper = facts->bus_name;
    g_object_unref(bus);
  }
  g_task_return_pointer(task, facts, +[](gpointer data) { delete static_cast<PortalFacts*>(data); });
}

void on_probe_done(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WeakWindow> weak(static_cast<WeakWindow*>(data));
  std::unique_ptr<PortalFacts> facts(static_cast<PortalFacts*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  Ref<TwBrowserWindow> window = weak->get();
  if (!window || !facts) return;
  if (Wiring* wiring = wiring_of(BrowserWindow::of(window.get()))) wiring->portal = std::move(*facts);
}

void start_portal_probe(BrowserWindow& window, Wiring& wiring) {
  wiring.probe = g_cancellable_new();
  GTask* task = g_task_new(nullptr, wiring.probe, on_probe_done, new WeakWindow(window.widget()));
  g_task_run_in_thread(task, probe_portal);
  g_object_unref(task);
}

}  // namespace

int zoom_steps(double& accumulator, double dy, bool surface_pixels) {
  const double delta = surface_pixels ? dy / 50.0 : dy;
  const double total = accumulator - delta;
  const double whole = std::trunc(total);
  accumulator = total - whole;
  return static_cast<int>(std::clamp(whole, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

void wire_parts(BrowserWindow& window) {
  TwBrowserWindow* widget = window.widget();
  const BrowserWindowParts& parts = window.parts();
  auto* wiring = new Wiring;
  g_object_set_data_full(G_OBJECT(widget), kWiringKey, wiring, +[](gpointer data) {
    auto* w = static_cast<Wiring*>(data);
    if (w->probe != nullptr) g_object_unref(w->probe);
    delete w;
  });
  start_portal_probe(window, *wiring);

  GtkSearchEntry* search = SearchBox::entry(parts.search_box);
  connect_weak(search, "stop-search", widget, +[](GtkSearchEntry* entry, gpointer data) {
    Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get();
    if (!window) return;
    if (*gtk_editable_get_text(GTK_EDITABLE(entry)) != '\0') gtk_editable_set_text(GTK_EDITABLE(entry), "");
    else gtk_widget_child_focus(GTK_WIDGET(BrowserWindow::of(window.get()).parts().start_pane_stack), GTK_DIR_TAB_FORWARD);
  });
  connect_weak(parts.search_strip, "clear-requested", widget, +[](TwSearchInfoStrip*, gpointer data) {
    if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get())
      gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(BrowserWindow::of(window.get()).parts().search_box)), "");
  });
  connect_weak(AddressBar::entry(parts.address_bar), "activate", widget, +[](GtkEntry* entry, gpointer data) {
    if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get())
      BrowserWindow::of(window.get()).open_address(gtk_editable_get_text(GTK_EDITABLE(entry)), false);
  });

  if (TwAppContext* context = window.context()) {
    TwSkin* skin = AppContext::of(context).skin();
    wiring->skin = G_OBJECT(g_object_ref(skin));
    wiring->appearance_handler = connect_weak(skin, "appearance-changed", widget, +[](TwSkin*, gpointer data) {
      if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get())
        update_appearance_button(BrowserWindow::of(window.get()));
    });
    update_appearance_button(window);
  }
}

void unwire_parts(BrowserWindow& window) {
  Wiring* wiring = wiring_of(window);
  if (wiring == nullptr) return;
  if (wiring->probe != nullptr) g_cancellable_cancel(wiring->probe);
  if (wiring->skin != nullptr) {
    if (wiring->appearance_handler != 0) g_signal_handler_disconnect(wiring->skin, wiring->appearance_handler);
    if (wiring->text_size_handler != 0) g_signal_handler_disconnect(wiring->skin, wiring->text_size_handler);
    g_clear_object(&wiring->skin);
  }
  wiring->appearance_handler = wiring->text_size_handler = 0;
}

const PortalFacts* portal_facts(BrowserWindow& window) {
  Wiring* wiring = wiring_of(window);
  return wiring != nullptr && wiring->portal ? &*wiring->portal : nullptr;
}

}  // namespace tw
