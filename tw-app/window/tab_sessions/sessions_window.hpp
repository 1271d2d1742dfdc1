// The Tab sessions window: the saved named sessions of the service's cached list, and six
// actions on the selected one (open, add tabs, replace, update, rename, delete). Handlers hold
// only the weak form of the window's parts.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/session/named/named_sessions.hpp"

typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

class BrowserWindow;

enum class SessionButton : std::uint8_t { Open, AddTabs, Replace, Update, Rename, Delete };
inline constexpr std::size_t kSessionButtons = 6;

struct WeakDialogParts;

struct DialogParts {
  Ref<TwDialog> dialog;
  WeakObject<TwBrowserWindow> window;
  Ref<GtkListBox> list;
  std::shared_ptr<std::vector<std::string>> session_ids;  // row i shows session_ids[i]
  Ref<GtkLabel> placeholder;
  std::array<Ref<GtkButton>, kSessionButtons> buttons;

  [[nodiscard]] WeakDialogParts downgrade() const;
  [[nodiscard]] std::optional<std::string> selected_session_id() const;
  [[nodiscard]] std::optional<NamedSession> selected_session() const;
  void update_buttons() const;
  GtkButton* button(SessionButton which) const { return buttons[static_cast<std::size_t>(which)].get(); }
};

struct WeakDialogParts {
  WeakObject<TwDialog> dialog;
  WeakObject<TwBrowserWindow> window;
  WeakObject<GtkListBox> list;
  std::shared_ptr<std::vector<std::string>> session_ids;
  WeakObject<GtkLabel> placeholder;
  std::array<WeakObject<GtkButton>, kSessionButtons> buttons;

  // None once the dialog is gone.
  [[nodiscard]] std::optional<DialogParts> upgrade() const;
};

// Rows sort by their lower-cased names as bytes; equal names keep the list's order.
NamedSessions sessions_in_name_order(NamedSessions sessions);
// "{tabs} · Saved {date}".
std::string session_detail_text(const NamedSession& session);

// The empty window with its buttons, unconnected.
DialogParts manage_tab_sessions_dialog(BrowserWindow& window);
// Rebuilds the rows from the service's list, selects `select` (else the first row) and sets
// the buttons.
void refresh_tab_sessions_list(const DialogParts& parts, const std::optional<std::string>& select);
void connect_tab_sessions_dialog(const DialogParts& parts);
// The window action "manage-tab-sessions": nothing while named sessions are off or in a picker.
void manage_tab_sessions(BrowserWindow& window);

}  // namespace tw
