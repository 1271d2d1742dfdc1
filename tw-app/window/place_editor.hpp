// The dialog that adds a Quick access entry or changes one: the typed or chosen location is
// checked off the main thread (with a time limit), then written in one settings transaction;
// an edited entry keeps its place. Failures stay in the dialog.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

typedef struct _TwDialogFrame TwDialogFrame;

namespace tw {

class BrowserWindow;

struct PlaceEditorRequest {
  std::string label;
  std::string location;
  std::optional<std::string> edited;  // absent: a new entry
  std::optional<std::string> next;    // the Quick access place after the edited one
};

struct ValidPlace {
  std::string address;
  std::string label;
};
std::expected<ValidPlace, std::string> validate_place_input(BrowserWindow& window, const std::string& label,
                                                            const std::string& location);
// The Recycle Bin's or Recent's address for a typed text; none for other texts.
std::optional<std::expected<std::string, std::string>> trash_or_recent_address(const std::string& text);

TwDialogFrame* open_add_place_editor(BrowserWindow& window);
// None when the address is no Quick access place.
TwDialogFrame* open_edit_place_editor(BrowserWindow& window, const std::string& address);
TwDialogFrame* place_editor_dialog(BrowserWindow& window, PlaceEditorRequest request);
// Reads both fields and starts the check and the save (what the answer button does).
void answer_place_editor(TwDialogFrame* frame);

}  // namespace tw
