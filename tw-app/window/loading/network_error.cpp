/*
 * Turns a failed load into what the user sees: a recognised network failure with its code, an
 * access-denied text, or a dialog for either. It also finds the home folder behind an SFTP server
 * root. Recognition works on the wording of the error and yields English text, which is translated
 * when the details are built. The network dialog and the home lookup finish in callbacks, which
 * release what was kept for them.
 */
#include "tw-app/window/loading/network_error.hpp"

#include <gio/gdesktopappinfo.h>

#include <format>

#include "tw-core/base/handoff.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

struct Recognised {
  std::uint32_t code;
  std::string_view message;
};
// A row takes effect when the system status table holds the same code with the same message, so
// changing the wording here alone stops that failure from being recognised.
constexpr Recognised kRecognised[] = {
    {0x80070035, "The network path was not found."},
    {0x8007003B, "An unexpected network error occurred."},
    {0x80070040, "The specified network name is no longer available."},
    {0x80070043, "The network name cannot be found."},
    {0x8007048F, "The device is not connected."},
};

// Hands back a strong reference, which the caller must drop with g_object_unref, or null once the
// window is gone.
GtkWindow* upgrade(GWeakRef* weak) {
  gpointer object = g_weak_ref_get(weak);
  if (object == nullptr) g_debug("Failed to upgrade `window`");
  return static_cast<GtkWindow*>(object);
}

}  // namespace

std::optional<NetworkErrorInfo> network_error_of(const ActionError& error) {
  using Kind = ActionError::Kind;
  if (error.kind != Kind::NotMounted && error.kind != Kind::NotFound && error.kind != Kind::Other)
    return std::nullopt;
  std::string_view text = error.sentence;
  // Whatever precedes the first colon and space is dropped: "Opening x: The network path was not
  // found." is compared as "The network path was not found." A sentence without that pair is
  // compared whole.
  if (std::size_t colon = text.find(": "); colon != std::string_view::npos) text = text.substr(colon + 2);
  for (const SystemStatus& row : system_status_table()) {
    // The sentence may already be in the user's language, so each row is tried in both forms. The
    // first row that matches settles the answer, even when it is not among the recognised ones.
    if (text != row.message && text != translate(row.message)) continue;
    for (const Recognised& r : kRecognised)
      if (r.code == row.code && r.message == row.message)
        return NetworkErrorInfo{static_cast<std::int32_t>(r.code), std::string(r.message)};
    return std::nullopt;
  }
  return std::nullopt;
}

std::string network_error_details_text(const NetworkErrorInfo& info) {
  // The cast undoes the signed storage: 0x80070035 is held as -2147024843 and prints here as
  // 0x80070035 again.
  const std::string code = std::format("0x{:08X}", static_cast<std::uint32_t>(info.code));
  return translate_format("Error code: {code}\n{message}",
                          {{"code", code}, {"message", translate(info.message)}});
}

std::string denied_location_message(std::string_view path) {
  return translate_format("{path} is not accessible.\n\nAccess is denied.", {{"path", path}});
}

// The caller owns the returned reference. The ids are tried in order, and null means that none of
// them could be loaded.
GAppInfo* network_settings_app() {
  for (const char* id : {"gnome-network-panel.desktop", "kcm_networkmanagement.desktop",
                         "nm-connection-editor.desktop"})
    if (GDesktopAppInfo* app = g_desktop_app_info_new(id)) return G_APP_INFO(app);
  return nullptr;
}

void show_denied_location_dialog(GtkWindow* window, std::string title) {
  if (window == nullptr) {
    g_debug("Failed to upgrade `window`");
    return;
  }
  // The extra reference keeps the window alive while the dialog is built and started; it is
  // dropped as soon as run returns.
  GtkWindow* parent = GTK_WINDOW(g_object_ref(window));
  TwDialog* dialog = Dialog::new_message_box(parent, translate("Location is not available"),
                                             denied_location_message(title), "64");
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("OK"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  // A dismissed dialog is already gone; only an answer leaves it to us.
  d.run([dialog](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
  });
  g_object_unref(parent);
}

void show_network_error_dialog(GtkWindow* window, std::string location, NetworkErrorInfo info,
                               std::function<void(std::string)> toast) {
  GAppInfo* app = network_settings_app();
  const std::string instruction = translate_format("Tidewell cannot access {location}", {{"location", location}});
  const std::string message =
      app != nullptr
          ? translate("Check the spelling of the name. Otherwise, there might be a problem with your "
                      "network. To try to identify and resolve network problems, click Diagnose.")
          : translate("Check the spelling of the name. Otherwise, there might be a problem with your network.");
  TwDialog* dialog = Dialog::with_title_bar(window, translate("Network Error"), message);
  Dialog& d = Dialog::of(dialog);
  gtk_widget_add_css_class(GTK_WIDGET(dialog), "main-instruction");
  // The frame's heading, hidden by the title bar, comes back holding the main instruction.
  GtkLabel* heading = d.frame_state().title_label();
  gtk_label_set_text(heading, instruction.c_str());
  gtk_widget_set_visible(GTK_WIDGET(heading), TRUE);
  GtkWidget* details = gtk_label_new(network_error_details_text(info).c_str());
  gtk_label_set_xalign(GTK_LABEL(details), 0);
  gtk_label_set_wrap(GTK_LABEL(details), TRUE);
  gtk_label_set_selectable(GTK_LABEL(details), TRUE);
  GtkWidget* expander = gtk_expander_new(translate("See details").c_str());
  gtk_expander_set_child(GTK_EXPANDER(expander), details);
  g_signal_connect(expander, "notify::expanded", G_CALLBACK(+[](GtkExpander* e, GParamSpec*, gpointer) {
                     gtk_expander_set_label(e, translate(gtk_expander_get_expanded(e) ? "Hide details"
                                                                                      : "See details").c_str());
                   }), nullptr);
  d.append_body(expander);
  // Stays empty when there is no settings program, and then Cancel takes the accent style instead.
  std::optional<unsigned> diagnose;
  if (app != nullptr) diagnose = d.add_response(translate("Diagnose"), DialogButtonStyle::Accent);
  d.add_response(translate("Cancel"), app != nullptr ? DialogButtonStyle::Bordered : DialogButtonStyle::Accent);
  d.present_focusing_default();
  // On the heap because GObject records the address of a GWeakRef, which must not change, while
  // the callback that carries it can be moved.
  GWeakRef* weak = new GWeakRef;
  g_weak_ref_init(weak, window);
  d.run([dialog, app, diagnose, weak, toast = std::move(toast)](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
    // The first test matters when there is no Diagnose button: a dismissed dialog gives an empty
    // answer, which could equal the empty diagnose and lead to launching a null app.
    if (diagnose && answer == diagnose) {
      if (GtkWindow* w = upgrade(weak)) {
        GdkAppLaunchContext* ctx = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(w)));
        GError* error = nullptr;
        if (!g_app_info_launch(app, nullptr, G_APP_LAUNCH_CONTEXT(ctx), &error)) {
          if (toast) toast(system_error_from_glib(error).text());
          g_error_free(error);
        }
        g_object_unref(ctx);
        g_object_unref(w);
      }
    }
    // Outside the branches, so that Cancel and a dismissal release these too. The callback must
    // run just once, since a second run would free them again.
    if (app != nullptr) g_object_unref(app);
    g_weak_ref_clear(weak);
    delete weak;
  });
}

// A path that is empty or made of slashes counts as the root: "/" does, "/home" does not.
bool is_sftp_server_root(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts || parts->scheme != "sftp") return false;
  return parts->path.find_first_not_of('/') == std::string::npos;
}

// For anything but a server root, done is called before this returns. Otherwise a worker thread
// finds the home and the task's callback builds the address from it.
void resolve_sftp_home(std::string address, std::function<void(std::optional<std::string>)> done) {
  if (!is_sftp_server_root(address)) {
    done(std::nullopt);
    return;
  }
  struct Work {
    std::string address;
    std::function<void(std::optional<std::string>)> done;
    std::optional<std::string> home;
  };
  auto* work = new Work{std::move(address), std::move(done), std::nullopt};
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* w = static_cast<Work*>(g_task_get_task_data(G_TASK(result)));
    std::optional<std::string> out;
    // Without a mount home is still empty, and done hears nothing.
    if (w->home) {
      if (auto parts = parse_address(*w->home)) {
        std::string base = w->address;
        while (!base.empty() && base.back() == '/') base.pop_back();
        auto normalised = normalise_location(base + parts->path);
        // A home that is itself the root would lead back to the same place, so it is reported as
        // none.
        if (normalised && !is_sftp_server_root(*normalised)) out = *normalised;
      }
    }
    // Called and released here, on the main context: the task may end on the worker.
    std::exchange(w->done, nullptr)(out);
  }, nullptr);
  // The task owns the Work, so it outlives both the worker and the callback.
  g_task_set_task_data(task, work, +[](gpointer p) { delete static_cast<Work*>(p); });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* w = static_cast<Work*>(data);
    GFile* file = g_file_new_for_uri(w->address.c_str());
    // This lookup blocks, which is why it runs on the worker. Its error is not asked for: a
    // failure just leaves home unset.
    if (GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr)) {
      GFile* home = g_mount_get_default_location(mount);
      char* uri = g_file_get_uri(home);
      w->home = uri;
      g_free(uri);
      g_object_unref(home);
      g_object_unref(mount);
    }
    g_object_unref(file);
    // TRUE says that the worker is finished, not that a home was found; the callback reads that
    // from the Work.
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tw
