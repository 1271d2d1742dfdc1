// Folder contents previews: a large folder icon shows one of its items inside it, a picture
// from the first picture or video's thumbnail, else the type glyph of its first file. Scans
// run on a worker through the shared picture slots and are kept briefly per thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/entry.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_CONTENTS (tw_folder_contents_get_type())
G_DECLARE_FINAL_TYPE(TwFolderContents, tw_folder_contents, TW, FOLDER_CONTENTS, GtkWidget)
G_END_DECLS

namespace tw {

struct ScanCandidate {
  std::string uri;
  std::string name;
  std::optional<std::string> content_type;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> modified;
};

// The first picture, video and file of a folder in natural name order (regular files, links
// followed, names starting with "." left out).
struct FolderScan {
  std::optional<ScanCandidate> picture;
  std::optional<ScanCandidate> video;
  std::optional<ScanCandidate> file;
};

struct FolderContentsRequest {
  std::optional<std::int64_t> folder_modified;
  PreviewPolicy policy;
  std::string folder_uri;
  // The cell's shared check: a member's thumbnail is read only once the cell stays on screen.
  std::function<bool()> on_screen;
  std::uint32_t pixel_size = 0;
};

struct FolderPreview {
  std::string name;
  std::optional<std::string> content_type;
  Ref<GdkTexture> picture;  // none for an item shown by its type glyph
};

struct PreviewMember {
  ScanCandidate candidate;
  bool picture = false;  // shown with its thumbnail, else as a glyph
};

[[nodiscard]] std::optional<FolderContentsRequest> folder_contents_request(const PreviewPolicy& policy,
                                                                           const Entry& entry,
                                                                           std::uint32_t pixel_size);
// Blocking (a worker's): the folder's preview picks, at most 20,000 entries read.
[[nodiscard]] FolderScan scan_folder_preview(const std::string& path);
// Blocking: the cached candidates looked at again, without reading the folder.
[[nodiscard]] FolderScan recheck_folder_scan(const std::string& path, const FolderScan& cached);
[[nodiscard]] std::optional<PreviewMember> choose_preview_member(const FolderScan& scan, bool pictures, bool videos,
                                                                 std::optional<std::uint64_t> size_limit);

struct NeedsLoad {};
struct NoMember {};
// Reads only per-thread memory: the kept scans and the kept thumbnails.
[[nodiscard]] std::variant<NeedsLoad, NoMember, FolderPreview> folder_preview_at_bind(const FolderContentsRequest& request);
[[nodiscard]] bool folder_scan_is_stale(const FolderContentsRequest& request);
// Scans (or re-checks) the folder on a worker, then brings the member's thumbnail; `done` gets
// none when there is nothing to show. Not called once cancelled.
void run_folder_contents_stage(const FolderContentsRequest& request, GCancellable* cancellable,
                               std::function<void(std::optional<FolderPreview>)> done);
void drop_folder_scans();

class FolderContents {
 public:
  [[nodiscard]] static TwFolderContents* create();
  static void set_icon_size(TwFolderContents* contents, int size);
  // Shown exactly while it has a preview.
  static void set_preview(TwFolderContents* contents, std::optional<FolderPreview> preview);
  // The folder's link and lock badges, drawn over the contents as over the plain folder.
  static void set_badges(TwFolderContents* contents, bool link, bool locked);
  [[nodiscard]] static GdkTexture* picture(TwFolderContents* contents);
  // The glyph of the previewed item, shown or not (null before the first item preview).
  [[nodiscard]] static GtkWidget* glyph(TwFolderContents* contents);
  // The folder body in pixels for an icon of `size`, as (x, y, width, height): the built-in
  // folder's, or the body of the user's own folder pictures.
  [[nodiscard]] static graphene_rect_t body(float size, bool user_pictures = false);
  // Whether the user's icon set draws this folder (its folder, or its back and front).
  [[nodiscard]] static bool uses_user_pictures(TwFolderContents* contents);
};

}  // namespace tw
