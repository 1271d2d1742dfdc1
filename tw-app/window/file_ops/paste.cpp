#include "tw-app/window/file_ops/paste.hpp"

#include <algorithm>
#include <memory>

#include "tw-app/app_context/clipboard_keeper.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/clipboard/pasted_file.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Pictures larger than this many pixels are not pasted.
constexpr std::int64_t kPicturePixelLimit = 100'000'000;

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
        if (read->text.size() > kClipboardSizeLimit) return read->done(std::nullopt);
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

// After a cut, the moved items leave the window's record; the keeper remembers them (and their
// local forms, which other formats carry) so the spent cut is not pasted again.
void forget_moved(BrowserWindow& window, const std::string& token, const OperationReport& report) {
  std::vector<std::string> moved;
  for (const auto& [source, destination] : report.pairs) moved.push_back(source);
  ClipboardPayload* kept = window_clipboard_payload(window);
  if (kept == nullptr || !kept->remove_moved(token, moved)) return;
  LocalUriCache cache;
  const std::size_t count = moved.size();
  for (std::size_t i = 0; i < count; ++i)
    if (std::string local = local_uri_for_clipboard(moved[i], cache); local != moved[i]) moved.push_back(std::move(local));
  window_clipboard_keeper(window).remember_moved(token, moved);
  if (!kept->uris.empty()) claim_clipboard(window, *kept);
}

void paste_files(BrowserWindow& window, const std::string& destination, ClipboardPayload files) {
  const bool cut = files.mode == ClipboardMode::Move;
  // Whole drives become shortcuts; the rest is copied or moved once those are made.
  PlaceSplit split = destination_place_name(window, files.uris);
  create_links_task(window, std::move(split.places), destination,
                    [cut, destination, token = std::move(files.token), others = std::move(split.others)](
                        BrowserWindow& w, bool agreed) mutable {
                      if (!agreed || others.empty()) return;
                      transfer_items_task(w, std::move(others), destination, cut ? TransferMode::Move : TransferMode::Copy,
                                          [cut, token](BrowserWindow& done, const TransferOutcome& outcome) {
                                            if (cut) forget_moved(done, token, outcome.report.report);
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
              return create_new_file(folder, pasted_picture_name("png"), content, op.cancellable.get());
            },
            [folder](BrowserWindow& done_window, std::expected<std::string, FileOpError> made) {
              if (!made) return done_window.show_toast(made.error().message());
              reveal_items(done_window, folder, {*made});
            });
      },
      context);
}

using PayloadRead = std::move_only_function<void(std::optional<ClipboardPayload>)>;

struct ParseJob {
  ClipboardFlavour flavour;
  std::string data;
  std::optional<std::string> marker;
  std::optional<ClipboardPayload> result;
};

// Foreign content of up to 32 MiB is parsed on the worker pool, away from the main loop.
void parse_on_worker(ParseJob job, PayloadRead done) {
  GTask* task = task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PayloadRead> reply(static_cast<PayloadRead*>(data));
        auto* parsed = static_cast<ParseJob*>(g_task_get_task_data(G_TASK(result)));
        (*reply)(std::move(parsed->result));
      },
      new PayloadRead(std::move(done)));
  g_task_set_task_data(task, new ParseJob(std::move(job)), [](gpointer data) { delete static_cast<ParseJob*>(data); });
  task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* parsed = static_cast<ParseJob*>(data);
    std::optional<std::string_view> marker;
    if (parsed->marker) marker = *parsed->marker;
    parsed->result = parse_clipboard_flavour(parsed->flavour, parsed->data, marker);
    task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

// Tries the offered file formats in order from `next`; the first that gives a record wins.
void read_clipboard_payload(Ref<GdkClipboard> clipboard, std::size_t next, PayloadRead done) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard.get());
  while (next < std::size(kClipboardFlavours) &&
         !gdk_content_formats_contain_mime_type(formats, clipboard_flavour_mime(kClipboardFlavours[next])))
    ++next;
  if (next == std::size(kClipboardFlavours)) return done(std::nullopt);
  const ClipboardFlavour flavour = kClipboardFlavours[next];
  auto parse = [clipboard, next, flavour](std::optional<std::string> text, std::optional<std::string> marker,
                                          PayloadRead reply) mutable {
    if (!text) return read_clipboard_payload(std::move(clipboard), next + 1, std::move(reply));
    parse_on_worker(ParseJob{flavour, std::move(*text), std::move(marker), std::nullopt},
                    [clipboard, next, reply = std::move(reply)](std::optional<ClipboardPayload> payload) mutable {
                      if (payload) return reply(std::move(payload));
                      read_clipboard_payload(std::move(clipboard), next + 1, std::move(reply));
                    });
  };
  GdkClipboard* raw = clipboard.get();
  const bool with_marker = flavour == ClipboardFlavour::UriList &&
                           gdk_content_formats_contain_mime_type(formats, kKdeCutSelectionMime);
  read_clipboard_text(raw, clipboard_flavour_mime(flavour),
                      [raw_clipboard = Ref<GdkClipboard>::share(raw), with_marker, parse = std::move(parse),
                       done = std::move(done)](std::optional<std::string> text) mutable {
                        if (!with_marker || !text) return parse(std::move(text), std::nullopt, std::move(done));
                        read_clipboard_text(raw_clipboard.get(), kKdeCutSelectionMime,
                                            [text = std::move(text), parse = std::move(parse),
                                             done = std::move(done)](std::optional<std::string> marker) mutable {
                                              parse(std::move(text), std::move(marker), std::move(done));
                                            });
                      });
}

bool offers_files(GdkContentFormats* formats) {
  return std::ranges::any_of(kClipboardFlavours, [&](ClipboardFlavour flavour) {
    return gdk_content_formats_contain_mime_type(formats, clipboard_flavour_mime(flavour));
  });
}

void paste_clipboard_content_task(BrowserWindow& window, std::string destination) {
  GdkClipboard* clipboard = clipboard_of(window);
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  WeakObject<TwBrowserWindow> weak(window.widget());
  if (offers_files(formats)) {
    return read_clipboard_payload(Ref<GdkClipboard>::share(clipboard), 0,
                                  [weak, destination](std::optional<ClipboardPayload> payload) {
                                    Ref<TwBrowserWindow> alive = weak.lock();
                                    if (!alive) return;
                                    BrowserWindow& w = BrowserWindow::of(alive.get());
                                    ClipboardKeeper& keeper = window_clipboard_keeper(w);
                                    // A cut whose items were all moved already has nothing left to paste.
                                    if (!payload || keeper.all_moved(*payload))
                                      return w.show_toast(translate("Nothing to paste here."));
                                    keeper.clear_cut();
                                    paste_files(w, destination, std::move(*payload));
                                  });
  }
  if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) ||
      gdk_content_formats_contain_mime_type(formats, "image/png"))
    return paste_picture(window, destination);
  window.show_toast(translate("Nothing to paste here."));
}

}  // namespace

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
  if (offers_files(formats) || gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST))
    return ClipboardContentKind::Files;
  if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) ||
      gdk_content_formats_contain_mime_type(formats, "image/png"))
    return ClipboardContentKind::Picture;
  return ClipboardContentKind::Nothing;
}

}  // namespace tw
