// A window's network state, shared by the tasks that mount for the window: each holds it by a
// counted reference, so a mount that outlives the window still ends cleanly. Its prompts make
// the mount operations whose sign-in questions show over the window and end with it.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/network/credential.hpp"
#include "tw-core/network/mount_error.hpp"
#include "tw-core/network/sign_out.hpp"

namespace tw {

class MountPrompts;

// The process's sign-outs.
[[nodiscard]] const std::shared_ptr<SignOutRegistry>& process_sign_outs();

class WindowNetwork {
 public:
  WindowNetwork(GtkWindow* window, std::shared_ptr<MountPrompts> prompts,
                std::shared_ptr<SignOutRegistry> sign_outs = process_sign_outs());

  // An operation of the window's prompts for mounting `address`; hand it to
  // finish_mount_operation once the GIO call completes. An address the address rules do not
  // read asks for no server; once the window has gone (or without prompts) nothing is asked.
  [[nodiscard]] Ref<GMountOperation> new_operation(std::string_view address, bool always_ask = false) const;
  [[nodiscard]] const std::shared_ptr<MountPrompts>& prompts() const { return prompts_; }
  [[nodiscard]] const std::shared_ptr<SignOutRegistry>& sign_outs() const { return sign_outs_; }
  // The sign-ins that worked in this window: its prompts' own, so a sign-out forgets what they reuse.
  [[nodiscard]] const std::shared_ptr<SessionCredentials>& session() const { return session_; }

  // Why the last Network page load of the window found nothing (none when it found something);
  // stored shown, until the person dismisses it.
  void set_discovery_problem(std::optional<std::string> text);
  void dismiss_discovery_problem() { discovery_dismissed_ = true; }
  // The text the notice shows, or none.
  [[nodiscard]] std::optional<std::string> discovery_problem_text() const;

 private:
  std::optional<std::string> discovery_problem_;
  bool discovery_dismissed_ = false;
  WeakObject<GtkWindow> window_;
  std::shared_ptr<MountPrompts> prompts_;
  std::shared_ptr<SignOutRegistry> sign_outs_;
  std::shared_ptr<SessionCredentials> session_;
};

using MountResult = std::expected<void, MountError>;

// The one mount step: mounts the volume that holds the address. An existing mount is success,
// unless fresh credentials were asked for (then a mount made with other ones is in the way).
// `done` runs on the main context, once; a cancel of `cancellable` ends the pending GIO call.
void mount_location(std::shared_ptr<WindowNetwork> network, const std::string& address, bool fresh_credentials,
                    std::function<void(MountResult)> done, GCancellable* cancellable = nullptr);

}  // namespace tw
