// The window's colour-tag commands: toggling a tag on the selected items (written to their
// user.xdg.tags off the main thread) and searching the home folder for a tag; and the link
// target command, which shows the folder that holds a link's target with the target selected.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/entry/colour_tags.hpp"

namespace tw {

class BrowserWindow;

struct ColourTagOutcome {
  enum class Kind : std::uint8_t { Done, NotSupported, Failed };
  Kind kind = Kind::Done;
  std::string text;  // Failed: the first failure's text
  friend bool operator==(const ColourTagOutcome&, const ColourTagOutcome&) = default;
};

// Every path is tried in order; blocking (attribute calls), run it on a worker.
[[nodiscard]] ColourTagOutcome set_colour_tags_of_paths(const std::vector<std::string>& paths, ColourTag tag, bool add);
// "toggle-colour-tag": adds the tag to every selected item, or removes it when all have it.
void set_colour_tag_on_selection(BrowserWindow& window, std::string_view name);
// "search-colour-tag": the home folder with "tag:<name>" in the search box.
void open_colour_tag_search(BrowserWindow& window, std::string_view name);
// The translated shown name of a tag.
[[nodiscard]] std::string colour_tag_shown_name(ColourTag tag);

// "show-target" for the one selected item.
void show_link_target(BrowserWindow& window);
void show_link_target_task(const std::string& address, BrowserWindow& window);

}  // namespace tw
