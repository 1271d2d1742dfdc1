// The file organizer as the window's commands see it.
// Its bar and dialog live in organizer_bar and organizer_dialog; the command bar needs only
// whether the organizer may act for the shown folder.
#pragma once

namespace tw {

class BrowserWindow;

// The organizer and the program's own menu commands are on, the window is no picker, no search
// is typed, and the shown location is a local folder (not a page, not inside an archive).
[[nodiscard]] bool organizer_available(BrowserWindow& window);

}  // namespace tw
