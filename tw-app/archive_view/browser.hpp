// TwArchiveBrowserView: looking into an archive without extracting it, one folder at a time,
// in a dialog frame over the window. Folders are browsed in the view; a file that may be opened
// is copied out as a read-only temporary copy and handed to the window. Nothing here changes
// the archive. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/dialog/frame.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_ARCHIVE_BROWSER_VIEW (tw_archive_browser_view_get_type())
G_DECLARE_FINAL_TYPE(TwArchiveBrowserView, tw_archive_browser_view, TW, ARCHIVE_BROWSER_VIEW, GtkBox)
G_END_DECLS

namespace tw {

// An archive to act on.
struct ArchiveTarget {
  std::string uri;
  std::string name;
  friend bool operator==(const ArchiveTarget&, const ArchiveTarget&) = default;
};

// What the window lends the browser; each holds the window only weakly.
struct ArchiveBrowserActions {
  std::function<void()> extract_all;
  std::function<void()> open_in_archive_manager;
  std::function<void(const std::string& copy_uri)> open_copy;
  std::function<void(const std::string& member)> ask_password;
};

// The reading context handed (copied) to every listing and temporary-copy request.
struct ArchiveBrowser {
  ArchiveAccess access;

  // The frame "{name} - Compressed folder" with the view over the archive's root.
  [[nodiscard]] static TwDialogFrame* build_view(ArchiveBrowser browser, ArchiveTarget target, std::string title,
                                                 ArchiveBrowserActions actions);
};

class ArchiveBrowserView {
 public:
  static ArchiveBrowserView& of(TwArchiveBrowserView* view);

  void show_folder(std::string path);
  void go_up();
  void activate_row(int index);
  void show_listing(std::uint64_t generation, ArchiveBrowseResult result);
  // A new request's cancellable; the one before is cancelled.
  Ref<GCancellable> begin_operation();

  [[nodiscard]] const std::string& current_folder() const { return folder_; }
  [[nodiscard]] GtkLabel* path_label() const { return path_; }
  [[nodiscard]] GtkListBox* list() const { return list_; }
  [[nodiscard]] GtkLabel* status() const { return status_; }
  [[nodiscard]] GtkButton* up_button() const { return up_; }
  [[nodiscard]] const std::vector<ArchiveEntry>& rows() const { return rows_; }

  explicit ArchiveBrowserView(TwArchiveBrowserView* owner);
  ~ArchiveBrowserView();

 private:
  friend struct ArchiveBrowser;
  void clear_rows();
  void append_message_row(const std::string& text);

  TwArchiveBrowserView* owner_;
  GtkButton* up_ = nullptr;
  GtkLabel* path_ = nullptr;
  GtkListBox* list_ = nullptr;
  GtkLabel* status_ = nullptr;
  ArchiveTarget archive_;
  ArchiveBrowser browser_;
  ArchiveBrowserActions actions_;
  std::string title_;
  std::string folder_;
  std::vector<ArchiveEntry> rows_;
  std::uint64_t generation_ = 0;
  Ref<GCancellable> operation_;
};

// The status line of a listing: its hidden members, then its cut at 5,000 rows.
[[nodiscard]] std::string archive_listing_status(const ArchiveFolderListing& listing);

}  // namespace tw
