#include "tw-app/folder_view/cells/cell_icon.hpp"

#include "tw-core/base/handoff.hpp"
#include "tw-app/folder_view/cells/folder_contents.hpp"
#include "tw-app/folder_view/cells/folder_picture.hpp"
#include "tw-app/folder_view/cells/type_badge.hpp"
#include "tw-app/icons/file_icons.hpp"

#include <algorithm>
#include <variant>
#include <unordered_map>

namespace tw {

namespace {

using WeakCell = std::shared_ptr<WeakObject<TwFileCell>>;

constexpr std::size_t kCustomPictureLimit = 256;
thread_local std::unordered_map<std::string, Ref<GdkTexture>> custom_pictures;

bool usable(GdkTexture* texture) {
  if (texture == nullptr) return false;
  int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
  return std::min(w, h) >= 4 && std::max(w, h) >= 8;
}

void set_icon_opacity(TwFileCell* cell, double opacity) {
  gtk_widget_set_opacity(file_cell::icon_image(cell), opacity);
}

std::optional<std::string> metadata_string(GFileInfo* info, const char* key) {
  if (info == nullptr || !g_file_info_has_attribute(info, key)) return std::nullopt;
  const char* value = g_file_info_get_attribute_string(info, key);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

struct LoadContext {
  WeakCell cell;
  std::optional<TypeBadgeRequest> badge;
  std::uint32_t serial = 0;
  std::string uri;
  Ref<GCancellable> cancellable;
  std::shared_ptr<bool> picture_shown;
  bool is_dir = false;
  bool large_icon = false;  // a folder picture is drawn on the folder art
  // The thumbnail of this bind: none asked for, shown at bind, on its way, come, or none came.
  enum class Thumbnail : std::uint8_t { None, ShownAtBind, Pending, Came, Failed } thumbnail = Thumbnail::None;
  bool awaiting_thumbnail = false;  // the load waits for the thumbnail before the type picture
  std::optional<FolderContentsRequest> contents;  // the folder contents stage, when planned
  std::optional<std::string> type_picture;  // the user's picture for the item's file type
};
using Load = std::shared_ptr<LoadContext>;

// The cell when it still shows the bind this load belongs to.
Ref<TwFileCell> still_bound(const LoadContext& ctx) {
  Ref<TwFileCell> cell = ctx.cell->lock();
  if (!cell || file_cell::icon_state(cell.get()).bind_serial != ctx.serial) return {};
  return cell;
}

// Whether any of the cell shows inside the scrolled view that holds it.
bool cell_on_screen(GtkWidget* cell) {
  if (!gtk_widget_get_mapped(cell)) return false;
  GtkWidget* view = gtk_widget_get_ancestor(cell, GTK_TYPE_SCROLLED_WINDOW);
  if (view == nullptr) return true;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(cell, view, &bounds)) return false;
  const graphene_rect_t shown = GRAPHENE_RECT_INIT(0.0f, 0.0f, float(gtk_widget_get_width(view)),
                                                   float(gtk_widget_get_height(view)));
  return graphene_rect_intersection(&bounds, &shown, nullptr);
}

// The cell's shared on-screen check of a load: a cell that went or shows another item wants no
// read any more, and its load is cancelled. It holds the load weakly: the load holds it.
std::function<bool()> on_screen_check(const Load& ctx) {
  return [weak = std::weak_ptr<LoadContext>(ctx)] {
    const Load held = weak.lock();
    if (!held) return false;
    Ref<TwFileCell> c = still_bound(*held);
    if (!c) g_cancellable_cancel(held->cancellable.get());
    return c && cell_on_screen(GTK_WIDGET(c.get()));
  };
}

void finish_load(const LoadContext& ctx) {
  if (Ref<TwFileCell> cell = still_bound(ctx)) {
    auto& state = file_cell::icon_state(cell.get());
    if (state.running.get() == ctx.cancellable.get()) state.running.reset();
  }
}

// The load ends before it needed the thumbnail: a thumbnail still on its way is dropped.
void end_load(const Load& ctx) {
  finish_load(*ctx);
  if (ctx->thumbnail == LoadContext::Thumbnail::Pending) g_cancellable_cancel(ctx->cancellable.get());
}

bool contents_shown(TwFileCell* cell) {
  TwFolderContents* contents = file_cell::folder_contents_if_made(cell);
  return contents != nullptr && gtk_widget_get_visible(GTK_WIDGET(contents));
}

// The last step: the picture found, or the plain art back.
void show_result(const Load& ctx, Ref<GdkTexture> picture) {
  if (Ref<TwFileCell> cell = still_bound(*ctx)) {
    if (picture) {
      *ctx->picture_shown = true;
      picture_trace("shown", ctx->uri);
      show_cell_picture(cell.get(), picture.get());
    } else if (!contents_shown(cell.get())) {
      set_icon_opacity(cell.get(), 1);
    }
  }
  end_load(ctx);
}

// The user's picture for the file type comes last, after any thumbnail.
void show_type_picture(const Load& ctx) {
  if (!ctx->type_picture) {
    show_result(ctx, {});
    return;
  }
  load_custom_icon_async(*ctx->type_picture, ctx->cancellable.get(), [ctx](Ref<GdkTexture> texture) {
    show_result(ctx, std::move(texture));
  });
}

void after_thumbnail(const Load& ctx) {
  Ref<TwFileCell> cell = still_bound(*ctx);
  if (!cell) return;
  if (ctx->thumbnail == LoadContext::Thumbnail::Came) {
    finish_load(*ctx);
    return;
  }
  set_icon_opacity(cell.get(), 1);
  if (ctx->type_picture)
    show_type_picture(ctx);
  else
    finish_load(*ctx);
}

// No custom icon or folder picture: the folder contents, else the thumbnail, else the type picture.
void contents_or_thumbnail(const Load& ctx) {
  if (ctx->contents) {
    run_folder_contents_stage(*ctx->contents, ctx->cancellable.get(), [ctx](std::optional<FolderPreview> preview) {
      Ref<TwFileCell> c = still_bound(*ctx);
      if (!c) return;
      if (file_cell::holds_folder_contents(c.get())) {
        if (preview) picture_trace("folder-shown", ctx->uri);
        bool any = preview.has_value();
        if (any || contents_shown(c.get())) FolderContents::set_preview(file_cell::folder_contents(c.get()), std::move(preview));
        set_icon_opacity(c.get(), any ? 0 : 1);
      }
      end_load(ctx);
    });
    return;
  }
  switch (ctx->thumbnail) {
    case LoadContext::Thumbnail::ShownAtBind:
    case LoadContext::Thumbnail::Came: finish_load(*ctx); return;
    case LoadContext::Thumbnail::Failed: after_thumbnail(ctx); return;
    case LoadContext::Thumbnail::Pending: ctx->awaiting_thumbnail = true; return;
    case LoadContext::Thumbnail::None: show_type_picture(ctx); return;
  }
}

void folder_picture_step(const Load& ctx, std::optional<std::string> folder) {
  if (!folder) {
    contents_or_thumbnail(ctx);
    return;
  }
  if (ctx->large_icon) {
    // Large icons draw the folder's picture over the folder art.
    load_custom_icon_async(*folder, ctx->cancellable.get(), [ctx](Ref<GdkTexture> texture) {
      Ref<TwFileCell> c = still_bound(*ctx);
      if (c && texture) {
        if (contents_shown(c.get())) {
          FolderContents::set_preview(file_cell::folder_contents_if_made(c.get()), std::nullopt);
          set_icon_opacity(c.get(), 1);
        }
        FolderPicture::set_texture(file_cell::folder_picture(c.get()), texture.get());
      }
      end_load(ctx);
    });
    return;
  }
  // Elsewhere the folder's picture is its icon.
  load_custom_icon_async(*folder, ctx->cancellable.get(), [ctx](Ref<GdkTexture> texture) {
    if (texture)
      show_result(ctx, std::move(texture));
    else
      contents_or_thumbnail(ctx);
  });
}

// What the item's metadata names comes first: its custom icon, then a folder's picture.
void on_metadata(const Load& ctx, GFileInfo* info) {
  std::optional<std::string> custom = metadata_string(info, kCustomIconKey);
  std::optional<std::string> folder = ctx->is_dir ? metadata_string(info, kFolderPictureKey) : std::nullopt;
  if (!custom) {
    folder_picture_step(ctx, std::move(folder));
    return;
  }
  load_custom_icon_async(*custom, ctx->cancellable.get(), [ctx, folder](Ref<GdkTexture> texture) {
    *ctx->picture_shown = bool(texture);
    if (texture)
      show_result(ctx, std::move(texture));
    else
      folder_picture_step(ctx, folder);
  });
}

// Thumbnails of documents carry the badge of the application that opens them.
void show_thumbnail_badge(TwFileCell* cell, const PreviewPolicy& policy, const Entry& entry, std::uint32_t art,
                          GdkTexture* thumbnail) {
  auto badge = type_badge_request(policy, entry, file_cell::badge_capable(cell), file_cell::icon_size(cell), art);
  if (badge) type_badge::show(file_cell::icon_overlay(cell), *badge, thumbnail, file_cell::icon_size(cell));
}

// Hides the plain icon while the cell's thumbnail is read, for at most a quarter second.
void hold_plain_icon(TwFileCell* cell, const WeakCell& weak, const std::string& uri) {
  set_icon_opacity(cell, 0);
  picture_trace("icon-held", uri);
  std::uint32_t reveal = ++file_cell::icon_state(cell).reveal_serial;
  struct Hold {
    WeakCell cell;
    std::uint32_t reveal;
    std::string uri;
  };
  g_timeout_add_once(250, [](gpointer data) {
    std::unique_ptr<Hold> hold(static_cast<Hold*>(data));
    Ref<TwFileCell> c = hold->cell->lock();
    if (!c || file_cell::icon_state(c.get()).reveal_serial != hold->reveal) return;
    if (GtkPicture* picture = file_cell::picture_if_made(c.get()); picture && gtk_widget_get_visible(GTK_WIDGET(picture)))
      return;
    picture_trace("icon-revealed", hold->uri);
    set_icon_opacity(c.get(), 1);
  }, new Hold{weak, reveal, uri});
}

}  // namespace

std::uint32_t item_art_code(const ItemArt& art) {
  using Kind = ItemArt::Kind;
  switch (art.kind) {
    case Kind::ZipFolder: return art_code(ArtKind::ZipFolder);
    case Kind::ZipDocument: return art_code(ArtKind::ArchiveFile);
    case Kind::File: return art_code(ArtKind::FileArt, std::uint8_t(art.file));
    case Kind::RemovableDrive: return art_code(ArtKind::DriveVariant);
    case Kind::SystemDrive: return art_code(ArtKind::PlainDrive);
    case Kind::StandardFolder: return art_code(ArtKind::KnownFolderArt, art.standard_folder);
    case Kind::Network: {
      std::uint8_t target = 8;  // a shared folder
      switch (art.place) {
        case ItemArt::NetworkPlace::MappedDrive: target = 9; break;
        case ItemArt::NetworkPlace::Server: target = 10; break;
        case ItemArt::NetworkPlace::Computer: target = 11; break;
        default: break;
      }
      return art_code(ArtKind::NetworkTile, art.disconnected ? 1 : 0, target);
    }
    default: return art_code(ArtKind::PlainFolder);
  }
}

std::uint32_t shown_art_code(TwFileItem* item) {
  const PreparedEntry& prepared = file_item::entry(item);
  return apply_file_icon_override(prepared.entry.name, item_art_code(prepared.art));
}

void show_item_art(TwArtImage* image, TwFileItem* item, int pixels) {
  const PreparedEntry& prepared = file_item::entry(item);
  ArtImage::set_art(image, shown_art_code(item), pixels);
  ArtImage::set_badge(image, prepared.emblems.link, prepared.emblems.read_only, pixels);
}

std::optional<ThumbnailRequest> thumbnail_request_for_entry(const PreviewPolicy& policy, const Entry& entry,
                                                            std::uint32_t pixels) {
  // An item of no known type is no document to draw.
  if (!policy.shown || entry.is_dir || entry.is_virtual || !entry.content_type || entry.content_type->empty())
    return std::nullopt;
  const std::string_view type = *entry.content_type;
  bool video = type.starts_with("video/");
  bool enabled = type.starts_with("image/") ? policy.pictures : video ? policy.videos : policy.documents;
  if (!enabled) return std::nullopt;
  if (!video && policy.size_limit && entry.size && *entry.size > *policy.size_limit) return std::nullopt;
  // The Recycle Bin and Recent files are not network places: their items keep thumbnails.
  const bool remote = is_remote_location(entry);
  if (remote && !policy.remote) return std::nullopt;
  ThumbnailRequest request;
  request.uri = entry.uri;
  request.target_uri = entry.target_uri;
  request.content_type = std::string(type);
  request.modified = entry.modified;
  request.size = entry.size;
  request.pixel_size = std::int32_t(pixels);
  request.local_only = !policy.remote;
  request.assume_remote = policy.folder_on_network || remote;
  return request;
}

Ref<GdkTexture> kept_thumbnail_for_request(const ThumbnailRequest& request) {
  if (request.local_only) {
    // The local folder of the request's item, else of its target.
    std::optional<std::string> folder = Thumbnails::local_folder_of(request.uri);
    if (!folder && request.target_uri) folder = Thumbnails::local_folder_of(*request.target_uri);
    if (folder && Thumbnails::remembered_remote_folder(*folder) != false) return {};
  }
  Ref<GdkTexture> kept = KeptThumbnails::get().lookup(request);
  // A kept thumbnail in use is not dropped as idle.
  if (kept) record_thumbnail_activity();
  return kept;
}

void show_cell_picture(TwFileCell* cell, GdkTexture* texture) {
  type_badge::hide(file_cell::icon_overlay(cell));
  if (TwFolderContents* contents = file_cell::folder_contents_if_made(cell))
    FolderContents::set_preview(contents, std::nullopt);
  GtkPicture* picture = file_cell::picture(cell);
  gtk_picture_set_paintable(picture, GDK_PAINTABLE(texture));
  gtk_widget_set_visible(GTK_WIDGET(picture), TRUE);
  set_icon_opacity(cell, 0);
}

void cancel_cell_icon(TwFileCell* cell) {
  auto& state = file_cell::icon_state(cell);
  if (Ref<GCancellable> running = std::move(state.running)) g_cancellable_cancel(running.get());
}

void bind_cell_icon(TwFileCell* cell, TwFileItem* item, const PreviewPolicy& policy) {
  auto& state = file_cell::icon_state(cell);
  ++state.bind_serial;
  cancel_cell_icon(cell);
  ++state.reveal_serial;
  ++state.bind_serial;
  if (GtkPicture* picture = file_cell::picture_if_made(cell)) {
    gtk_widget_set_visible(GTK_WIDGET(picture), FALSE);
    gtk_picture_set_paintable(picture, nullptr);
  }
  if (TwFolderPicture* over = file_cell::folder_picture_if_made(cell)) FolderPicture::set_texture(over, nullptr);
  type_badge::hide(file_cell::icon_overlay(cell));
  if (TwFolderContents* made = file_cell::folder_contents_if_made(cell)) FolderContents::set_preview(made, std::nullopt);
  set_icon_opacity(cell, 1);

  const Entry& entry = file_item::entry(item).entry;
  std::string uri = entry.uri;
  int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(cell)));
  if (scale < 2) scale = 1;
  std::optional<ThumbnailRequest> request =
      thumbnail_request_for_entry(policy, entry, file_cell::icon_size(cell) * std::uint32_t(scale));
  bool shown_at_bind = false;
  auto weak = std::make_shared<WeakObject<TwFileCell>>(cell);
  if (request) {
    picture_trace("bind", uri);
    Ref<GdkTexture> kept = kept_thumbnail_for_request(*request);
    if (usable(kept.get())) {
      picture_trace("shown-at-bind", uri);
      show_cell_picture(cell, kept.get());
      show_thumbnail_badge(cell, policy, entry, shown_art_code(item), kept.get());
      shown_at_bind = true;
    }
  }
  // A folder shows what it holds: at once from memory, then checked or loaded in the background.
  std::optional<FolderContentsRequest> contents_request;
  bool wants_contents = false;
  // Only the plain folder art gives way: known folders, drives and network places keep theirs.
  if (entry.is_dir && file_cell::holds_folder_contents(cell) && shown_art_code(item) == art_code(ArtKind::PlainFolder))
    contents_request = folder_contents_request(policy, entry, file_cell::icon_size(cell) * std::uint32_t(scale));
  if (contents_request) {
    const Emblems& emblems = file_item::entry(item).emblems;
    FolderContents::set_badges(file_cell::folder_contents(cell), emblems.link, emblems.read_only);
    auto now = folder_preview_at_bind(*contents_request);
    if (auto* ready = std::get_if<FolderPreview>(&now)) {
      picture_trace("folder-shown-at-bind", uri);
      FolderContents::set_preview(file_cell::folder_contents(cell), std::move(*ready));
      set_icon_opacity(cell, 0);
    }
    wants_contents = std::holds_alternative<NeedsLoad>(now) || folder_scan_is_stale(*contents_request);
  }
  std::optional<std::string> type_picture;
  if (auto choice = item_file_icon_override(entry, item_art_code(file_item::entry(item).art)))
    if (auto* picture = std::get_if<std::string>(&*choice)) type_picture = *picture;
  // The user's picture for the type wins over a folder's contents.
  if (type_picture) wants_contents = false;
  bool local = uri.starts_with("file:") && uri.size() > 4;
  bool wants_thumbnail = request && !shown_at_bind;
  if (!local && !request && !type_picture) return;

  auto ctx = std::make_shared<LoadContext>();
  ctx->cell = weak;
  ctx->badge = type_badge_request(policy, entry, file_cell::badge_capable(cell), file_cell::icon_size(cell),
                                  shown_art_code(item));
  ctx->serial = state.bind_serial;
  ctx->uri = uri;
  ctx->cancellable = adopt(g_cancellable_new());
  ctx->picture_shown = std::make_shared<bool>(false);
  ctx->is_dir = entry.is_dir;
  ctx->large_icon = file_cell::holds_folder_picture(cell) && file_cell::icon_size(cell) >= 48;
  ctx->type_picture = std::move(type_picture);
  if (wants_contents) {
    ctx->contents = contents_request;
    ctx->contents->on_screen = on_screen_check(ctx);
  }
  ctx->thumbnail = shown_at_bind ? LoadContext::Thumbnail::ShownAtBind
                   : wants_thumbnail ? LoadContext::Thumbnail::Pending
                                     : LoadContext::Thumbnail::None;
  state.running = ctx->cancellable;
  state.picture_shown = ctx->picture_shown;

  if (wants_thumbnail) {
    // Known to the cache's index (memory only, no file opened here): the thumbnail is a quick
    // read away, so the plain icon is held back rather than flashing up just before it. Any
    // other thumbnail may take long to make; the icon shows until it comes.
    const bool cached = thumbnails::has_cached_file(*request);
    thumbnails::request(*request, ctx->cancellable.get(), [ctx](Ref<GdkTexture> texture) {
      const bool came = usable(texture.get());
      ctx->thumbnail = came ? LoadContext::Thumbnail::Came : LoadContext::Thumbnail::Failed;
      Ref<TwFileCell> c = still_bound(*ctx);
      if (!c) return;
      if (came && !*ctx->picture_shown) {
        picture_trace("shown", ctx->uri);
        show_cell_picture(c.get(), texture.get());
        if (ctx->badge)
          type_badge::show(file_cell::icon_overlay(c.get()), *ctx->badge, texture.get(), file_cell::icon_size(c.get()));
      } else if (!came && !*ctx->picture_shown) {
        set_icon_opacity(c.get(), 1);
      }
      if (std::exchange(ctx->awaiting_thumbnail, false)) after_thumbnail(ctx);
    }, on_screen_check(ctx), gtk_widget_get_frame_clock(GTK_WIDGET(cell)));
    if (cached && ctx->thumbnail == LoadContext::Thumbnail::Pending) hold_plain_icon(cell, weak, uri);
  }
  if (!local) {
    on_metadata(ctx, nullptr);
    return;
  }
  // Started once the loop is idle, so cells that a fling binds and rebinds within a frame
  // never query; a rebind cancels it before or during the query.
  auto* held = new std::shared_ptr<LoadContext>(ctx);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    auto& c = *static_cast<std::shared_ptr<LoadContext>*>(data);
    if (g_cancellable_is_cancelled(c->cancellable.get())) return G_SOURCE_REMOVE;
    GFile* file = g_file_new_for_uri(c->uri.c_str());
    std::string attributes = std::string(kCustomIconKey) + "," + kFolderPictureKey;
    g_file_query_info_async(file, attributes.c_str(), G_FILE_QUERY_INFO_NONE, 300, c->cancellable.get(),
                            [](GObject* source, GAsyncResult* result, gpointer data) {
                              std::unique_ptr<std::shared_ptr<LoadContext>> c(static_cast<std::shared_ptr<LoadContext>*>(data));
                              Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, nullptr));
                              if (g_cancellable_is_cancelled((*c)->cancellable.get())) return;
                              on_metadata(*c, info.get());
                            },
                            new std::shared_ptr<LoadContext>(c));
    g_object_unref(file);
    return G_SOURCE_REMOVE;
  }, held, [](gpointer data) { delete static_cast<std::shared_ptr<LoadContext>*>(data); });
}

void forget_folder_view_icons() { custom_pictures.clear(); }
void forget_custom_icon(std::string_view uri) { custom_pictures.erase(std::string(uri)); }

void load_custom_icon_async(std::string_view uri, GCancellable* cancellable,
                            std::function<void(Ref<GdkTexture>)> done) {
  std::string key(uri);
  if (auto it = custom_pictures.find(key); it != custom_pictures.end()) {
    done(it->second);
    return;
  }
  Ref<GCancellable> cancel = share(cancellable);
  // A pool of their own: a folder full of custom icons never holds up the views' pictures.
  ThumbnailSlots::custom_icons()->acquire_shared(nullptr, cancellable, [key, cancel, done = std::move(done)](ThumbnailSlot slot) mutable {
    struct Work {
      std::string uri;
      Ref<GdkTexture> texture;
      ThumbnailSlot slot;
      std::function<void(Ref<GdkTexture>)> done;
    };
    auto* work = new Work{key, {}, std::move(slot), std::move(done)};
    GTask* task = tw::task_new(nullptr, cancel.get(), [](GObject*, GAsyncResult* result, gpointer data) {
      std::unique_ptr<Work> w(static_cast<Work*>(data));
      w->slot.reset();
      GCancellable* c = g_task_get_cancellable(G_TASK(result));
      if (c != nullptr && g_cancellable_is_cancelled(c)) return;
      if (w->texture) {
        if (custom_pictures.size() >= kCustomPictureLimit) custom_pictures.clear();
        custom_pictures[w->uri] = w->texture;
      }
      w->done(w->texture);
    }, work);
    g_task_set_task_data(task, work, nullptr);
    tw::task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable* c) {
      auto* w = static_cast<Work*>(data);
      if (c == nullptr || !g_cancellable_is_cancelled(c)) w->texture = load_picture_file_texture(w->uri);
      tw::task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  });
}

}  // namespace tw
