#include "tw-app/window/file_ops/clipboard_items.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

std::string copied_files_text(ClipboardMode mode, const std::vector<std::string>& uris) {
  std::string text = mode == ClipboardMode::Cut ? "cut" : "copy";
  for (const std::string& uri : uris) {
    text += '\n';
    text += uri;
  }
  return text;
}

void copy_items_to_clipboard(BrowserWindow& window, ClipboardMode mode, const std::vector<std::string>& addresses) {
  if (addresses.empty() || addresses.size() > 100'000)
    return window.show_toast(translate("Select between 1 and 100,000 items."));
  GSList* files = nullptr;
  std::vector<std::string> uris;
  for (auto it = addresses.rbegin(); it != addresses.rend(); ++it) {
    GFile* file = address_scheme(*it) ? g_file_new_for_uri(it->c_str()) : g_file_new_for_path(it->c_str());
    gchar* uri = g_file_get_uri(file);
    uris.insert(uris.begin(), uri);
    g_free(uri);
    files = g_slist_prepend(files, file);
  }
  GdkFileList* list = gdk_file_list_new_from_list(files);
  g_slist_free_full(files, g_object_unref);

  const std::string special = copied_files_text(mode, uris);
  std::string uri_list;
  for (const std::string& uri : uris) uri_list += uri + "\r\n";
  std::string plain;
  for (const std::string& uri : uris) plain += (plain.empty() ? "" : "\n") + uri;

  GBytes* special_bytes = g_bytes_new(special.data(), special.size());
  GBytes* uri_bytes = g_bytes_new(uri_list.data(), uri_list.size());
  GdkContentProvider* providers[] = {
      gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list),
      gdk_content_provider_new_for_bytes("x-special/gnome-copied-files", special_bytes),
      gdk_content_provider_new_for_bytes("text/uri-list", uri_bytes),
      gdk_content_provider_new_typed(G_TYPE_STRING, plain.c_str()),
  };
  g_bytes_unref(special_bytes);
  g_bytes_unref(uri_bytes);
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  GdkContentProvider* all = gdk_content_provider_new_union(providers, G_N_ELEMENTS(providers));
  if (!gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(window.widget())), all))
    window.show_toast(translate("The desktop clipboard could not be claimed."));
  g_object_unref(all);
}

}  // namespace tw
