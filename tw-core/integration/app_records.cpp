#include "tw-core/integration/app_records.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>

#include "tw-core/base/gobject.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

std::optional<AppRecord> app_record_of(GAppInfo* info) {
  if (info == nullptr || g_app_info_get_id(info) == nullptr) return std::nullopt;
  AppRecord r;
  r.desktop_id = g_app_info_get_id(info);
  const char* name = g_app_info_get_display_name(info);
  r.name = name != nullptr ? name : r.desktop_id;
  if (GIcon* icon = g_app_info_get_icon(info)) {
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
    if (!uris && !(has_local_path && g_app_info_supports_files(info))) continue;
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
  Ref<GAppInfo> preferred = Ref<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE));
  GList* recommended = g_app_info_get_recommended_for_type(type.c_str());
  std::vector<GAppInfo*> apps;
  if (preferred && g_app_info_get_id(preferred.get()) != nullptr) apps.push_back(preferred.get());
  for (GList* l = recommended; l != nullptr; l = l->next) apps.push_back(G_APP_INFO(l->data));
  std::vector<AppRecord> out = open_with_entries(apps, local_or_fuse_path(address).has_value());
  g_list_free_full(recommended, g_object_unref);
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::optional<std::string> app_categories(GAppInfo* info) {
  const char* id = info != nullptr ? g_app_info_get_id(info) : nullptr;
  if (id == nullptr) return std::nullopt;
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> out;
  const std::string relative = std::string("applications/") + id;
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
  for (const char* of : {type.c_str(), "text/plain"}) {
    Ref<GAppInfo> preferred = Ref<GAppInfo>::adopt(g_app_info_get_default_for_type(of, FALSE));
    if (auto choice = text_editor_choice(preferred.get())) return choice;
  }
  for (GList* (*list)(const char*) : {&g_app_info_get_recommended_for_type, &g_app_info_get_all_for_type}) {
    GList* apps = list("text/plain");
    std::optional<AppRecord> choice;
    for (GList* l = apps; l != nullptr && !choice; l = l->next) choice = text_editor_choice(G_APP_INFO(l->data));
    g_list_free_full(apps, g_object_unref);
    if (choice) return choice;
  }
  return std::nullopt;
}

}  // namespace tw
