#include "tw-app/window/mounting.hpp"

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/window/mount_operation.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

void mount_location(BrowserWindow& window, const std::string& address, bool fresh_credentials,
                    std::function<void(MountResult)> done, GCancellable* cancellable) {
  auto normal = normalise_location(address);
  if (!normal) return done(std::unexpected(MountError::message_text(normal.error())));
  struct Pending {
    bool fresh_credentials;
    std::function<void(MountResult)> done;
    Ref<GMountOperation> operation;
  };
  Ref<GFile> file = adopt(g_file_new_for_uri(normal->c_str()));
  // After a sign-out the person is asked even the first time.
  Ref<GMountOperation> operation = window_mount_operation(window, *normal, fresh_credentials);
  GMountOperation* asking = operation.get();
  g_file_mount_enclosing_volume(
      file.get(), G_MOUNT_MOUNT_NONE, asking, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        GMountOperation* used = pending->operation.get();
        if (g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error)) {
          finish_mount_operation(used, false);
          return pending->done({});
        }
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
          g_error_free(error);
          finish_mount_operation(used, pending->fresh_credentials);
          if (!pending->fresh_credentials) return pending->done({});
          return pending->done(std::unexpected(MountError(MountError::Kind::CredentialConflict)));
        }
        finish_mount_operation(used, true);
        pending->done(std::unexpected(MountError::gio(error)));
      },
      new Pending{fresh_credentials, std::move(done), std::move(operation)});
}

bool may_need_mount(std::string_view address) {
  const auto scheme = address_scheme(address);
  if (!scheme) return false;
  switch (location_scheme_kind(scheme->scheme)) {
    case SchemeKind::Smb:
    case SchemeKind::Server:
    case SchemeKind::Cloud: return true;
    default: return false;
  }
}

void mount_first(BrowserWindow& window, std::string address, std::function<void(BrowserWindow&)> then) {
  if (!may_need_mount(address)) return then(window);
  struct Probe {
    WeakObject<TwBrowserWindow> window;
    std::string address;
    std::function<void(BrowserWindow&)> then;
  };
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
        GError* error = nullptr;
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
        const bool not_mounted = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED);
        g_clear_error(&error);
        Ref<TwBrowserWindow> alive = probe->window.lock();
        if (!alive) return;
        // Any other probe failure is the command's to meet.
        if (!not_mounted) return probe->then(BrowserWindow::of(alive.get()));
        WeakObject<TwBrowserWindow> weak = probe->window;
        mount_location(BrowserWindow::of(alive.get()), probe->address, false,
                       [weak, then = std::move(probe->then)](MountResult mounted) {
                         Ref<TwBrowserWindow> still = weak.lock();
                         if (!still) return;
                         BrowserWindow& w = BrowserWindow::of(still.get());
                         if (mounted) return then(w);
                         if (!mounted.error().is_cancelled()) w.show_toast(mounted.error().message());
                       });
      },
      new Probe{WeakObject<TwBrowserWindow>(window.widget()), std::move(address), std::move(then)});
}

}  // namespace tw
