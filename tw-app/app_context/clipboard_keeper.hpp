// Keeps the process running while it owns the desktop clipboard, so copies stay on offer after
// the last window closes, and remembers which items of a cut a paste has already moved. One per
// context; main thread only. Also puts a clipboard record on a GdkClipboard.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "tw-core/clipboard/clipboard_payload.hpp"

G_DECLARE_FINAL_TYPE(TwClipboardContent, tw_clipboard_content, TW, CLIPBOARD_CONTENT, GdkContentProvider)

namespace tw {

// Offers the record in its formats, each made when another program first reads it; the error is "Can't set new clipboard content".
std::expected<void, std::string> set_clipboard_content(GdkClipboard* clipboard, const ClipboardPayload& payload,
                                                       const Environment& env, bool include_plain_text,
                                                       bool own_format_only);

class ClipboardKeeper {
 public:
  // The keeper of the context (of the window when it has none), made on first use.
  static ClipboardKeeper& of(GObject* owner);
  ~ClipboardKeeper();

  // Holds the application once while the clipboard is this process's; a second keep leaves the
  // existing hold.
  void keep(GApplication* application, GdkClipboard* clipboard);
  void release();
  [[nodiscard]] bool holding() const { return hold_ != nullptr; }

  void clear_cut();
  // Another cut's token starts the record afresh; the same cut's pastes accumulate.
  void remember_moved(std::string_view token, std::span<const std::string> addresses);
  // Whether this cut was pasted in full already (whatever its token); false for a copy.
  [[nodiscard]] bool all_moved(const ClipboardPayload& payload) const;

 private:
  struct Hold;
  static void on_clipboard_changed(GdkClipboard* clipboard, gpointer weak_owner);

  GObject* owner_ = nullptr;
  std::unique_ptr<Hold> hold_;
  std::string cut_token_;
  std::unordered_set<std::string> moved_;
};

}  // namespace tw
