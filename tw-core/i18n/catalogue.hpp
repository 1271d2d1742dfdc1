// The process-wide message catalogue: English texts are the keys, translations come from the
// "tidewell" .mo file of the desktop's language. Every operation gives a usable text and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tw-core/i18n/plural.hpp"

namespace tw {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept;
};

struct Catalogue {
  std::optional<std::string> language;  // the name as found in the language list
  PluralRule plural_rule = PluralRule::default_rule();
  std::uint64_t plural_count = 2;
  std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>> messages;

  // One form of a key, or nothing (no entry, no forms, or an empty form). An index beyond the
  // forms present gives form 0.
  [[nodiscard]] std::optional<std::string_view> lookup(std::string_view key,
                                                       std::uint64_t index) const;

  // Reads a whole .mo file; nothing when it is rejected (every fault refuses the whole file).
  [[nodiscard]] static std::optional<Catalogue> parse(std::span<const std::byte> data);
  [[nodiscard]] static std::optional<Catalogue> parse(std::string_view data);

  // The form index for count under this catalogue's rule, clamped to the forms it has.
  [[nodiscard]] std::uint64_t form_index(std::uint64_t count) const noexcept;
};

// Searches the language list and data folders for <domain>.mo without installing anything.
[[nodiscard]] std::optional<Catalogue> find_catalogue(std::string_view domain);

// Finds and installs the catalogue once; true when this call installed one.
bool install_catalogue(std::string_view domain);

// The installed catalogue, or null while none is installed.
[[nodiscard]] const Catalogue* installed_catalogue() noexcept;

[[nodiscard]] std::string translate(std::string_view id);
// Marks a message id kept in a table for the catalogue's extractor; translate it where shown.
constexpr const char* mark_translatable(const char* id) noexcept { return id; }
[[nodiscard]] std::string translate_in_context(std::string_view context, std::string_view id);
// A view into the catalogue (lives until exit) or into the caller's id.
[[nodiscard]] std::string_view translate_in_context_view(std::string_view context,
                                                         std::string_view id);
// With no catalogue a copy of id; with one, its translation or nothing.
[[nodiscard]] std::optional<std::string> find_context_translation(std::string_view context,
                                                                  std::string_view id);
[[nodiscard]] std::string translate_plural(std::string_view singular, std::string_view plural,
                                           std::uint64_t count);
// The translator handed to widget trees built from templates.
[[nodiscard]] std::string translate_template_text(std::optional<std::string_view> context,
                                                  std::string_view id);

// The key of a text under a context: context, U+0004, id.
[[nodiscard]] std::string context_key(std::string_view context, std::string_view id);

}  // namespace tw
