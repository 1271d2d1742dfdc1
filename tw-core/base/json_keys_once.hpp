// JSON read with every object's keys given once: a key given twice makes the whole text invalid,
// where the parser itself would keep the last value. Files and answers the program reads back
// must mean one thing only.
#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The parsed value, or a discarded one (`is_discarded()`) for bad JSON or a key given twice.
inline nlohmann::json parse_json_keys_once(std::string_view text) {
  std::vector<std::set<std::string>> seen;
  bool twice = false;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::object_start) seen.emplace_back();
    else if (event == nlohmann::json::parse_event_t::object_end && !seen.empty()) seen.pop_back();
    else if (event == nlohmann::json::parse_event_t::key && !seen.empty() &&
             !seen.back().insert(parsed.get<std::string>()).second)
      twice = true;
    return true;
  };
  nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), watch, false);
  if (twice) return nlohmann::json(nlohmann::json::value_t::discarded);
  return parsed;
}

}  // namespace tw
