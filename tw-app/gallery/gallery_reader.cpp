#include "tw-app/gallery/gallery_reader.hpp"

#include <glib.h>

#include <algorithm>
#include <chrono>

#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr std::size_t kBatch = 256;
constexpr auto kInterval = std::chrono::milliseconds(200);
// Deeper folders are not followed: a loop of bind mounts cannot hold the reader for good.
constexpr int kMaximumDepth = 64;

}  // namespace

struct GalleryRead::State {
  ~State() {
    if (context != nullptr) g_main_context_unref(context);
  }
  GMainContext* context = nullptr;
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  Deliver deliver;
  Finish finish;
  bool stopped = false;  // main context only
};

std::vector<std::string> gallery_folders_to_read(const std::vector<std::string>& folders, const std::string& collection) {
  if (std::ranges::find(folders, collection) != folders.end()) return {collection};
  std::vector<std::string> out;
  for (const std::string& folder : folders)
    if (std::ranges::find(out, folder) == out.end()) out.push_back(folder);
  return out;
}

bool is_gallery_photo(const Entry& entry) {
  return !entry.is_dir && entry.content_type && entry.content_type->starts_with("image/");
}

namespace {

class Walker {
 public:
  Walker(std::shared_ptr<GalleryRead::State> state, bool skip_hidden)
      : state_(std::move(state)), skip_hidden_(skip_hidden), last_(std::chrono::steady_clock::now()) {}

  void walk(GFile* folder, int depth) {
    GCancellable* cancellable = state_->cancellable.get();
    if (g_cancellable_is_cancelled(cancellable) || depth > kMaximumDepth) return;
    GFileEnumerator* children = g_file_enumerate_children(folder, std::string(ENTRY_ATTRIBUTES).c_str(),
                                                          G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, nullptr);
    if (children == nullptr) return;  // a folder that cannot be listed gives nothing
    std::vector<Ref<GFile>> folders;
    while (!g_cancellable_is_cancelled(cancellable)) {
      GFileInfo* info = nullptr;
      GFile* child = nullptr;
      if (!g_file_enumerator_iterate(children, &info, &child, cancellable, nullptr) || info == nullptr) break;
      if (skip_hidden_ && g_file_info_get_is_hidden(info)) continue;
      const GFileType type = g_file_info_get_file_type(info);
      if (type == G_FILE_TYPE_DIRECTORY) {
        folders.push_back(share(child));
        continue;
      }
      Entry entry = Entry::from_file_info(child, info);
      if (!is_gallery_photo(entry)) continue;
      pending_.push_back(std::move(entry));
      if (pending_.size() >= kBatch || (sent_ == 0) || std::chrono::steady_clock::now() - last_ >= kInterval) send();
    }
    g_object_unref(children);
    for (const Ref<GFile>& sub : folders) walk(sub.get(), depth + 1);
  }

  void send() {
    if (pending_.empty()) return;
    std::vector<Entry> batch = std::exchange(pending_, {});
    ++sent_;
    last_ = std::chrono::steady_clock::now();
    post_to_context(state_->context, [state = state_, batch = std::move(batch)]() mutable {
      if (!state->stopped && state->deliver) state->deliver(std::move(batch));
    });
  }

 private:
  std::shared_ptr<GalleryRead::State> state_;
  bool skip_hidden_;
  std::vector<Entry> pending_;
  std::size_t sent_ = 0;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

std::unique_ptr<GalleryRead> GalleryRead::start(std::vector<std::string> folders, bool skip_hidden, Deliver deliver,
                                                Finish finish) {
  auto state = std::make_shared<State>();
  state->context = g_main_context_ref_thread_default();
  state->deliver = std::move(deliver);
  state->finish = std::move(finish);
  auto end = [](const std::shared_ptr<State>& s, ListingResult result) {
    post_to_context(s->context, [s, result = std::move(result)]() mutable {
      if (s->stopped) return;
      s->stopped = true;
      if (s->finish) s->finish(std::move(result));
    });
  };
  auto started = start_detached_thread("tidewell-gallery", [state, folders = std::move(folders), skip_hidden, end] {
    Walker walker(state, skip_hidden);
    for (const std::string& address : folders) {
      if (g_cancellable_is_cancelled(state->cancellable.get())) break;
      Ref<GFile> folder = adopt(g_file_new_for_uri(address.c_str()));
      walker.walk(folder.get(), 0);
    }
    walker.send();
    end(state, ListingResult{});
  });
  if (!started) {
    g_warning("gallery reader: %s", started.error().c_str());
    end(state, std::unexpected(ActionError{ActionError::Kind::Message, translate("Gallery could not start reading your photos.")}));
  }
  return std::unique_ptr<GalleryRead>(new GalleryRead(state));
}

GalleryRead::~GalleryRead() {
  state_->stopped = true;
  g_cancellable_cancel(state_->cancellable.get());
}

}  // namespace tw
