// A secret store in memory for the credential tests.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tw-core/network/secret_service.hpp"

namespace tw {

// The service's matching rules in memory: an item matches when it holds every asked attribute.
class MemoryStore : public SecretStore {
 public:
  struct Item {
    SecretAttributes attributes;
    std::string secret;
    bool session_collection = false;
  };
  std::vector<Item> items;
  std::function<void()> on_lookup;  // runs inside each lookup, as a sign-out racing it would
  std::function<void()> on_lookup_all;

  std::expected<std::optional<std::string>, KeyringError> lookup(
      const SecretAttributes& attributes) override {
    // The hook runs before the loop starts, so it may change items freely: no iterator is held
    // yet, and this lookup already sees the change.
    if (on_lookup) on_lookup();
    for (const auto& item : items)
      if (matches(item, attributes)) return item.secret;
    // Finding nothing is a success that holds an empty optional, distinct from a KeyringError.
    return std::optional<std::string>{};
  }
  std::expected<std::vector<std::pair<SecretAttributes, std::string>>, KeyringError> lookup_all(
      const SecretAttributes& attributes, const AcceptItem& accept) override {
    if (on_lookup_all) on_lookup_all();
    std::vector<std::pair<SecretAttributes, std::string>> out;
    // The filter is called without a test for an empty one, so callers must pass it here;
    // delete_items takes an empty filter as accepting everything.
    for (const auto& item : items)
      if (matches(item, attributes) && accept(item.attributes))
        out.emplace_back(item.attributes, item.secret);
    return out;
  }
  std::expected<void, KeyringError> save(SaveRequest request) override {
    // Replacing needs equal attributes, not a mere match: saving {a=1} leaves an item {a=1, b=2}
    // alone, and also one with the same attributes in the other collection. It must come before
    // the moves below, which empty the request.
    std::erase_if(items, [&](const Item& item) {
      return item.attributes == request.attributes &&
             item.session_collection == request.session_only;
    });
    items.push_back(
        {std::move(request.attributes), std::move(request.secret), request.session_only});
    // Grows with each save, even one that replaces an item, and deletions leave it as it is, so
    // its indexes do not follow those of items.
    labels.push_back(std::move(request.label));
    return {};
  }
  std::expected<bool, KeyringError> delete_items(const SecretAttributes& attributes,
                                                 const AcceptItem& accept) override {
    auto removed = std::erase_if(items, [&](const Item& item) {
      return matches(item, attributes) && (!accept || accept(item.attributes));
    });
    return removed > 0;
  }
  std::vector<std::string> labels;

 private:
  // An item {a=1, b=2} matches {a=1} but not {a=1, c=3}. Empty attributes match every item.
  static bool matches(const Item& item, const SecretAttributes& attributes) {
    return std::ranges::all_of(attributes, [&](const auto& a) {
      auto it = item.attributes.find(a.first);
      return it != item.attributes.end() && it->second == a.second;
    });
  }
};

}  // namespace tw
