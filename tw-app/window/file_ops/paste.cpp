#include "tw-app/window/file_ops/paste.hpp"

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

constexpr std::size_t kClipboardItemLimit = 100'000;
constexpr gsize kClipboardTextLimit = 64 * 1024 * 1024;
// Pictures larger than this many pixels are not pasted.
constexpr std::int64_t kPicturePixelLimit = 100'000'000;
constexpr const char* kCopiedFiles = "x-special/gnome-copied-files";

GdkClipboard* clipboard_of(BrowserWindow& window) { return gtk_widget_get_clipboard(GTK_WIDGET(window.widget())); }

// Reads a stream to its end, at most the limit, then hands the text on.
struct StreamRead {
  Ref<GInputStream> stream;
  std::string text;
  std::move_only_function<void(std::optional<std::string>)> done;
};

void read_more(std::unique_ptr<StreamRead> read) {
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(
      stream, 65536, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<StreamRead> read(static_cast<StreamRead*>(data));
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
        if (bytes == nullptr) return read->done(std::nullopt);
        gsize size = 0;
        const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (size == 0) {
          g_bytes_unref(bytes);
          return read->done(std::move(read->text));
        }
        read->text.append(chunk, size);
        g_bytes_unref(bytes);
        if (read->text.size() > kClipboardTextLimit) return read->done(std::nullopt);
        read_more(std::move(read));
      },
      read.release());
}

void read_clipboard_text(GdkClipboard* clipboard, const char* mime,
                         std::move_only_function<void(std::optional<std::string>)> done) {
  const char* mimes[] = {mime, nullptr};
  auto* pending = new std::move_only_function<void(std::optional<std::string>)>(std::move(done));
  gdk_clipboard_read_async(
      clipboard, mimes, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::move_only_function<void(std::optional<std::string>)>> done(
            static_cast<std::move_only_function<void(std::optional<std::string>)>*>(data));
        GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
        if (stream == nullptr) return (*done)(std::nullopt);
        read_more(std::make_unique<StreamRead>(StreamRead{Ref<GInputStream>::adopt(stream), {}, std::move(*done)}));
      },
      pending);
}

void paste_files(BrowserWindow& window, const std::string& destination, ClipboardFiles files) {
  if (files.uris.empty() || files.uris.size() > kClipboardItemLimit)
    return window.show_toast(translate("Select between 1 and 100,000 items."));
  const bool cut = files.cut;
  // Whole drives become shortcuts; the rest is copied or moved once those are made.
  PlaceSplit split = destination_place_name(window, files.uris);
  create_links_task(window, std::move(split.places), destination,
                    [cut, destination, others = std::move(split.others)](BrowserWindow& w, bool agreed) mutable {
                      if (!agreed || others.empty()) return;
                      transfer_items_task(w, std::move(others), destination, cut ? TransferMode::Move : TransferMode::Copy,
                                          [cut](BrowserWindow& done, const TransferOutcome& outcome) {
                                            // Cut items now live elsewhere: pasting them again would find nothing.
                                            if (cut && outcome.report.report.failures.empty()) {
                                              GdkClipboard* clipboard = clipboard_of(done);
                                              if (gdk_clipboard_is_local(clipboard)) gdk_clipboard_set_content(clipboard, nullptr);
                                            }
                                          });
                    });
}

void paste_picture(BrowserWindow& window, const std::string& destination) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  auto* context = new std::pair<WeakObject<TwBrowserWindow>, std::string>(weak, destination);
  gdk_clipboard_read_texture_async(
      clipboard_of(window), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::pair<WeakObject<TwBrowserWindow>, std::string>> context(
            static_cast<std::pair<WeakObject<TwBrowserWindow>, std::string>*>(data));
        GdkTexture* texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, nullptr);
        Ref<TwBrowserWindow> alive = context->first.lock();
        if (!alive) {
          if (texture) g_object_unref(texture);
          return;
        }
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (texture == nullptr) return w.show_toast(translate("Nothing to paste here."));
        const std::int64_t pixels =
            static_cast<std::int64_t>(gdk_texture_get_width(texture)) * gdk_texture_get_height(texture);
        if (pixels > kPicturePixelLimit) {
          g_object_unref(texture);
          return w.show_toast(translate("The picture on the clipboard is too large to paste."));
        }
        GBytes* png = gdk_texture_save_to_png_bytes(texture);
        g_object_unref(texture);
        gsize size = 0;
        const auto* data_bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
        std::vector<std::uint8_t> content(data_bytes, data_bytes + size);
        g_bytes_unref(png);
        const std::string folder = item_uri(context->second);
        run_window_job<std::string>(
            w, translate("Pasting a picture…"),
            [folder, content = std::move(content)](OperationContext& op, const ProgressSender&) {
              return create_new_file(folder, translate("Pasted picture") + ".png", content, op.cancellable.get());
            },
            [folder](BrowserWindow& done_window, std::expected<std::string, FileOpError> made) {
              if (!made) return done_window.show_toast(made.error().message());
              reveal_items(done_window, folder, {*made});
            });
      },
      context);
}

void paste_clipboard_content_task(BrowserWindow& window, std::string destination) {
  GdkClipboard* clipboard = clipboard_of(window);
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  WeakObject<TwBrowserWindow> weak(window.widget());
  if (gdk_content_formats_contain_mime_type(formats, kCopiedFiles)) {
    return read_clipboard_text(clipboard, kCopiedFiles, [weak, destination](std::optional<std::string> text) {
      Ref<TwBrowserWindow> alive = weak.lock();
      if (!alive) return;
      BrowserWindow& w = BrowserWindow::of(alive.get());
      auto files = text ? parse_copied_files(*text) : std::nullopt;
      if (!files) return w.show_toast(translate("Nothing to paste here."));
      paste_files(w, destination, std::move(*files));
    });
  }
  if (gdk_content_formats_contain_mime_type(formats, "text/uri-list")) {
    return read_clipboard_text(clipboard, "text/uri-list", [weak, destination](std::optional<std::string> text) {
      Ref<TwBrowserWindow> alive = weak.lock();
      if (!alive) return;
      BrowserWindow& w = BrowserWindow::of(alive.get());
      ClipboardFiles files;
      if (text) files.uris = parse_uri_list(*text);
      if (files.uris.empty()) return w.show_toast(translate("Nothing to paste here."));
      paste_files(w, destination, std::move(files));
    });
  }
  if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) ||
      gdk_content_formats_contain_mime_type(formats, "image/png"))
    return paste_picture(window, destination);
  window.show_toast(translate("Nothing to paste here."));
}

}  // namespace

std::optional<ClipboardFiles> parse_copied_files(std::string_view text) {
  ClipboardFiles files;
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    if (first) {
      first = false;
      if (line == "cut") files.cut = true;
      else if (line != "copy") return std::nullopt;
      continue;
    }
    if (line.empty()) continue;
    // Only absolute URIs: a bare word is not an item.
    if (!g_uri_is_valid(std::string(line).c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
    files.uris.emplace_back(line);
    if (files.uris.size() > kClipboardItemLimit) return std::nullopt;
  }
  if (files.uris.empty()) return std::nullopt;
  return files;
}

std::vector<std::string> parse_uri_list(std::string_view text) {
  std::vector<std::string> out;
  gchar** uris = g_uri_list_extract_uris(std::string(text).c_str());
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr && out.size() <= kClipboardItemLimit; ++uri)
    if (g_uri_is_valid(*uri, G_URI_FLAGS_NONE, nullptr)) out.emplace_back(*uri);
  g_strfreev(uris);
  return out;
}

void paste_task(BrowserWindow& window, std::optional<std::string> destination) {
  if (!destination) {
    if (SearchBox::has_search_text(window.parts().search_box)) return window.show_toast(translate("Open the destination folder before pasting."));
    const std::string shown = window.current_location();
    if (shown.empty() || shown.starts_with("tw:")) return window.show_toast(translate("This location is unavailable"));
    if (shown.starts_with("tw-zip:"))
      return window.show_toast(translate("An archive is read-only. Extract it to add items."));
    destination = shown;
  }
  paste_clipboard_content_task(window, std::move(*destination));
}

void paste_into_folder_task(BrowserWindow& window, std::string folder) {
  if (folder.empty() || folder.starts_with("tw:") || folder.starts_with("tw-zip:")) return;
  paste_clipboard_content_task(window, std::move(folder));
}

// The formats are known locally (the display keeps them): reading them costs no round trip.
ClipboardContentKind clipboard_kind(BrowserWindow& window) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_of(window));
  if (gdk_content_formats_contain_mime_type(formats, kCopiedFiles) ||
      gdk_content_formats_contain_mime_type(formats, "text/uri-list") ||
      gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST))
    return ClipboardContentKind::Files;
  if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) ||
      gdk_content_formats_contain_mime_type(formats, "image/png"))
    return ClipboardContentKind::Picture;
  return ClipboardContentKind::Nothing;
}

}  // namespace tw
