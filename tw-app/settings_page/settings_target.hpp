// What the Settings tab is asked to show: one of the nine categories, or a sub-page that one of
// them owns. Header only: launch requests and scripted scenes read it without the page's widgets.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace tw {

enum class SettingsCategory {
  General, Appearance, MenusAndShortcuts, FilesAndFolders, Archives, Confirmations, Search, DefaultApps, About
};
enum class SettingsSubpage { IndexedFolders, FolderSizes, Troubleshooting, KeyboardShortcuts };

inline constexpr std::array<std::pair<SettingsCategory, std::string_view>, 9> kSettingsCategoryIds{{
    {SettingsCategory::General, "general"},
    {SettingsCategory::Appearance, "appearance"},
    {SettingsCategory::MenusAndShortcuts, "menus-shortcuts"},
    {SettingsCategory::FilesAndFolders, "files"},
    {SettingsCategory::Archives, "archives"},
    {SettingsCategory::Confirmations, "confirmations"},
    {SettingsCategory::Search, "search"},
    {SettingsCategory::DefaultApps, "default-apps"},
    {SettingsCategory::About, "about"},
}};

struct SettingsSubpageEntry {
  SettingsSubpage subpage;
  std::string_view id;
  SettingsCategory owner;  // its back arrow and the category list show this one
};
inline constexpr std::array<SettingsSubpageEntry, 4> kSettingsSubpages{{
    {SettingsSubpage::IndexedFolders, "indexed-folders", SettingsCategory::Search},
    {SettingsSubpage::FolderSizes, "folder-sizes", SettingsCategory::FilesAndFolders},
    {SettingsSubpage::Troubleshooting, "troubleshooting", SettingsCategory::DefaultApps},
    {SettingsSubpage::KeyboardShortcuts, "keyboard-shortcuts", SettingsCategory::MenusAndShortcuts},
}};

[[nodiscard]] constexpr std::string_view settings_category_id(SettingsCategory category) {
  return kSettingsCategoryIds[static_cast<std::size_t>(category)].second;
}
[[nodiscard]] constexpr std::string_view settings_subpage_id(SettingsSubpage subpage) {
  return kSettingsSubpages[static_cast<std::size_t>(subpage)].id;
}
[[nodiscard]] constexpr SettingsCategory owning_category(SettingsSubpage subpage) {
  return kSettingsSubpages[static_cast<std::size_t>(subpage)].owner;
}

struct SettingsTarget {
  using Category = SettingsCategory;
  using Subpage = SettingsSubpage;
  std::variant<Category, Subpage> target = Category::General;

  // A category or sub-page id; "windows" and "brave" name the categories that hold those settings.
  [[nodiscard]] static constexpr std::optional<SettingsTarget> from_id(std::string_view id) {
    for (const auto& [category, name] : kSettingsCategoryIds)
      if (name == id) return SettingsTarget{category};
    for (const auto& entry : kSettingsSubpages)
      if (entry.id == id) return SettingsTarget{entry.subpage};
    if (id == "windows") return SettingsTarget{Category::General};
    if (id == "brave") return SettingsTarget{Category::DefaultApps};
    return std::nullopt;
  }
  // The stack page's name.
  [[nodiscard]] constexpr std::string_view id() const {
    if (const auto* subpage = std::get_if<Subpage>(&target)) return settings_subpage_id(*subpage);
    return settings_category_id(std::get<Category>(target));
  }
  // The category the list selects for it: a sub-page counts as its owner's.
  [[nodiscard]] constexpr Category category() const {
    if (const auto* subpage = std::get_if<Subpage>(&target)) return owning_category(*subpage);
    return std::get<Category>(target);
  }
  [[nodiscard]] constexpr bool is_subpage() const { return std::holds_alternative<Subpage>(target); }
  friend bool operator==(const SettingsTarget&, const SettingsTarget&) = default;
};

}  // namespace tw
