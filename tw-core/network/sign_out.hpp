// Signing out of an SMB server: every mount of it in the desktop session is unmounted, the
// sign-ins the program kept for it are dropped and its saved ones removed or kept. One
// sign-out per host runs at a time; while it runs, the host is not opened or mounted.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/network/credential.hpp"
#include "tw-core/network/mount_error.hpp"

namespace tw {

// The hosts being signed out of; one per process.
class SignOutRegistry {
 public:
  // False when the host is there already.
  [[nodiscard]] bool insert(const std::string& host);
  void remove(const std::string& host);
  [[nodiscard]] bool contains(std::string_view host) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> hosts_;
};

// Held while a sign-out runs; letting it go lets the host be opened again.
class SignOutGuard {
 public:
  SignOutGuard(std::string host, std::shared_ptr<SignOutRegistry> registry, std::string address, bool keep_saved)
      : host_(std::move(host)), registry_(std::move(registry)), address_(std::move(address)), keep_saved_(keep_saved) {}
  SignOutGuard(const SignOutGuard&) = delete;
  SignOutGuard& operator=(const SignOutGuard&) = delete;
  ~SignOutGuard() { registry_->remove(host_); }

  [[nodiscard]] const std::string& host() const { return host_; }
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] bool keep_saved() const { return keep_saved_; }

 private:
  std::string host_;
  std::shared_ptr<SignOutRegistry> registry_;
  std::string address_;
  bool keep_saved_;
};

// The lower-cased host of an smb address (user and port dropped); none for other addresses.
[[nodiscard]] std::optional<std::string> smb_host_of_address(std::string_view address);
// Whether a sign-out of the address's SMB host runs; false for other addresses.
[[nodiscard]] bool is_signing_out(const SignOutRegistry& registry, std::string_view address);

// Registers the host and forgets its session sign-ins in every window. Refused, changing
// nothing, while a file operation runs (busy), for an address that is not on an SMB server,
// and while the host is being signed out already.
[[nodiscard]] std::expected<std::unique_ptr<SignOutGuard>, MountError> begin_sign_out(
    SessionCredentials& session, std::shared_ptr<SignOutRegistry> registry, std::string_view address, bool keep_saved,
    bool busy);

// The mounts whose root is an smb address of the host, in the given order.
[[nodiscard]] std::vector<Ref<GMount>> server_mounts(std::span<const Ref<GMount>> mounts, std::string_view host);

struct SignOutRequest {
  std::string address;
  std::vector<Ref<GMount>> mounts;  // the desktop's mounts when the person confirmed
  bool keep_saved = false;
  bool busy = false;  // a file operation ran somewhere when the sign-out began
  std::shared_ptr<SessionCredentials> session;
  std::shared_ptr<SignOutRegistry> registry;
};

// A hung mount or keyring never bars the server for the rest of the run.
struct SignOutLimits {
  std::chrono::milliseconds unmount{30'000};
  std::chrono::milliseconds credentials{25'000};
};

// The host signed out of, or why not.
using SignOutOutcome = std::expected<std::string, MountError>;

// What the sign-out asks of the window that started it; each step checks that it still exists.
struct SignOutSteps {
  std::function<void(const std::string& host)> stop_loads;
  std::function<Ref<GMountOperation>()> new_operation;
  std::function<void(SignOutOutcome)> finish;
};

// Runs on the calling thread's main context: unmounts the host's mounts one at a time, last
// first, never forced, and stops at the first that fails; then removes the credentials on a
// worker. The host is released before `finish` runs.
void run_sign_out(SignOutRequest request, SignOutSteps steps, SignOutLimits limits = {});

}  // namespace tw
