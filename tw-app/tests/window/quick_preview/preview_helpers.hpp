// Small pieces the quick preview and details pane tests share.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-core/entry/entry.hpp"

namespace tw::testing {

// An entry by name and content type, under file:///tmp unless an address is given.
inline Entry preview_entry(std::string name, std::optional<std::string> type, std::string uri = "") {
  Entry e;
  e.uri = uri.empty() ? "file:///tmp/" + name : uri;
  e.name = std::move(name);
  e.content_type = std::move(type);
  return e;
}

inline std::string buffer_text(GtkTextView* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* chars = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string out(chars);
  g_free(chars);
  return out;
}

}  // namespace tw::testing
