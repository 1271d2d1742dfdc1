// The picker state of a browser window that serves another program's Open or Save dialog: the
// request, the footer's widgets, the stored answer and the flags that keep an acceptance from
// running twice. Shared by the window and the checks that run for it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/picker/local_paths.hpp"
#include "tw-core/integration/file_chooser_request.hpp"
#include "tw-core/integration/picker_names.hpp"

G_BEGIN_DECLS
typedef struct _TwBrowserWindow TwBrowserWindow;
G_END_DECLS

namespace tw {

class BrowserWindow;

struct PickerOptionsControl {
  std::string choice_id;
  std::vector<std::string> option_ids;
  GtkDropDown* drop_down = nullptr;
};
struct PickerToggleControl {
  std::string choice_id;
  GtkCheckButton* check_button = nullptr;
};
using PickerChoiceControl = std::variant<PickerOptionsControl, PickerToggleControl>;

struct PickerState {
  ChooserOptions options;
  std::vector<PickerChoiceControl> choice_controls;
  std::optional<std::string> folder_key;
  std::shared_ptr<PortalRequest> request;
  GtkButton* accept_button = nullptr;
  std::shared_ptr<bool> attached = std::make_shared<bool>(false);
  GtkEntry* name_field = nullptr;
  GtkDropDown* type_list = nullptr;
  std::uint32_t last_type_index = 0;
  LocalPathCache local_paths;
  std::optional<ChooserChosen> answer;
  std::optional<std::string> kept_selection;  // the last single selection's address
  std::optional<HiddenSuffix> hidden_suffix;
  bool on_hold = false;
  bool accepting = false;
  bool accepted_from_footer = false;
  bool sent = false;  // the answer is given (or being written down first)
  // Told of the answer as it goes (the window's own tests and scenes look at it).
  std::function<void(const ChooserAnswer&)> observer;

  [[nodiscard]] bool waits() const;
  [[nodiscard]] bool free() const { return !on_hold && !accepting && waits(); }
  [[nodiscard]] const OpenFileMode* open_mode() const { return std::get_if<OpenFileMode>(&options.mode); }
  [[nodiscard]] bool save_file() const { return std::holds_alternative<SaveFileMode>(options.mode); }
  [[nodiscard]] bool save_files() const { return std::holds_alternative<SaveFilesMode>(options.mode); }
  [[nodiscard]] bool folder_picker() const { return open_mode() != nullptr && open_mode()->directory; }
  [[nodiscard]] bool allows_several() const { return open_mode() != nullptr && open_mode()->multiple; }
};

using SharedPicker = std::shared_ptr<PickerState>;
using WeakBrowser = WeakObject<TwBrowserWindow>;

// The window's picker state, or null for a plain browser window.
[[nodiscard]] SharedPicker picker_state(BrowserWindow& window);
void set_picker_state(BrowserWindow& window, SharedPicker state);

}  // namespace tw
