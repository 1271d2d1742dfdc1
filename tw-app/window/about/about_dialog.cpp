/*
 * Builds the two information dialogs of a browser window from translated text and runs them. Each
 * show function creates a dialog, adds its responses, presents it, then registers the callback
 * that closes it on an answer, and returns the dialog to the caller. Only the About dialog acts on
 * the window afterwards, to open a web page.
 */
#include "tw-app/window/about/about_dialog.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <fstream>
#include <sstream>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/base/product.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// The licence as the system ships it; Debian keeps the published text there.
constexpr const char* kLicenceFile = "/usr/share/common-licenses/AGPL-3.0";

// Reads the whole file at each call. If it cannot be opened, a sentence naming the licence and
// where to read it takes its place, so the window still has text.
std::string licence_text() {
  std::ifstream in(kLicenceFile);
  if (!in) return translate("The GNU Affero General Public License, version 3: https://www.gnu.org/licenses/agpl-3.0.html");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace


std::string about_title() { return std::string(kProductName) + " " + kProductVersion; }

// The parts are translated one by one and joined by separators outside the catalogue, so a changed
// part needs only its own new translation.
std::string about_message() {
  return translate("An independent Windows 11–inspired file manager for Linux.\n\nDesktop: GTK 4 with GIO and GVfs.") +
         "\n\n" + translate("Stable release.") + " " +
         translate("Replacing existing files requires confirmation; locations without a Recycle Bin offer a confirmed "
                   "permanent delete. Cached filename/path search is opt-in. Images and supported media show "
                   "previews. ZIP files can be browsed read-only and extracted. Open folders update through GIO "
                   "file monitors.");
}

std::string source_notice_text() {
  // The address is added after translation, so no catalogue entry can alter it.
  return translate("Tidewell is free software: you can redistribute it and modify it under the terms of the GNU "
                   "Affero General Public License, version 3. Its source code is at:") +
         "\n" + kRepositoryAddress;
}

TwDialog* show_about(BrowserWindow& window) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), about_title(), about_message());
  Dialog& d = Dialog::of(dialog);
  // add_response returns the id that the answer is compared with below. The id of OK is not kept,
  // as that button only closes.
  const unsigned report = d.add_response(translate("Report an issue"), DialogButtonStyle::Bordered);
  const unsigned website = d.add_response(translate("Website"), DialogButtonStyle::Bordered);
  d.add_response(translate("OK"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  // The callback may run after the window is gone, so it holds a weak reference and locks it
  // before use.
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, report, website, weak](Answer answer) {
    // Closing comes before the window check, so the dialog goes away even when the window no
    // longer exists.
    if (answer) Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    if (answer == report) open_in_web_browser(BrowserWindow::of(alive.get()), std::string(kRepositoryAddress) + "/issues");
    else if (answer == website) open_in_web_browser(BrowserWindow::of(alive.get()), kWebsiteAddress);
  });
  return dialog;
}

TwDialog* show_license(BrowserWindow& window) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Tidewell · License & source"), source_notice_text());
  Dialog& d = Dialog::of(dialog);
  append_scrolled_text(d, licence_text(), 320);
  d.add_response(translate("OK"), DialogButtonStyle::Bordered);
  d.present();
  // Captures the dialog alone; no weak reference is needed because the window is not used here.
  d.run([dialog](Answer answer) {
    if (answer) Dialog::of(dialog).close();
  });
  return dialog;
}

}  // namespace tw
