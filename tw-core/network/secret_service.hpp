// The program's one binding to the desktop's secret service: look up, save and delete
// secrets by attributes. It knows nothing of credentials and never shows or logs anything.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/network/mount_error.hpp"

namespace tw {

using KeyringError = CredentialError;
using SecretAttributes = std::map<std::string, std::string, std::less<>>;
using AcceptItem = std::function<bool(const SecretAttributes&)>;

struct SaveRequest {
  std::string label;
  SecretAttributes attributes;
  std::string secret;
  bool session_only = false;  // the session collection instead of the default one
};

// Every operation blocks until the service (or the person at one of its prompts) answers:
// call them on worker threads only.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The first unlocked matching item's secret, else the first locked one's after unlocking.
  [[nodiscard]] virtual std::expected<std::optional<std::string>, KeyringError> lookup(
      const SecretAttributes& attributes) = 0;
  // Every unlocked matching item that accept takes, with its attributes; never prompts.
  [[nodiscard]] virtual std::expected<std::vector<std::pair<SecretAttributes, std::string>>,
                                      KeyringError>
  lookup_all(const SecretAttributes& attributes, const AcceptItem& accept) = 0;
  // Replaces an item with the same attributes in the same collection.
  [[nodiscard]] virtual std::expected<void, KeyringError> save(SaveRequest request) = 0;
  // Deletes every matching item that accept takes (all when it is empty); whether any was.
  [[nodiscard]] virtual std::expected<bool, KeyringError> delete_items(
      const SecretAttributes& attributes, const AcceptItem& accept = {}) = 0;
};

// The desktop's secret service over the session bus. It keeps nothing between operations:
// each opens its own connection and session, encrypted unless the service supports none.
class SecretServiceStore final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, KeyringError> lookup(
      const SecretAttributes& attributes) override;
  std::expected<std::vector<std::pair<SecretAttributes, std::string>>, KeyringError> lookup_all(
      const SecretAttributes& attributes, const AcceptItem& accept) override;
  std::expected<void, KeyringError> save(SaveRequest request) override;
  std::expected<bool, KeyringError> delete_items(const SecretAttributes& attributes,
                                                 const AcceptItem& accept = {}) override;
};

}  // namespace tw
