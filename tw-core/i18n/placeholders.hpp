// Named placeholders such as "{count}" filled into (translated) texts.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tw {

// Both texts are borrowed for the call.
struct Placeholder {
  std::string_view name;
  std::string_view value;
};

// Replaces every "{name}" that a pair names (first pair wins); unknown placeholders stay as written.
[[nodiscard]] std::string fill_placeholders(std::string_view text,
                                            std::span<const Placeholder> pairs);
[[nodiscard]] std::string fill_placeholders(std::string_view text,
                                            std::initializer_list<Placeholder> pairs);

// fill_placeholders(translate(text), pairs).
[[nodiscard]] std::string translate_format(std::string_view text,
                                           std::span<const Placeholder> pairs);
[[nodiscard]] std::string translate_format(std::string_view text,
                                           std::initializer_list<Placeholder> pairs);

}  // namespace tw
