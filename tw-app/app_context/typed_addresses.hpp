// The addresses typed into the address bar and opened, most recent first, shared by all
// windows and kept in typed-addresses.json (at most 20, never one that carries a user name).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::size_t kTypedAddressLimit = 20;

// At most 4 KiB, not blank, no control character, no "@" in the authority after "://".
bool is_rememberable_address(std::string_view text);

class TypedAddresses {
 public:
  explicit TypedAddresses(std::filesystem::path path);

  // The file's list, or nothing (missing, not a private file, over 256 KiB, not UTF-8,
  // malformed); silent.
  static std::optional<std::vector<std::string>> load(const std::filesystem::path& path);
  // The file's text for a list.
  static std::string file_text(const std::vector<std::string>& addresses);

  void remember(std::string_view text);
  const std::vector<std::string>& list() const { return addresses_; }
  void clear();

 private:
  std::filesystem::path path_;
  std::vector<std::string> addresses_;
};

}  // namespace tw
