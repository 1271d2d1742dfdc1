// Keeps a pane's listing current: a GIO directory monitor on a "folder-watch" thread of its own
// hands events to the main thread, which lists the folder again after a short pause, reacts at
// once to an unmount, and polls at an interval when no live monitor can be had.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tw {

class FolderWatch {
 public:
  using Reaction = std::function<void()>;

  // A burst of events is listed once, this long after its last event.
  static constexpr std::int64_t kPauseUs = 350'000;

  // Main thread. `on_change` lists the folder again.
  [[nodiscard]] static FolderWatch start(std::string_view address, Reaction on_change);

  FolderWatch() = default;
  FolderWatch(FolderWatch&& other) noexcept;
  FolderWatch& operator=(FolderWatch&& other) noexcept;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // Polls every `seconds` once live watching has failed; `fallback` tells the window.
  void set_interval(std::uint32_t seconds, Reaction fallback);
  void set_unmount_reaction(Reaction on_unmount);
  // What a change (or a poll) does from now on: a watch handed to another owner reacts for it.
  void set_change_reaction(Reaction on_change);
  static void set_unmount_reaction(std::uint64_t id, Reaction on_unmount);

  [[nodiscard]] std::uint64_t id() const { return id_; }
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] bool active() const { return id_ != 0; }
  // Set once live watching failed: the folder is "Not updated live".
  [[nodiscard]] bool not_live() const;
  // Set once the monitor is in place: a change from then on is seen.
  [[nodiscard]] bool watching() const;

 private:
  void stop() noexcept;
  std::string address_;
  GCancellable* cancellable_ = nullptr;
  GMainContext* thread_context_ = nullptr;
  std::shared_ptr<std::uint8_t> not_live_;
  std::uint64_t id_ = 0;
};

}  // namespace tw
