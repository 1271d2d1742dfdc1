// A JSON string written straight into a buffer, as nlohmann's dump writes valid UTF-8 (quotes,
// backslashes and control bytes escaped, everything else as it is): for writers of many strings
// that need not build a document first. The text must be valid UTF-8.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace tw {

inline void append_json_text(std::string& out, std::string_view text) {
  out.push_back('"');
  // Nearly every address and name needs no escape at all and is copied as it stands.
  if (std::ranges::all_of(text, [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; })) {
    out.append(text);
    out.push_back('"');
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (byte < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace tw
