// Small pieces the quick preview and details pane tests share.
#pragma once

#include <cairo-pdf.h>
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

// A PDF of plain coloured pages, 300 by 400 points each, each a shade apart.
inline void write_pdf_pages(const std::string& path, int count) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 300, 400);
  cairo_t* cr = cairo_create(surface);
  for (int page = 0; page < count; ++page) {
    cairo_set_source_rgb(cr, 0.1 * page, 0.4, 0.6);
    cairo_paint(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace tw::testing
