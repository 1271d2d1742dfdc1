/*
 * Checks saved searches and keeps them as one JSON array in a private state file. Searches made by
 * callers and entries read back from disk both pass through SavedSearch::create, so the two meet
 * the same limits. Adding and removing each load the whole list, change it in memory and write it
 * back whole. A file that cannot be opened, read or parsed stops the change before the write and
 * so is not replaced by a shorter list. A single bad entry is only dropped on loading, and the
 * next write leaves it out of the file for good.
 */
#include "tw-core/search/saved.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/settings/model/places.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

// Counted in characters after trimming, not in bytes, so 512 two-byte letters (1024 bytes) still
// pass.
constexpr std::size_t kMaxSavedText = 512;

std::string_view search_in_text(SearchIn value) {
  return value == SearchIn::NamesAndContents ? "names_and_contents" : "names";
}

// Takes two shapes: the plain string "names", or an object with that one key and a null value,
// {"names": null}. Any other shape or word gives nothing, which makes the caller drop the entry.
std::optional<SearchIn> search_in_from(const nlohmann::json& value) {
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    text = value.begin().key();
  } else {
    return std::nullopt;
  }
  if (text == "names") return SearchIn::Names;
  if (text == "names_and_contents") return SearchIn::NamesAndContents;
  return std::nullopt;
}

// The three texts must be present. The two options may be absent and then take their defaults, but
// an option that is present with a wrong type or word rejects the whole entry.
std::optional<SavedSearch> entry_of(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto text_of = [&](const char* key) -> std::optional<std::string> {
    const auto at = element.find(key);
    if (at == element.end() || !at->is_string()) return std::nullopt;
    return at->get<std::string>();
  };
  const auto folder = text_of("folder");
  const auto text = text_of("text");
  const auto label = text_of("label");
  if (!folder || !text || !label) return std::nullopt;
  SearchIn search_in = SearchIn::Names;
  if (const auto at = element.find("search_in"); at != element.end()) {
    const auto read = search_in_from(*at);
    if (!read) return std::nullopt;
    search_in = *read;
  }
  bool all = false;
  if (const auto at = element.find("all_cached_folders"); at != element.end()) {
    if (!at->is_boolean()) return std::nullopt;
    all = at->get<bool>();
  }
  // Stored values are checked again, as the file may have been changed by hand. The options are
  // set afterwards because create leaves them at their defaults.
  auto made = SavedSearch::create(*folder, *text, *label);
  if (!made) return std::nullopt;
  made->search_in = search_in;
  made->all_cached_folders = all;
  return std::move(*made);
}

// Each entry is an ordered_json, which keeps the keys in the order they are set here; plain json
// would sort them by name.
std::string file_text(const std::vector<SavedSearch>& list) {
  std::string out = "[";
  for (const SavedSearch& s : list) {
    if (out.size() > 1) out += ",";
    nlohmann::ordered_json entry;
    entry["folder"] = s.folder;
    entry["text"] = s.text;
    entry["label"] = s.label;
    entry["search_in"] = search_in_text(s.search_in);
    entry["all_cached_folders"] = s.all_cached_folders;
    // By default dump throws on bytes that are not UTF-8; with `replace` they become U+FFFD and
    // the write goes on.
    out += entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return out + "]";
}

// Folder and text alone identify a search; label and options are ignored. The comparison is exact,
// so it relies on both sides having the normalised folder and trimmed text that create gives.
void keep_other_searches(std::vector<SavedSearch>& list, const SavedSearch& search) {
  std::erase_if(list, [&](const SavedSearch& s) { return s.folder == search.folder && s.text == search.text; });
}

}  // namespace

IndexResult<SavedSearch> SavedSearch::create(std::string_view folder, std::string_view text, std::string_view label) {
  auto normal = normalise_location(folder);
  if (!normal) return std::unexpected(IndexError::invalid(std::move(normal.error())));
  const std::string_view kept = trim_white_space(text);
  if (kept.empty()) return std::unexpected(IndexError::of(IndexError::Kind::EmptySavedSearch));
  std::size_t chars = 0;
  // The loop only counts: next_code_point moves `at` on, and its result is not needed.
  for (std::size_t at = 0; at < kept.size(); ++chars) (void)next_code_point(kept, at);
  if (chars > kMaxSavedText) return std::unexpected(IndexError::of(IndexError::Kind::QueryTooLong));
  auto checked = validate_sidebar_label(label, translate("Saved search"));
  if (!checked) return std::unexpected(IndexError::invalid(std::move(checked.error())));
  return SavedSearch{std::move(*normal), std::string(kept), std::move(*checked)};
}

IndexResult<SavedSearch> SavedSearch::for_folder(std::string_view folder, std::string_view text,
                                             std::string_view title) {
  // The label is worked out once, in the language of the moment, and stored as plain text, so a
  // later change of language does not alter it.
  const std::string label = translate_format("Search for {query} in {folder}", {{"query", trim_white_space(text)}, {"folder", title}});
  return create(folder, text, label);
}

IndexResult<std::vector<SavedSearch>> SavedSearches::load(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kSavedSearchesFile;
  auto file = open_private_file(path, {});
  if (!file) {
    // Only a file that does not exist counts as an empty list. Any other failure is reported, or
    // add would write a new list over entries it could not read.
    if (const auto* system = std::get_if<PrivateStorageError::System>(&file.error().value);
        system != nullptr && system->error.os_error == ENOENT)
      return std::vector<SavedSearch>();
    return std::unexpected(IndexError::from_private_storage(std::move(file.error())));
  }
  auto text = read_private_file(std::move(*file), path, kMaxSavedSearchesBytes);
  if (!text) return std::unexpected(IndexError::from_private_storage(std::move(text.error())));
  // The parser takes trailing white space of its own accord; anything else after the array fails.
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(IndexError::io(path, IoError::with_text(IoErrorKind::InvalidData, e.what())));
  }
  if (!value.is_array())
    return std::unexpected(
        IndexError::io(path, IoError::with_text(IoErrorKind::InvalidData, "the saved searches are not a list")));
  std::vector<SavedSearch> list;
  for (const nlohmann::json& element : value) {
    // The cap counts entries kept, not elements read: 70 elements with 10 bad ones give 60, while
    // 70 good ones give the first 64.
    if (list.size() >= kMaxSavedSearches) break;
    if (auto entry = entry_of(element)) list.push_back(std::move(*entry));
  }
  return list;
}

// Writes the list at whatever length it has; the cap is applied in add and load.
IndexResult<void> SavedSearches::write(const std::filesystem::path& folder, const std::vector<SavedSearch>& list) {
  if (auto made = ensure_private_folder(folder); !made)
    return std::unexpected(IndexError::from_private_storage(std::move(made.error())));
  auto written = write_data_file_atomically(folder / kSavedSearchesFile, ".saved-searches-", file_text(list));
  if (!written) return std::unexpected(IndexError::from_private_storage(std::move(written.error())));
  return {};
}

IndexResult<std::vector<SavedSearch>> SavedSearches::add(const std::filesystem::path& folder, const SavedSearch& search) {
  auto list = load(folder);
  if (!list) return list;
  keep_other_searches(*list, search);
  list->push_back(search);
  // With 65 entries this erases the first one, the oldest, since new entries go to the end.
  if (list->size() > kMaxSavedSearches) list->erase(list->begin(), list->end() - kMaxSavedSearches);
  if (auto written = write(folder, *list); !written) return std::unexpected(std::move(written.error()));
  return list;
}

IndexResult<std::vector<SavedSearch>> SavedSearches::remove(const std::filesystem::path& folder,
                                                            const SavedSearch& search) {
  auto list = load(folder);
  if (!list) return list;
  // A search that is not in the list is no error: the list is written back without it and
  // returned.
  keep_other_searches(*list, search);
  if (auto written = write(folder, *list); !written) return std::unexpected(std::move(written.error()));
  return list;
}

}  // namespace tw
