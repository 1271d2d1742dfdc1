// The Help window: the user manual carried inside the program, one topic at a time, opened at the
// topic that fits what the window shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tw-app/dialog/window.hpp"

namespace tw {

class BrowserWindow;

struct HelpTopic {
  std::string title;  // as the manual writes it (English)
  std::string body;   // through the catalogue
};

// The manual's topics in order; text before the first "## " heading is not a topic.
std::vector<HelpTopic> help_topics(std::string_view manual);
std::string_view help_manual();

// "Settings and privacy", "Search", "Recycle Bin", "Network locations", "Drives and phones" or
// "Getting started", by what the window shows.
std::string contextual_help_topic(BrowserWindow& window);

// Builds, presents and runs the Help window at the topic (the first one for an unknown title).
TwDialog* show_help(BrowserWindow& window, std::string_view topic);

}  // namespace tw
