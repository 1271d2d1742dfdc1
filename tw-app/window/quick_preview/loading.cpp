// Showing one item in the card: its header, its kind, and the load that runs 90 ms after the
// last step, off the main thread, with each result checked against the card's generation.
#include <gio/gio.h>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/player/player_stream.hpp"
#include "tw-app/player/video_widget.hpp"
#include "tw-app/picture_guard/source.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/preview_request.hpp"
#include "tw-app/window/quick_preview/archive/archive_list.hpp"
#include "tw-app/window/quick_preview/code/code_view.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/quick_preview/table/table_view.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/preview/code_text.hpp"
#include "tw-core/preview/font_sample.hpp"
#include "tw-core/preview/preview_file.hpp"
#include "tw-core/preview/table_text.hpp"

namespace tw {

namespace {

constexpr const char* kNoPreview = "No preview available.";
constexpr guint kLoadDelayMs = 90;

// A snapshot of all that a load needs, copied into its callbacks so that they never reach back to
// the list item. The window is held weakly, and the generation tells whether the card still shows
// this item when a result arrives.
struct LoadRequest {
  WeakObject<TwBrowserWindow> window;
  std::uint64_t generation = 0;
  Entry entry;
  std::string source;
  PreviewKind kind;
  // Set when remote previews are off: a path on a network or FUSE mount then counts as no path.
  bool skip_network_files = false;
  std::uint32_t art = 0;
};

// Blocking work on GLib's worker pool, its result handed back on this thread's main context.
template <typename Result>
void run_blocking(Ref<GCancellable> cancellable, std::move_only_function<Result()> job,
                  std::move_only_function<void(Result)> done) {
  // The runner is generic in its result, so despite its name it carries the path, picture, code,
  // table and font jobs too.
  run_archive_task<Result>(std::move(cancellable), std::move(job), std::move(done));
}

// An empty texture means failure. The sizes are those of the source picture, not of the decoded
// texture, and stay 0 for a thumbnail.
struct PictureOutcome {
  Ref<GdkTexture> texture;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Runs on a worker thread. The texture can be built here because a GdkTexture is immutable and may
// pass between threads.
PictureOutcome preview_picture_task(const std::string& path, int box, GCancellable* cancellable) {
  UniqueFd fd = open_preview_file(path);
  if (!fd) return {};
  // The released descriptor belongs to the reader from here on, so fd no longer closes it.
  PictureResult decoded =
      decode_picture(PictureSource::reader(descriptor_reader(fd.release())), box, box, kPictureLimits, cancellable);
  if (!decoded || !decoded->pixbuf) return {};
  return {adopt(gdk_texture_new_for_pixbuf(decoded->pixbuf.get())), decoded->source_width, decoded->source_height};
}

// The worker steps of the readers: each owns its inputs and touches no widget.
std::optional<CodePreview> preview_code_task(const std::string& path, const std::string& syntax, bool dark,
                                             GCancellable* cancellable) {
  return show_code_preview(path, syntax, dark, cancellable);
}

std::optional<TablePreview> preview_table_task(const std::string& path, char delimiter, GCancellable* cancellable) {
  return read_table_preview(path, delimiter, cancellable);
}

// The colour goes in as a value because the sample comes back as finished pixels, which do not
// follow a later change of the card's look.
std::optional<FontPreview> preview_font_task(const std::string& path, int width, int scale, std::uint32_t colour,
                                             GCancellable* cancellable) {
  return render_font_preview(path, width, scale, colour, cancellable);
}

// Dereferences without a test, so it may be called only where the window has its card; show_item
// checks the pointer before anything is started.
QuickPreview& card_of(BrowserWindow& window) { return *window.built().quick_preview; }

// Kept at 1 or more because present_font_sample divides by it.
int scale_of(QuickPreview& preview) { return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(preview.layer)), 1); }

void present_picture(QuickPreview& preview, const PictureOutcome& picture, bool with_size) {
  GtkWidget* view = gtk_picture_new_for_paintable(GDK_PAINTABLE(picture.texture.get()));
  // Large pictures shrink to fit, while small ones keep their own size instead of being blown up.
  gtk_picture_set_content_fit(GTK_PICTURE(view), GTK_CONTENT_FIT_SCALE_DOWN);
  gtk_picture_set_can_shrink(GTK_PICTURE(view), TRUE);
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_widget_add_css_class(view, "quick-preview-picture");
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Preview").c_str(), -1);
  preview.show_body(view, BodyKind::Picture);
  // Left out for a thumbnail, whose outcome carries no source size and would read as 0 by 0.
  if (with_size) preview.add_fact(std::format("{} \u00D7 {}", picture.width, picture.height));
}

void present_code(QuickPreview& preview, CodePreview code, std::string_view syntax, bool dark) {
  // The reader cannot name the syntax: the view's highlighter chooses it, here on the main thread.
  code.syntax_name = code_syntax_name(syntax);
  // The dark flag is the one the worker read the text with, so the reader and the view agree on
  // one look.
  preview.show_body(expanding_scroller(new_code_view(code, syntax, dark)), BodyKind::Code);
  preview.add_fact(code.syntax_name);
}

void present_table(QuickPreview& preview, std::optional<TablePreview> table, std::uint32_t art) {
  // A table without rows is treated like a failed read.
  if (!table || table->rows.empty()) {
    preview.show_note(art, kNoPreview);
    return;
  }
  // Taken before the table is moved into the view, after which its rows could no longer be
  // counted.
  const std::string note = table_note(table->rows.size(), table->truncated);
  preview.show_body(build_table_view(std::move(*table)), BodyKind::Table);
  preview.add_fact(note);
}

void present_font_sample(QuickPreview& preview, FontPreview font, int scale) {
  // The texture takes the pixels without a copy and frees them with itself.
  auto* pixels = new std::vector<std::uint8_t>(std::move(font.pixels));
  // The bytes point into the vector's own buffer, so the free function is given the vector itself
  // and deletes it when the last reference goes. Only the vector's address may be passed there,
  // not the data pointer.
  GBytes* bytes = g_bytes_new_with_free_func(pixels->data(), pixels->size(),
                                             +[](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, pixels);
  // Each row takes four bytes a pixel without padding, so a sample 600 wide has a stride of 2400.
  // The pixel buffer must hold at least that times the height.
  GdkTexture* texture = gdk_memory_texture_new(int(font.width), int(font.height), GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes,
                                               gsize(font.width) * 4);
  // The texture holds its own reference to the bytes, and the picture below holds one to the
  // texture, so the local ones are dropped.
  g_bytes_unref(bytes);
  GtkWidget* view = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
  g_object_unref(texture);
  gtk_picture_set_content_fit(GTK_PICTURE(view), GTK_CONTENT_FIT_CONTAIN);
  gtk_picture_set_can_shrink(GTK_PICTURE(view), FALSE);
  // Start alignment puts the sample in the top left corner rather than letting it spread over the
  // scroller.
  gtk_widget_set_halign(view, GTK_ALIGN_START);
  gtk_widget_set_valign(view, GTK_ALIGN_START);
  gtk_widget_set_size_request(view, int(font.width) / scale, int(font.height) / scale);
  preview.show_body(expanding_scroller(view), BodyKind::Font);
  preview.add_fact(font.name);
}

void present_media(QuickPreview& preview, const std::string& path, bool video, const LoadRequest& request) {
  // The player runs in a helper process; a file that an operation is changing is refused.
  const auto [width, height] = preview.body_size();
  const int scale = scale_of(preview);
  // The size is passed in device pixels: a body of 1256 by 712 at scale 2 asks for 2512 by 1424.
  // Neither side goes below 1.
  Ref<TwPlayerStream> player =
      PlayerStream::start(path, request.source, video ? PlayerKind::Video : PlayerKind::Audio,
                          std::uint32_t(std::max(width * scale, 1)), std::uint32_t(std::max(height * scale, 1)));
  // The stream may come back already in error. That has to be tested here, since the error handler
  // is connected later and would hear only new changes.
  if (gtk_media_stream_get_error(GTK_MEDIA_STREAM(player.get())) != nullptr) {
    preview.show_note(request.art, kNoPreview);
    return;
  }
  GtkMediaStream* stream = GTK_MEDIA_STREAM(player.get());
  GtkWidget* body = nullptr;
  if (video) {
    body = video_widget_new(stream);
    gtk_widget_set_hexpand(body, TRUE);
    gtk_widget_set_vexpand(body, TRUE);
  } else {
    // Sound has no picture of its own, so the item's icon stands above the controls.
    body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_valign(body, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(body, TRUE);
    gtk_widget_set_vexpand(body, TRUE);
    TwArtImage* art = ArtImage::create();
    ArtImage::set_art(art, request.art, 96);
    gtk_box_append(GTK_BOX(body), GTK_WIDGET(art));
    gtk_box_append(GTK_BOX(body), media_controls_new(stream));
  }
  preview.show_body(body, BodyKind::Media);
  // The card takes its own reference, as the local one ends with this function.
  preview.player = share(stream);
  // The handlers can run after the card has moved on, so they carry a weak window and the
  // generation instead of the card itself.
  const WeakObject<TwBrowserWindow> window = request.window;
  const std::uint64_t generation = request.generation;
  const std::uint32_t art = request.art;
  connect(player.get(), "released", [window, generation, art](TwPlayerStream*) {
    BrowserWindow* w = QuickPreview::current_window(window, generation);
    if (w == nullptr) return;
    // The card lets go of the player before the note takes the body's place.
    card_of(*w).player = {};
    card_of(*w).show_note(art, kNoPreview);
  }).release();
  connect(stream, "notify::prepared", [window, generation](GtkMediaStream* s, GParamSpec*) {
    QuickPreview::on_stream_prepared(s, window, generation);
  }).release();
  connect(stream, "notify::error", [window, generation, art](GtkMediaStream* s, GParamSpec*) {
    QuickPreview::on_stream_error(s, window, generation, art);
  }).release();
  // Playing starts last, once the handlers are in place, so that an early signal is not missed.
  gtk_media_stream_play(stream);
}

void present_archive_listing(QuickPreview& preview, const ArchiveBrowseResult& listing, std::uint32_t art) {
  // The listing has ended either way, so its cancellable is dropped before the result is looked
  // at.
  preview.listing = {};
  if (!listing) {
    preview.show_note(art, kNoPreview);
    return;
  }
  preview.show_body(archive_list_body(*listing), BodyKind::Archive);
}

void load_archive(const LoadRequest& request) {
  BrowserWindow* window = QuickPreview::current_window(request.window, request.generation);
  if (window == nullptr) return;
  QuickPreview& preview = card_of(*window);
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  // The listing has a cancellable of its own, kept apart from load_cancellable, which start_load
  // has already set.
  preview.listing = cancellable;
  // Captures everything by value, because it may run at once or only after the mount check below
  // has come back.
  auto list = [request, cancellable] {
    list_archive_async(default_archive_access(), request.source, "", cancellable,
                       [request](ArchiveBrowseResult listing) {
                         if (BrowserWindow* w = QuickPreview::current_window(request.window, request.generation))
                           present_archive_listing(card_of(*w), listing, request.art);
                       });
  };
  if (!request.skip_network_files) {
    list();
    return;
  }
  // Remote previews are off: an archive on a network mount is not read.
  run_blocking<std::optional<std::string>>(
      cancellable, [source = request.source] { return preview_local_path_task(source, true); },
      [request, list = std::move(list)](std::optional<std::string> path) mutable {
        // The card may have moved on during the check, so the generation is tested again before
        // the listing starts. The path only answers whether reading is allowed; the listing itself
        // works from the address.
        BrowserWindow* w = QuickPreview::current_window(request.window, request.generation);
        if (w == nullptr) return;
        if (!path) card_of(*w).show_note(request.art, kNoPreview);
        else list();
      });
}

// Runs on the main thread with a resolved path. Body size, scale and colours are read from the
// widgets here and handed to the workers as plain values, because a worker must not touch a
// widget.
void load_with_path(LoadRequest request, std::string path) {
  BrowserWindow* window = QuickPreview::current_window(request.window, request.generation);
  if (window == nullptr) return;
  QuickPreview& preview = card_of(*window);
  const auto [width, height] = preview.body_size();
  const int scale = scale_of(preview);
  Ref<GCancellable> cancellable = preview.load_cancellable;
  using T = PreviewKind::Type;
  switch (request.kind.type) {
    case T::Picture: {
      // A square of the longer side in device pixels: a body of 1256 by 712 at scale 2 gives a box
      // of 2512.
      const int box = std::max(width, height) * scale;
      run_blocking<PictureOutcome>(
          cancellable, [path, box, cancellable] { return preview_picture_task(path, box, cancellable.get()); },
          [request, cancellable](PictureOutcome picture) {
            // Every callback begins with this test; a null window means that the result is for an
            // item no longer shown, and it is dropped.
            BrowserWindow* w = QuickPreview::current_window(request.window, request.generation);
            if (w == nullptr) return;
            if (picture.texture) {
              present_picture(card_of(*w), picture, true);
              return;
            }
            // The decoder refused it: the thumbnail service may still draw it (a cancelled load does not ask).
            std::optional<ThumbnailRequest> thumbnail = thumbnail_request_for_entry(request.entry, 1024);
            // Without a content type there is no request to make, so the note is shown straight
            // away.
            if (!thumbnail || g_cancellable_is_cancelled(cancellable.get())) {
              card_of(*w).show_note(request.art, kNoPreview);
              return;
            }
            // A second asynchronous step, so its callback has to test the generation once more.
            thumbnails::request(*thumbnail, cancellable.get(), [request](Ref<GdkTexture> texture) {
              BrowserWindow* again = QuickPreview::current_window(request.window, request.generation);
              if (again == nullptr) return;
              if (texture) present_picture(card_of(*again), PictureOutcome{texture}, false);
              else card_of(*again).show_note(request.art, kNoPreview);
            });
          });
      return;
    }
    // Media skips the worker pool: the player is started from the main thread and reports back
    // through signals.
    case T::Video:
    case T::Audio:
      present_media(preview, path, request.kind.type == T::Video, request);
      return;
    case T::Code: {
      // Light text means a dark card. The value is captured once, so the worker and the view use
      // the same look even if the theme changes in between.
      const bool dark = preview.text_is_light();
      run_blocking<std::optional<CodePreview>>(
          cancellable,
          [path, syntax = request.kind.syntax, dark, cancellable] {
            return preview_code_task(path, syntax, dark, cancellable.get());
          },
          [request, dark](std::optional<CodePreview> code) {
            BrowserWindow* w = QuickPreview::current_window(request.window, request.generation);
            if (w == nullptr) return;
            if (code) present_code(card_of(*w), std::move(*code), request.kind.syntax, dark);
            else card_of(*w).show_note(request.art, kNoPreview);
          });
      return;
    }
    case T::Table:
      run_blocking<std::optional<TablePreview>>(
          cancellable,
          [path, delimiter = request.kind.delimiter, cancellable] {
            // The delimiter was fixed by the extension in preview_kind_of: a comma for csv, a tab
            // for tsv and tab.
            return preview_table_task(path, delimiter, cancellable.get());
          },
          [request](std::optional<TablePreview> table) {
            if (BrowserWindow* w = QuickPreview::current_window(request.window, request.generation))
              present_table(card_of(*w), std::move(table), request.art);
          });
      return;
    case T::Font: {
      // Read here because the worker draws the sample in the card's text colour but may not ask
      // the widget for it.
      const std::uint32_t colour = preview.text_rgb();
      run_blocking<std::optional<FontPreview>>(
          cancellable,
          [path, width, scale, colour, cancellable] {
            return preview_font_task(path, width, scale, colour, cancellable.get());
          },
          [request, scale](std::optional<FontPreview> font) {
            BrowserWindow* w = QuickPreview::current_window(request.window, request.generation);
            if (w == nullptr) return;
            if (font) present_font_sample(card_of(*w), std::move(*font), scale);
            else card_of(*w).show_note(request.art, kNoPreview);
          });
      return;
    }
    // Documents, folders and items without a preview are settled in show_item, and archives in
    // start_load. A kind added without a case of its own ends here with the note.
    default:
      preview.show_note(request.art, kNoPreview);
      return;
  }
}

void start_load(LoadRequest request) {
  BrowserWindow* window = QuickPreview::current_window(request.window, request.generation);
  if (window == nullptr) return;
  QuickPreview& preview = card_of(*window);
  // Each load gets a fresh cancellable, since one that was cancelled for an earlier item would
  // stop this one at once.
  preview.load_cancellable = adopt(g_cancellable_new());
  // Archives are listed from their address, so they leave before the path look-up.
  if (request.kind.type == PreviewKind::Type::Archive) {
    load_archive(request);
    return;
  }
  // Copied out first, because the request is moved into the second callback within the same call
  // and the order in which arguments are evaluated is not fixed.
  const std::string source = request.source;
  const bool local_only = request.skip_network_files;
  // The look-up gets no cancellable; if the card moves on meanwhile, its result is dropped by the
  // generation test.
  run_blocking<std::optional<std::string>>(
      nullptr, [source, local_only] { return preview_local_path_task(source, local_only); },
      [request = std::move(request)](std::optional<std::string> path) mutable {
        BrowserWindow* w = QuickPreview::current_window(request.window, request.generation);
        if (w == nullptr) return;
        // No path covers both an address that has none and a file on a mount that the preference
        // rules out.
        if (!path) card_of(*w).show_note(request.art, kNoPreview);
        else load_with_path(std::move(request), std::move(*path));
      });
}

bool treated_as_remote(BrowserWindow& window, const Entry& entry, const std::string& source) {
  // With remote previews on, nothing counts as remote and the remaining tests do not matter.
  if (window.preferences_snapshot().view_options.remote_previews) return false;
  // One remote address is enough: the folder being shown, the entry itself, or the file that a
  // recent entry points to.
  if (location_is_remote(window.current_location()) || location_is_remote(entry.uri) ||
      (entry.meta.recent_target && location_is_remote(*entry.meta.recent_target)))
    return true;
  // An SMB source counts as remote as well, judged by its scheme alone.
  std::optional<SchemeSplit> scheme = address_scheme(source);
  return scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb;
}

}  // namespace

void QuickPreview::show_item(BrowserWindow& window, guint position, TwFileItem* item) {
  QuickPreview* preview = window.built().quick_preview;
  if (preview == nullptr) return;
  // Work for the previous item is called off first, before this item's kind is worked out and its
  // request is made.
  preview->cancel_pending();
  const Entry& entry = file_item::entry(item).entry;
  // A recent entry is read from the file it points to, not from its own address.
  const std::string source = entry.meta.recent_target.value_or(entry.uri);
  const bool remote = treated_as_remote(window, entry, source);
  const PreviewKind kind = preview_kind_of(entry, remote);
  // The icon as the item's cell shows it, after the user's icon choice, in the header and the body.
  const std::uint32_t art = shown_art_code(item);

  ArtImage::set_art(preview->icon, art, 32);
  gtk_label_set_text(preview->title, entry.name.c_str());
  std::string subtitle = entry.type_label;
  // Folders show the type alone. For a file of unknown size, a long dash stands in the size's
  // place.
  if (kind.type != PreviewKind::Type::Folder)
    subtitle += " \u00B7 " + (entry.size ? format_size(*entry.size) : std::string("\u2014"));
  gtk_label_set_text(preview->subtitle, subtitle.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(preview->card), GTK_ACCESSIBLE_PROPERTY_LABEL, entry.name.c_str(), -1);

  // The card's record of its item is filled in before the switch, so it is complete on each of the
  // early returns below.
  preview->position = position;
  preview->item = share(item);
  preview->kind = kind;
  preview->subtitle_text = subtitle;

  using T = PreviewKind::Type;
  switch (kind.type) {
    case T::Document: {
      // Documents are handed to the details pane at once, without the delay or a LoadRequest.
      DetailsRequest request = DetailsRequest::create(share(item), nullptr, window.current_location(), "", 0);
      request.remote = remote;
      // The preference itself: with remote previews off the pane reads no file on a network or FUSE
      // mount, even one whose folder was not recognised as remote.
      request.remote_previews = window.preferences_snapshot().view_options.remote_previews;
      TwDetailsPane* pane = preview->details_pane();
      gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
      gtk_stack_set_visible_child_name(preview->body, "pane");
      DetailsPane::show(pane, std::move(request));
      // This branch switches the stack by itself instead of calling show_body, so it has to record
      // the body kind too.
      preview->body_kind = BodyKind::Document;
      return;
    }
    case T::Folder:
      // A folder gets its icon without a message, as nothing failed.
      preview->show_note(art, std::nullopt);
      return;
    case T::Unavailable:
    case T::None:
      preview->show_note(art, kNoPreview);
      return;
    default:
      break;
  }
  // The icon fills the body until the load delivers; the same note with a text replaces it on
  // failure.
  preview->show_note(art, std::nullopt);
  // Owned by the timeout: its destroy function deletes the request whether the timer fires or is
  // removed early. The generation is the one current now, and later results are compared with it.
  auto* request = new LoadRequest{WeakObject<TwBrowserWindow>(window.widget()), preview->generation, entry, source,
                                  kind, !window.preferences_snapshot().view_options.remote_previews, art};
  preview->pending_timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kLoadDelayMs,
      +[](gpointer data) -> gboolean {
        auto* r = static_cast<LoadRequest*>(data);
        if (BrowserWindow* w = QuickPreview::current_window(r->window, r->generation)) {
          // The source ends when this callback returns, so its id is cleared before the load
          // starts; removing it later would name a source that is gone. If the card has moved on,
          // the field is left alone, as it may hold a newer timer.
          card_of(*w).pending_timeout = 0;
          // Moves the contents out; the emptied request is still deleted by the destroy function.
          start_load(std::move(*r));
        }
        return G_SOURCE_REMOVE;
      },
      request, +[](gpointer data) { delete static_cast<LoadRequest*>(data); });
}

}  // namespace tw
