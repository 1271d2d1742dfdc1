// Hook: the sign-in and mount prompts of a window's mounts, in their least form. Every mount
// operation the window starts is made here, so that the window can end, when it closes and
// goes, the prompts still asking and refuse the questions of those still running. The window's
// sign-in (saved credentials, its own password dialog) grows here.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

class MountPrompts {
 public:
  MountPrompts() = default;
  MountPrompts(const MountPrompts&) = delete;
  MountPrompts& operator=(const MountPrompts&) = delete;

  // A mount operation whose questions show over `parent`; held here only weakly.
  [[nodiscard]] Ref<GMountOperation> create_operation(GtkWindow* parent);
  // Ends every prompt: one still asking is answered aborted, a later question of any of them is
  // answered aborted without being shown, their passwords are wiped and the generation moves
  // on. Harmless a second time.
  void shutdown();
  // Moves on with each shutdown: work begun for a prompt of an older generation is dropped.
  [[nodiscard]] std::uint64_t generation() const { return generation_; }
  // The operations that still exist and ask a question now.
  [[nodiscard]] std::size_t asking_count() const;

  struct State {
    bool asking = false;
    bool ended = false;
  };

 private:
  std::vector<std::pair<WeakObject<GMountOperation>, std::shared_ptr<State>>> prompts_;
  std::uint64_t generation_ = 0;
};

}  // namespace tw
