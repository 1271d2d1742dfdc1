/*
 * Fills named placeholders into a text in one left-to-right pass, optionally after swapping the
 * text for its translation. The initializer_list overloads only wrap their pairs in a span and
 * forward. Inserted values are not scanned again, so a value that itself holds "{name}" appears as
 * it is.
 */
#include "tw-core/i18n/placeholders.hpp"

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

std::string fill_placeholders(std::string_view text, std::span<const Placeholder> pairs) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    const std::size_t close = text.find('}', open + 1);
    // Without a closing brace the rest is plain text; pos goes back to the brace so that the tail
    // copy after the loop includes it.
    if (close == std::string_view::npos) {
      pos = open;
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const Placeholder* found = nullptr;
    for (const Placeholder& pair : pairs) {
      if (pair.name == name) {
        found = &pair;
        break;
      }
    }
    if (found != nullptr)
      out.append(found->value);
    else
      out.append(text, open, close - open + 1);
    pos = close + 1;
  }
  if (pos < text.size()) out.append(text, pos);
  return out;
}

std::string fill_placeholders(std::string_view text, std::initializer_list<Placeholder> pairs) {
  return fill_placeholders(text, std::span<const Placeholder>(pairs.begin(), pairs.size()));
}

std::string translate_format(std::string_view text, std::span<const Placeholder> pairs) {
  const Catalogue* catalogue = installed_catalogue();
  if (catalogue != nullptr) {
    // Filling straight from the catalogue's view avoids an intermediate string. An empty
    // translation counts as none, so the original text is filled instead.
    if (auto found = catalogue->lookup(text, 0)) return fill_placeholders(*found, pairs);
  }
  return fill_placeholders(text, pairs);
}

std::string translate_format(std::string_view text, std::initializer_list<Placeholder> pairs) {
  return translate_format(text, std::span<const Placeholder>(pairs.begin(), pairs.size()));
}

}  // namespace tw
