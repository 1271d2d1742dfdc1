/*
 * Makes mount operations for one window and runs the asynchronous mount of an address.
 * new_operation picks an operation that can ask in the window, or an unprompted one;
 * mount_location hands it to GIO and keeps it, the network and the caller's callback in a heap
 * record until the answer arrives. Each outcome of that answer passes the operation to
 * finish_mount_operation before done runs.
 */
#include "tw-app/network/window_network.hpp"

#include "tw-app/network/mount_prompts.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

const std::shared_ptr<SignOutRegistry>& process_sign_outs() {
  // Built on the first call and shared by later callers, so windows that use the default argument
  // see the same sign-outs.
  static const auto registry = std::make_shared<SignOutRegistry>();
  return registry;
}

// session_ is built from the member prompts_, since the parameter has been moved from by then;
// this relies on prompts_ being declared before session_.
WindowNetwork::WindowNetwork(GtkWindow* window, std::shared_ptr<MountPrompts> prompts,
                             std::shared_ptr<SignOutRegistry> sign_outs)
    : window_(window),
      prompts_(std::move(prompts)),
      sign_outs_(std::move(sign_outs)),
      session_(prompts_ ? prompts_->session() : std::make_shared<SessionCredentials>(shared_credential_service())) {}

Ref<GMountOperation> WindowNetwork::new_operation(std::string_view address, bool always_ask) const {
  Ref<GtkWindow> parent = window_.lock();
  if (!parent || !prompts_) return unprompted_mount_operation();
  if (auto operation = prompts_->new_operation(address, always_ask)) return std::move(*operation);
  // A place the address rules do not cover (a volume's passphrase, another back end's mount)
  // still asks the person, for no server of ours.
  if (auto operation = prompts_->new_operation("file:///", always_ask)) return std::move(*operation);
  return unprompted_mount_operation();
}

void WindowNetwork::set_discovery_problem(std::optional<std::string> text) {
  discovery_problem_ = std::move(text);
  discovery_dismissed_ = false;
}

std::optional<std::string> WindowNetwork::discovery_problem_text() const {
  if (!discovery_problem_ || discovery_dismissed_) return std::nullopt;
  return discovery_problem_;
}

void mount_location(std::shared_ptr<WindowNetwork> network, const std::string& address, bool fresh_credentials,
                    std::function<void(MountResult)> done, GCancellable* cancellable) {
  auto normal = normalise_location(address);
  // Here done runs before mount_location returns; with a valid address it runs from the GIO
  // callback.
  if (!normal) return done(std::unexpected(MountError::message_text(normal.error())));
  struct Pending {
    bool fresh_credentials;
    std::function<void(MountResult)> done;
    Ref<GMountOperation> operation;
    std::shared_ptr<WindowNetwork> network;
  };
  Ref<GFile> file = adopt(g_file_new_for_uri(normal->c_str()));
  // After a sign-out the person is asked even the first time.
  Ref<GMountOperation> operation = network->new_operation(*normal, fresh_credentials);
  // The raw pointer is taken first, because the operation is moved into Pending within the same
  // call and argument order is not fixed.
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
          // Without fresh credentials an existing mount counts as success; with them it is a
          // CredentialConflict, since that mount was not made with them.
          if (!pending->fresh_credentials) return pending->done({});
          return pending->done(std::unexpected(MountError(MountError::Kind::CredentialConflict)));
        }
        finish_mount_operation(used, true);
        pending->done(std::unexpected(MountError::gio(error)));
      },
      new Pending{fresh_credentials, std::move(done), std::move(operation), std::move(network)});
}

}  // namespace tw
