/*
 * Reads the desktop's application registry through GIO and copies what the menus need into plain
 * records, which outlive the GAppInfo objects. The Open with list, the code editors and the text
 * editor choice each gather candidates in their own way, but share the same filters: an id, not
 * this program, shown, no address handler, able to take files or addresses. Lists from GIO own
 * their elements and are freed only after the records have been copied out.
 */
#include "tw-core/integration/app_records.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "tw-core/base/gobject.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

std::optional<AppRecord> app_record_of(GAppInfo* info) {
  if (info == nullptr || g_app_info_get_id(info) == nullptr) return std::nullopt;
  AppRecord r;
  r.desktop_id = g_app_info_get_id(info);
  const char* name = g_app_info_get_display_name(info);
  // A missing display name falls back to the desktop id, so the menu has something to show.
  r.name = name != nullptr ? name : r.desktop_id;
  if (GIcon* icon = g_app_info_get_icon(info)) {
    // g_icon_to_string returns null for an icon that cannot be serialized; the record then simply
    // has no icon.
    GLibPtr<char> text{g_icon_to_string(icon)};
    if (text) r.icon = std::string(text.get());
  }
  return r;
}

bool is_own_desktop_id(std::string_view id) {
  return id == "io.orvalend.Development.desktop" || id == "io.orvalend.Development.Native.desktop" ||
         id == "io.orvalend.Tidewell.desktop" || id == "io.orvalend.Tidewell.Native.desktop" ||
         id == "io.orvalend.Native.desktop";
}

// The words match anywhere in the id and in any ASCII case, so "code-url-handler.desktop" is
// caught.
bool is_url_handler_app(std::string_view desktop_id) {
  std::string lower(desktop_id);
  for (char& c : lower) c = g_ascii_tolower(c);
  return std::ranges::any_of(std::array<std::string_view, 3>{"urlhandler", "url-handler", "url_handler"},
                             [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

std::vector<AppRecord> open_with_entries(std::span<GAppInfo* const> apps, bool has_local_path) {
  std::vector<AppRecord> out;
  for (GAppInfo* info : apps) {
    const char* id = info != nullptr ? g_app_info_get_id(info) : nullptr;
    if (id == nullptr || is_own_desktop_id(id) || !g_app_info_should_show(info) || is_url_handler_app(id)) continue;
    const bool uris = g_app_info_supports_uris(info);
    // An application that takes addresses is offered for any item. One that takes only files needs
    // a local path to be given.
    if (!uris && !(has_local_path && g_app_info_supports_files(info))) continue;
    // The first entry with an id stays, so the order of the input decides the order of the menu.
    if (std::ranges::any_of(out, [&](const AppRecord& o) { return o.desktop_id == id; })) continue;
    if (auto r = app_record_of(info)) out.push_back(std::move(*r));
  }
  return out;
}

std::vector<AppRecord> open_with_short_list(std::string_view address, std::optional<std::string_view> content_type,
                                            bool is_folder, std::size_t limit) {
  const std::string type = is_folder ? "inode/directory"
                           : content_type && !content_type->empty() ? std::string(*content_type)
                                                                    : "application/octet-stream";
  // GIO hands over a reference to the default application, which adopt takes on without adding
  // another.
  Ref<GAppInfo> preferred = Ref<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE));
  GList* recommended = g_app_info_get_recommended_for_type(type.c_str());
  std::vector<GAppInfo*> apps;
  // The default goes in first; if it is also among the recommended ones, the later copy is dropped
  // as a duplicate and it keeps the top place, even with a small limit.
  if (preferred && g_app_info_get_id(preferred.get()) != nullptr) apps.push_back(preferred.get());
  for (GList* l = recommended; l != nullptr; l = l->next) apps.push_back(G_APP_INFO(l->data));
  // The pointers in apps are borrowed from preferred and from the list, so the records must be
  // made before the list is freed.
  std::vector<AppRecord> out = open_with_entries(apps, local_or_fuse_path(address).has_value());
  g_list_free_full(recommended, g_object_unref);
  if (out.size() > limit) out.resize(limit);
  return out;
}

// Splits at ASCII white space and joins the words with one space before folding case: "  Text
// Editor " becomes "text editor". A name of nothing but spaces counts as no name.
std::string app_merge_key(std::string_view name, std::string_view desktop_id) {
  std::string spaced;
  for (std::size_t i = 0; i < name.size();) {
    while (i < name.size() && g_ascii_isspace(name[i])) ++i;
    std::size_t end = i;
    while (end < name.size() && !g_ascii_isspace(name[end])) ++end;
    // After trailing spaces the word is empty, and the check keeps a stray space out of the key.
    if (end > i) spaced += (spaced.empty() ? "" : " ") + std::string(name.substr(i, end - i));
    i = end;
  }
  if (spaced.empty()) spaced = desktop_id;
  GLibPtr<char> folded{g_utf8_casefold(spaced.c_str(), static_cast<gssize>(spaced.size()))};
  return folded ? std::string(folded.get()) : spaced;
}

bool is_code_editor(std::string_view desktop_id) {
  return desktop_id == "code.desktop" || desktop_id == "codium.desktop" || desktop_id == "code-insiders.desktop" ||
         desktop_id == "com.vscodium.codium.desktop" || desktop_id == "com.visualstudio.code.desktop";
}

std::vector<AppRecord> editor_apps() {
  // The plain packages' ids win over the Flatpak ones of the same editor.
  const auto rank = [](std::string_view id) {
    // Pairs compare by number first, then by id, so the choice between two entries does not depend
    // on the order in which GIO lists them.
    return std::pair{id == "code.desktop" || id == "codium.desktop" ? 0 : 1, std::string(id)};
  };
  // The map is keyed by the merge key, which both joins entries of one name and leaves the result
  // sorted by folded name.
  std::map<std::string, std::pair<std::pair<int, std::string>, AppRecord>> kept;
  GList* apps = g_app_info_get_all();
  for (GList* l = apps; l != nullptr; l = l->next) {
    GAppInfo* info = G_APP_INFO(l->data);
    const char* id = g_app_info_get_id(info);
    if (id == nullptr || *id == '\0' || !is_code_editor(id) || is_own_desktop_id(id) || !g_app_info_should_show(info) ||
        is_url_handler_app(id) || (!g_app_info_supports_files(info) && !g_app_info_supports_uris(info)))
      continue;
    auto record = app_record_of(info);
    if (!record) continue;
    const char* name = g_app_info_get_display_name(info);
    const std::string key = app_merge_key(name != nullptr ? name : "", id);
    auto found = kept.find(key);
    // A better-ranked entry replaces the one kept: of two entries with the same display name,
    // code.desktop (0) displaces com.visualstudio.code.desktop (1).
    if (found == kept.end() || rank(id) < found->second.first) kept.insert_or_assign(key, std::pair{rank(id), std::move(*record)});
  }
  g_list_free_full(apps, g_object_unref);
  std::vector<AppRecord> out;
  for (auto& [key, entry] : kept) out.push_back(std::move(entry.second));
  return out;
}

std::optional<std::string> app_categories(GAppInfo* info) {
  const char* id = info != nullptr ? g_app_info_get_id(info) : nullptr;
  if (id == nullptr) return std::nullopt;
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> out;
  const std::string relative = std::string("applications/") + id;
  // Looks in the user's data folder before the system ones, so a user's own copy of the desktop
  // file counts first. A file that is not found or has no such key gives nothing.
  if (g_key_file_load_from_data_dirs(file, relative.c_str(), nullptr, G_KEY_FILE_NONE, nullptr)) {
    if (gchar* value = g_key_file_get_string(file, "Desktop Entry", "Categories", nullptr)) {
      out = value;
      g_free(value);
    }
  }
  g_key_file_free(file);
  return out;
}

std::optional<AppRecord> text_editor_choice(GAppInfo* info) {
  const char* id = info != nullptr ? g_app_info_get_id(info) : nullptr;
  if (id == nullptr) return std::nullopt;
  const auto categories = app_categories(info);
  if (!categories) return std::nullopt;
  bool editor = false;
  // Compares whole entries between semicolons, so "Utility;TextEditor;" matches but "MyTextEditor"
  // does not. The last start may equal the length, giving one empty entry; end + 1 then passes the
  // length and ends the loop.
  for (std::size_t start = 0; start <= categories->size() && !editor;) {
    std::size_t end = categories->find(';', start);
    if (end == std::string::npos) end = categories->size();
    editor = std::string_view(*categories).substr(start, end - start) == "TextEditor";
    start = end + 1;
  }
  if (!editor || is_own_desktop_id(id) || !g_app_info_should_show(info) || is_url_handler_app(id)) return std::nullopt;
  if (!g_app_info_supports_files(info) && !g_app_info_supports_uris(info)) return std::nullopt;
  return app_record_of(info);
}

std::optional<AppRecord> text_editor_for_item(std::optional<std::string_view> content_type) {
  if (!content_type) return std::nullopt;
  const std::string type(*content_type);
  if (type.empty() || !g_content_type_is_a(type.c_str(), "text/plain")) return std::nullopt;
  // Without a default application the pointer is null, which text_editor_choice answers with
  // nothing, and the search goes on.
  for (const char* of : {type.c_str(), "text/plain"}) {
    Ref<GAppInfo> preferred = Ref<GAppInfo>::adopt(g_app_info_get_default_for_type(of, FALSE));
    if (auto choice = text_editor_choice(preferred.get())) return choice;
  }
  // Both functions take a type and return a list the caller owns, so one loop serves for the two;
  // the wider list is fetched only if the first had no text editor.
  for (GList* (*list)(const char*) : {&g_app_info_get_recommended_for_type, &g_app_info_get_all_for_type}) {
    GList* apps = list("text/plain");
    std::optional<AppRecord> choice;
    for (GList* l = apps; l != nullptr && !choice; l = l->next) choice = text_editor_choice(G_APP_INFO(l->data));
    // The choice holds copies, so the list can be freed before returning, whether or not one was
    // found.
    g_list_free_full(apps, g_object_unref);
    if (choice) return choice;
  }
  return std::nullopt;
}

}  // namespace tw
