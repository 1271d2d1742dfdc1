/*
 * Turns the options dictionary of one portal call into a ChooserOptions and, once the picker is
 * done, turns its answer into a response code and a results dictionary. parse_chooser_options
 * chooses the mode from the method name, then small readers pull out one option each; a missing or
 * wrongly typed option counts as absent, while an overlong list refuses the whole call.
 * build_portal_results needs the same ChooserOptions again, because the answer's filter index, the
 * choice ids and the SaveFiles names are resolved against it. The functions share no state, and
 * what they keep is copied out of the variants.
 */
#include "tw-core/integration/file_chooser_request.hpp"

#include <algorithm>
#include <format>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"

namespace tw {

namespace {

ChooserOptionsError too_many(const char* what) {
  return {std::format("The request lists too many {}.", what)};
}

// Replaces malformed UTF-8, so that file name bytes can go into a D-Bus string and be cut by
// characters.
std::string valid_text(std::string_view bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

ChooserOptionsError not_a_file_name(std::string_view name) {
  return {"Not a file name: " + cut_chars(valid_text(name), kChooserTextLimit)};
}

// Accepts exactly one path component. This is what keeps a name joined to a chosen folder directly
// inside that folder.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The view borrows the variant's own memory, so the variant must outlive it.
std::string_view bytes_of(GVariant* value) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(value, &size, 1);
  return {static_cast<const char*>(data), size};
}

// Byte-string paths usually carry a terminating nul. Only one is dropped: a further nul stays in
// the view and makes the callers' checks reject the value.
std::string_view without_final_nul(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  return bytes;
}

// Gives null when the key is missing or its value has another type. The lookup already returns a
// full reference, so it is adopted directly instead of going through own_variant.
OwnedVariant lookup(GVariant* options, const char* key, const char* type) {
  return OwnedVariant(g_variant_lookup_value(options, key, G_VARIANT_TYPE(type)));
}

// An absolute path option; anything else counts as absent.
std::optional<std::string> path_option(GVariant* options, const char* key) {
  OwnedVariant value = lookup(options, key, "ay");
  if (!value) return std::nullopt;
  std::string_view path = without_final_nul(bytes_of(value.get()));
  if (path.empty() || path.find('\0') != std::string_view::npos || path.front() != '/') return std::nullopt;
  return std::string(path);
}

// Reads one (sa(us)); false when it holds more patterns than a filter may.
bool read_filter(GVariant* value, ChooserFilter& filter) {
  const char* name = nullptr;
  GVariant* patterns = nullptr;
  g_variant_get(value, "(&s@a(us))", &name, &patterns);
  // The @ in the format hands out a new reference, which this releases on each return path; the
  // name is only borrowed from the value.
  OwnedVariant owned(patterns);
  if (g_variant_n_children(patterns) > kChooserListLimit) return false;
  filter.name = cut_chars(name, kChooserTextLimit);
  GVariantIter iter;
  g_variant_iter_init(&iter, patterns);
  guint32 kind = 0;
  const char* text = nullptr;
  // The kind is checked before the cast, so FilterPattern::Kind only ever holds 0 or 1 here.
  while (g_variant_iter_next(&iter, "(u&s)", &kind, &text)) {
    // Unknown kinds and empty texts say nothing about the files.
    if (kind > 1 || *text == '\0') continue;
    filter.patterns.push_back({static_cast<FilterPattern::Kind>(kind), cut_chars(text, kChooserTextLimit)});
  }
  return true;
}

std::optional<ChooserOptionsError> read_filters(GVariant* options, ChooserOptions& out) {
  if (OwnedVariant filters = lookup(options, "filters", "a(sa(us))")) {
    if (g_variant_n_children(filters.get()) > kChooserListLimit) return too_many("filters");
    for (gsize i = 0, n = g_variant_n_children(filters.get()); i < n; ++i) {
      OwnedVariant child(g_variant_get_child_value(filters.get(), i));
      ChooserFilter filter;
      if (!read_filter(child.get(), filter)) return too_many("filter patterns");
      // A filter left without usable patterns is dropped, so indexes count the entries of
      // out.filters and not those of the caller's list.
      if (!filter.patterns.empty()) out.filters.push_back(std::move(filter));
    }
  }
  // Read after the list so that it can be matched against it. With filters A and B, a current
  // filter equal to B gives index 1, while an unlisted C is appended and gives index 2. If the
  // list already holds 256 entries, an unlisted one refuses the call.
  if (OwnedVariant current = lookup(options, "current_filter", "(sa(us))")) {
    ChooserFilter filter;
    if (!read_filter(current.get(), filter)) return too_many("filter patterns");
    if (!filter.patterns.empty()) {
      // Equality covers the name and the patterns in order. Both sides went through read_filter,
      // so they were cut alike and still compare equal. Among duplicates the first wins.
      auto found = std::ranges::find(out.filters, filter);
      if (found != out.filters.end()) {
        out.current_filter = static_cast<std::size_t>(found - out.filters.begin());
      } else if (out.filters.size() < kChooserListLimit) {
        out.filters.push_back(std::move(filter));
        out.current_filter = out.filters.size() - 1;
      } else {
        return too_many("filters");
      }
    }
  }
  return std::nullopt;
}

std::optional<ChooserOptionsError> read_choices(GVariant* options, ChooserOptions& out) {
  OwnedVariant choices = lookup(options, "choices", "a(ssa(ss)s)");
  if (!choices) return std::nullopt;
  if (g_variant_n_children(choices.get()) > kChooserListLimit) return too_many("choices");
  for (gsize i = 0, n = g_variant_n_children(choices.get()); i < n; ++i) {
    const char *id = nullptr, *label = nullptr, *initial = nullptr;
    GVariant* entries = nullptr;
    g_variant_get_child(choices.get(), i, "(&s&s@a(ss)&s)", &id, &label, &entries, &initial);
    OwnedVariant owned(entries);
    if (g_variant_n_children(entries) > kChooserListLimit) return too_many("choices");
    // The reply names each choice by its id, so one without an id could not be answered and is
    // skipped.
    if (*id == '\0') continue;
    ChooserChoice choice{cut_chars(id, kChooserTextLimit), cut_chars(label, kChooserTextLimit), {},
                         cut_chars(initial, kChooserTextLimit)};
    GVariantIter iter;
    g_variant_iter_init(&iter, entries);
    const char *option_id = nullptr, *option_label = nullptr;
    while (g_variant_iter_next(&iter, "(&s&s)", &option_id, &option_label))
      choice.options.emplace_back(cut_chars(option_id, kChooserTextLimit), cut_chars(option_label, kChooserTextLimit));
    out.choices.push_back(std::move(choice));
  }
  return std::nullopt;
}

// Trailing slashes are ignored: "/home/a/" gives "/home" and "/a" gives "/". The root itself has
// no parent.
std::optional<std::string> parent_folder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return std::nullopt;
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::string(slash == 0 ? std::string_view("/") : path.substr(0, slash));
}

std::string_view last_component(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A folder that already ends in a slash, such as the root, gets no second one: "/" and "a" give
// "/a".
std::string join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Returns a floating reference, which the builder call in build_portal_results takes over.
GVariant* filter_variant(const ChooserFilter& filter) {
  GVariantBuilder patterns;
  g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
  for (const FilterPattern& pattern : filter.patterns)
    g_variant_builder_add(&patterns, "(us)", static_cast<guint32>(pattern.kind), pattern.text.c_str());
  return g_variant_new("(s@a(us))", filter.name.c_str(), g_variant_builder_end(&patterns));
}

}  // namespace

std::string cut_chars(std::string_view text, std::size_t limit) {
  const char* start = text.data();
  const char* end = start + text.size();
  const char* at = start;
  // Steps by lead bytes, so the limit counts characters and the cut falls between them: "éab" cut
  // to 2 keeps the three bytes of "éa".
  for (std::size_t count = 0; at < end && count < limit; ++count) at = g_utf8_next_char(at);
  // A last character whose lead byte announces more bytes than remain steps past the end, hence
  // the clamp.
  return std::string(start, std::min(at, end));
}

std::expected<std::string, ChooserOptionsError> check_file_name(std::string_view name) {
  if (!plain_name(name)) return std::unexpected(not_a_file_name(name));
  // Cutting after the check cannot spoil the name: it gains no slash or nul, and a shortened one
  // is too long to be "." or "..".
  return cut_chars(name, kChooserTextLimit);
}

std::expected<ChooserOptions, ChooserOptionsError> parse_chooser_options(std::string_view method,
                                                                        std::string_view title, GVariant* options) {
  ChooserOptions out;
  if (method == "OpenFile") out.method = ChooserMethod::OpenFile;
  else if (method == "SaveFile") out.method = ChooserMethod::SaveFile;
  else if (method == "SaveFiles") out.method = ChooserMethod::SaveFiles;
  else return std::unexpected(ChooserOptionsError{"Unknown file chooser method: " + cut_chars(method, kChooserTextLimit)});

  if (out.method == ChooserMethod::SaveFiles) {
    OwnedVariant files = lookup(options, "files", "aay");
    if (!files || g_variant_n_children(files.get()) == 0)
      return std::unexpected(ChooserOptionsError{"No files to save were named."});
    if (g_variant_n_children(files.get()) > kChooserListLimit) return std::unexpected(too_many("files"));
    SaveFilesMode mode;
    for (gsize i = 0, n = g_variant_n_children(files.get()); i < n; ++i) {
      OwnedVariant child(g_variant_get_child_value(files.get(), i));
      std::string_view name = without_final_nul(bytes_of(child.get()));
      // An overlong name is refused here, not cut, because build_portal_results later joins these
      // exact bytes to the chosen folder. The limit counts bytes in this case.
      if (!plain_name(name) || name.size() > kChooserTextLimit) return std::unexpected(not_a_file_name(name));
      mode.files.emplace_back(name);
    }
    out.mode = std::move(mode);
  } else {
    if (auto refused = read_filters(options, out)) return std::unexpected(std::move(*refused));
  }

  if (out.method == ChooserMethod::SaveFile) {
    std::optional<std::string> current_file = path_option(options, "current_file");
    std::string name;
    // A given current_name wins over the name in current_file, even when it is empty.
    if (OwnedVariant given = lookup(options, "current_name", "s")) {
      name = g_variant_get_string(given.get(), nullptr);
    } else if (current_file) {
      std::string_view last = last_component(*current_file);
      // An unusable last component merely leaves the suggestion empty, whereas a bad current_name
      // refuses the call below.
      if (plain_name(last)) name = valid_text(last);
    }
    if (!name.empty()) {
      if (!plain_name(name)) return std::unexpected(not_a_file_name(name));
      name = cut_chars(name, kChooserTextLimit);
    }
    out.mode = SaveFileMode{std::move(name)};
    // The folder of current_file takes precedence over current_folder. With "/home/a/x.txt" and
    // "/tmp", start_folder becomes "/home/a" and current_folder stays "/tmp". For "/" there is no
    // parent, so the fallback further down applies.
    if (current_file) {
      if (auto parent = parent_folder(*current_file)) {
        out.start_folder = std::move(parent);
        out.start_from_current_file = true;
      }
    }
  } else if (out.method == ChooserMethod::OpenFile) {
    OpenFileMode mode;
    if (OwnedVariant multiple = lookup(options, "multiple", "b")) mode.multiple = g_variant_get_boolean(multiple.get());
    if (OwnedVariant directory = lookup(options, "directory", "b"))
      mode.directory = g_variant_get_boolean(directory.get());
    out.mode = mode;
  }

  out.current_folder = path_option(options, "current_folder");
  if (!out.start_folder) out.start_folder = out.current_folder;
  out.title = cut_chars(title, kChooserTextLimit);
  if (OwnedVariant label = lookup(options, "accept_label", "s")) {
    std::string text = cut_chars(g_variant_get_string(label.get(), nullptr), kChooserTextLimit);
    // A blank label counts as absent; otherwise the text is kept with its surrounding white space.
    if (!trim_white_space(text).empty()) out.accept_label = std::move(text);
  }
  if (auto refused = read_choices(options, out)) return std::unexpected(std::move(*refused));
  return out;
}

std::string picker_title(const ChooserOptions& options) {
  const std::string trimmed(trim_white_space(options.title));
  // A title that is blank, reads "all files" in any ASCII case or merely repeats a filter's name
  // says nothing about the task, so a title for the method replaces it. For example, "Images"
  // beside a filter "Images" becomes the translated "Save As" for SaveFile.
  const bool plain = trimmed.empty() || g_ascii_strcasecmp(trimmed.c_str(), "all files") == 0 ||
                     std::ranges::any_of(options.filters, [&](const ChooserFilter& filter) {
                       return trim_white_space(filter.name) == trimmed;
                     });
  if (!plain) return options.title;
  switch (options.method) {
    case ChooserMethod::OpenFile:
      // std::get throws if the mode does not match the method; parse_chooser_options sets the two
      // together.
      return std::get<OpenFileMode>(options.mode).directory ? translate("Select Folder") : translate("Open");
    case ChooserMethod::SaveFile:
      return translate("Save As");
    case ChooserMethod::SaveFiles:
      return translate("Select Folder");
  }
  return translate("Open");
}

std::string path_to_uri(const std::string& path) {
  if (gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr)) {
    std::string out = uri;
    g_free(uri);
    return out;
  }
  // g_filename_to_uri gives null for a path that is not absolute, among other failures. GFile
  // resolves such a path against the working directory and still yields a URI.
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string out = uri;
  g_free(uri);
  g_object_unref(file);
  return out;
}

// The result is floating, so the caller must sink it or pass it to a call that does.
GVariant* variant_string_array(const std::vector<std::string>& texts) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& text : texts) g_variant_builder_add(&builder, "s", text.c_str());
  return g_variant_builder_end(&builder);
}

PortalResults build_portal_results(const ChooserOptions& options, const ChooserAnswer& answer) {
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
  const auto* chosen = std::get_if<ChooserChosen>(&answer);
  // Cancelled answers 1 and ended answers 2, both with an empty dictionary; a choice answers 0 at
  // the end.
  if (chosen == nullptr)
    return {std::holds_alternative<ChooserCancelled>(answer) ? 1u : 2u, own_variant(g_variant_builder_end(&results))};
  std::vector<std::string> uris;
  if (options.method == ChooserMethod::SaveFiles) {
    if (!chosen->paths.empty())
      for (const std::string& name : std::get<SaveFilesMode>(options.mode).files)
        uris.push_back(path_to_uri(join(chosen->paths.front(), name)));
  } else {
    for (const std::string& path : chosen->paths) uris.push_back(path_to_uri(path));
  }
  g_variant_builder_add(&results, "{sv}", "uris", variant_string_array(uris));
  // The index comes from the picker, so one outside the list is left out of the reply.
  if (chosen->filter_index && *chosen->filter_index < options.filters.size())
    g_variant_builder_add(&results, "{sv}", "current_filter", filter_variant(options.filters[*chosen->filter_index]));
  if (!options.choices.empty()) {
    GVariantBuilder choices;
    g_variant_builder_init(&choices, G_VARIANT_TYPE("a(ss)"));
    for (const ChooserChoice& choice : options.choices) {
      // The reply holds one pair for each requested choice, in request order. A choice the picker
      // gave no value for reports its initial value, and values with unknown ids are ignored.
      auto given = std::ranges::find(chosen->choice_values, choice.id, &std::pair<std::string, std::string>::first);
      const std::string& value = given != chosen->choice_values.end() ? given->second : choice.initial;
      g_variant_builder_add(&choices, "(ss)", choice.id.c_str(), value.c_str());
    }
    g_variant_builder_add(&results, "{sv}", "choices", g_variant_builder_end(&choices));
  }
  if (options.method == ChooserMethod::OpenFile)
    g_variant_builder_add(&results, "{sv}", "writable", g_variant_new_boolean(chosen->writable));
  return {0u, own_variant(g_variant_builder_end(&results))};
}

std::optional<std::string> wayland_parent_handle(std::string_view parent_window) {
  constexpr std::string_view kPrefix = "wayland:";
  if (!parent_window.starts_with(kPrefix)) return std::nullopt;
  const std::string_view handle = parent_window.substr(kPrefix.size());
  if (handle.empty()) return std::nullopt;
  // One byte outside 32 to 126 rejects the whole handle; nothing is stripped or replaced.
  // "wayland:ab" gives "ab".
  for (unsigned char c : handle)
    if (c < 32 || c > 126) return std::nullopt;
  return std::string(handle);
}

}  // namespace tw
