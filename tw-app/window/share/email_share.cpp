/*
 * Sends the selected files to the desktop's email composer as open descriptors, and decides when
 * Share may be used at all. The same walk over the selection serves both the enabled state and the
 * action itself, so the two follow one rule. After the checks, a worker opens the files while a
 * timer limits the wait; both hold the same state through a shared pointer, and whichever finishes
 * first decides what the user sees. Only when every file has opened does the portal request go
 * out, and its outcome is turned into a message or into silence.
 */
#include "tw-core/location/typed/typed.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/share/email_share.hpp"
#include "tw-core/base/handoff.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <utility>

#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/share/desktop_portals.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {
namespace {

// Limits the wait for the composer's answer and is separate from the 15 seconds allowed for
// opening the files.
constexpr guint kEmailWaitSeconds = 120;
// In microseconds; the timer divides by 1000 and so gets 15000 milliseconds.
constexpr gint64 kAttachWaitUs = 15 * G_USEC_PER_SEC;

std::atomic<std::uint64_t> email_requests{0};

// Shared by the worker, the timer and the task callback. The worker writes fds, error and
// unsafe_name, and the task callback reads them only once the worker has returned; the timer must
// not touch them, as the worker may still be busy. The timer and the task callback alone use
// deadline and given_up.
struct Attaching {
  WeakObject<TwBrowserWindow> window;
  std::vector<std::string> addresses;
  std::string portal;
  std::vector<int> fds;
  std::optional<EmailError> error;
  std::string unsafe_name;
  // The timer's source id; 0 means that no timer is pending and there is nothing to remove.
  guint deadline = 0;
  bool given_up = false;  // the window stopped waiting; the worker's result is dropped

  // Clearing the list makes a second call harmless, which matters because the destructor calls
  // this again.
  void close_all() {
    for (int fd : fds) ::close(fd);
    fds.clear();
  }
  // Frees the files of a result that came too late: the last holder to let go closes whatever was
  // not handed to a request.
  ~Attaching() { close_all(); }
};

void report(const WeakObject<TwBrowserWindow>& window, EmailError error, const std::string& name = {}) {
  Ref<TwBrowserWindow> alive = window.lock();
  if (!alive) return;
  Dialog::ask(GTK_WINDOW(alive.get()), translate("Share"), email_error_message(error, name));
}

// On the worker: one open descriptor per address, or the first failure.
void open_attachments(Attaching& a) {
  for (const std::string& address : a.addresses) {
    // Only a file address is attached as given: a share's item has no path of its own here.
    const auto scheme = address_scheme(address);
    // An address without a scheme, or with one other than file, yields no path and ends the whole
    // attempt with Attach.
    const std::optional<std::string> path =
        scheme && scheme->scheme == "file" ? local_path_for_sharing(address) : std::nullopt;
    if (!path) {
      a.error = EmailError::Attach;
      break;
    }
    const std::string local = *path;
    // O_NONBLOCK stops a named pipe from blocking the worker; fstat then rejects it, along with
    // folders and devices, on the descriptor that would be sent.
    const int fd = ::open(local.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info{};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      if (fd >= 0) ::close(fd);
      a.error = EmailError::Attach;
      break;
    }
    // The path the e-mail program would see is the real one, after links.
    char real[4096];
    // The kernel names the opened file here with links resolved, so the check covers the file
    // actually held and not just the path that was asked for.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminating zero, so n is the only record of the length and the view below
    // is built from it.
    const ssize_t n = ::readlink(link.c_str(), real, sizeof real - 1);
    if (n <= 0) {
      ::close(fd);
      a.error = EmailError::Attach;
      break;
    }
    if (!email_safe_path(std::string_view(real, static_cast<std::size_t>(n)))) {
      ::close(fd);
      // The message shows the name from the chosen path, not from the resolved one, so the user
      // can recognise it. File names may hold any bytes, hence the conversion to valid UTF-8
      // before it is displayed.
      gchar* base = g_path_get_basename(local.c_str());
      gchar* shown = g_utf8_make_valid(base, -1);
      a.unsafe_name = shown;
      g_free(shown);
      g_free(base);
      a.error = EmailError::UnsafePath;
      break;
    }
    // From here close_all answers for the descriptor; the failure branches above had to close it
    // themselves.
    a.fds.push_back(fd);
  }
  // No partial email: if the third of three files fails, the two already open are closed as well.
  if (a.error) a.close_all();
}

void compose(Attaching& a) {
  // The toast needs a living window, but the request below goes out even if the window has closed.
  if (Ref<TwBrowserWindow> alive = a.window.lock()) BrowserWindow::of(alive.get()).toast(translate("Opening your email app…"));
  PortalRequestCall call;
  call.portal = a.portal;
  call.interface = "org.freedesktop.portal.Email";
  call.method = "ComposeEmail";
  call.token = "tidewell_email" + std::to_string(email_requests.fetch_add(1));
  // Ownership moves to the call and an empty list stays behind, so the destructor of Attaching
  // closes nothing that is still in use.
  call.fds = std::exchange(a.fds, {});
  call.wait_seconds = kEmailWaitSeconds;
  call.parameters = [token = call.token](const std::vector<gint32>& indices) {
    GVariantBuilder handles;
    g_variant_builder_init(&handles, G_VARIANT_TYPE("ah"));
    // Each "h" is an index into the descriptors sent with the message, giving one handle for each
    // attached file.
    for (gint32 index : indices) g_variant_builder_add(&handles, "h", index);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Ending the inner builder turns it into the value stored here, so this must come after the
    // last handle was added.
    g_variant_builder_add(&options, "{sv}", "attachment_fds", g_variant_builder_end(&handles));
    return g_variant_new("(sa{sv})", "", &options);
  };
  // Captures only the weak window: the answer can take up to two minutes, and Attaching need not
  // live that long.
  call.done = [window = a.window](PortalOutcome outcome) {
    switch (outcome.kind) {
      case PortalOutcome::Kind::Answered:
        if (outcome.code <= 1) return;  // written, or the user closed the composer
        return report(window, EmailError::NotComposed);
      case PortalOutcome::Kind::Unreadable: return report(window, EmailError::NotComposed);
      case PortalOutcome::Kind::CallFailed: return report(window, EmailError::Portal);
      case PortalOutcome::Kind::NoAnswer: return report(window, EmailError::NoAnswer);
    }
  };
  send_portal_request(std::move(call));
}

}  // namespace

// Gives the address to attach for one item, or nothing if it cannot be shared. Recent and trash
// entries are replaced by their target; other addresses come back unchanged.
std::optional<std::string> shareable_address(std::string_view address, const std::optional<std::string>& target,
                                             int file_type) {
  std::string result(address);
  if (address.starts_with("recent:")) {
    // A recent entry is judged by its target alone; file_type is not consulted in this branch.
    if (!target) return std::nullopt;
    result = *target;
  } else {
    if (file_type != G_FILE_TYPE_REGULAR) return std::nullopt;
    // A trashed item must be a regular file and also have a target, which then stands in for the
    // trash address.
    if (address.starts_with("trash:")) {
      if (!target) return std::nullopt;
      result = *target;
    }
    if (address.starts_with("tw-zip:")) return std::nullopt;
  }
  // Tests the result rather than the input, so a recent entry whose target lies inside a tw-zip:
  // address is refused too.
  if (result.starts_with("tw-zip:") || classify_location_text(result) != PageKind::Folder ||
      is_gio_virtual_location(result))
    return std::nullopt;
  return result;
}

namespace {

// Walks the selection without copying entries; stops at the first item that cannot be shared.
template <typename F>
bool each_shareable(BrowserWindow& window, F&& take) {
  // A tile chosen on the home page stands alone.
  if (auto tile = current_folder_uri(window)) {
    // Passed as a regular file without a target, so a tile with a recent: or trash: address is
    // refused.
    auto address = shareable_address(*tile, std::nullopt, G_FILE_TYPE_REGULAR);
    if (!address) return false;
    take(std::move(*address));
    return true;
  }
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return false;
  FolderPane& shown = FolderPane::of(pane);
  const auto positions = shown.selected_positions();
  // An empty selection counts as not shareable; otherwise the loop would be skipped and Share
  // enabled with nothing to send.
  if (positions.empty()) return false;
  for (guint position : positions) {
    TwFileItem* item = shown.model().item(position);
    if (item == nullptr) return false;
    const Entry& entry = file_item::entry(item).entry;
    // Only a regular file can be attached: a pipe, device, shortcut or item of unknown type would
    // offer Share and then fail. A link counts as what it leads to; only a broken one keeps the
    // link's own type.
    const int type = entry.is_dir                        ? G_FILE_TYPE_DIRECTORY
                     : entry.kind == EntryKind::Symlink  ? G_FILE_TYPE_SYMBOLIC_LINK
                     : entry.is_virtual                  ? G_FILE_TYPE_UNKNOWN
                     : entry.kind == EntryKind::File     ? G_FILE_TYPE_REGULAR
                     : entry.kind == EntryKind::Special  ? G_FILE_TYPE_SPECIAL
                     : entry.kind == EntryKind::Mountable ? G_FILE_TYPE_MOUNTABLE
                     : entry.kind == EntryKind::Shortcut ? G_FILE_TYPE_SHORTCUT
                                                         : G_FILE_TYPE_UNKNOWN;
    // The recent target wins over the general one when an entry has both.
    auto address = shareable_address(entry.uri, entry.meta.recent_target ? entry.meta.recent_target : entry.target_uri, type);
    // Earlier items have already been handed to `take` by now, so a caller that collects them must
    // throw its list away on false.
    if (!address) return false;
    take(std::move(*address));
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> shareable_uris(BrowserWindow& window) {
  std::vector<std::string> out;
  // Returning nullopt drops the partly filled list, so callers see either the full selection or
  // nothing.
  if (!each_shareable(window, [&](std::string address) { out.push_back(std::move(address)); })) return std::nullopt;
  return out;
}

void update_share_action(BrowserWindow& window) {
  const bool picker = window.serves_file_chooser();
  if (TwCommandBar* bar = window.parts().command_bar) CommandBar::set_share_offered(bar, !picker);
  // A file chooser window skips the walk altogether. The portal record plays no part here: Share
  // can be enabled on a desktop without an email service, and share_selection then explains why it
  // cannot go on.
  const bool possible = !picker && each_shareable(window, [](std::string) {});
  window.set_action_enabled(WindowAction::Share, possible);
  if (TwDetailsPane* pane = window.parts().details_pane) DetailsPane::set_share_enabled(pane, possible);
}

// Looks at bytes as unsigned, so the bytes of non-ASCII letters are 128 or more and do not fall
// under the control character test: /home/a/é.pdf passes, /home/a/Q&A.pdf does not.
bool email_safe_path(std::string_view path) {
  for (unsigned char c : path)
    if (c == '&' || c == '#' || c == '?' || c == '%' || c < 32 || c == 127) return false;
  return true;
}

std::string email_error_message(EmailError error, std::string_view name) {
  switch (error) {
    case EmailError::Attach: return translate("The files could not be attached to an email.");
    case EmailError::UnsafePath:
      return fill_placeholders(
          translate("“{name}” cannot be attached to an email because its path has &, #, ?, % or a control character, "
                    "which the email app could misread. Rename or move it, then share it again."),
          {{"name", name}});
    case EmailError::Portal:
    case EmailError::NoAnswer: return translate("The email app could not be opened.");
    case EmailError::NotComposed:
      return translate(
          "No email app is set up, so the email could not be written. Choose an email app in your desktop's settings, "
          "then share again.");
  }
  // Reached only for a value outside the enumeration, since each case above returns.
  return {};
}

// The checks run from cheap to costly: selection, portal, number of files, and only then the
// worker. The first one that fails ends the action, so no file is opened for an email that cannot
// be sent.
void share_selection(BrowserWindow& window) {
  auto addresses = shareable_uris(window);
  if (!addresses) return;
  const DesktopPortals& portals = desktop_portals(window);
  if (window.serves_file_chooser() || !portals.email_portal || !portals.email_usable) {
    Dialog::ask(GTK_WINDOW(window.widget()), translate("Share"),
                translate("This desktop has no way to send files by email: no email app is set up, or its desktop "
                          "portal has no email service. Set up an email app, then share again."));
    return;
  }
  if (addresses->size() > kEmailAttachmentLimit) {
    window.show_toast(fill_placeholders(translate("Share can attach up to {count} files to one email."),
                                        {{"count", std::to_string(kEmailAttachmentLimit)}}));
    return;
  }
  auto* attaching = new Attaching;
  attaching->window = WeakObject<TwBrowserWindow>(window.widget());
  // The moved-from list must not be read after this, which is why the size check comes earlier.
  attaching->addresses = std::move(*addresses);
  attaching->portal = *portals.email_portal;
  // The window waits 15 seconds for the files to open; a slow worker's result is dropped.
  struct Shared {
    std::shared_ptr<Attaching> a;
  };
  auto shared = std::shared_ptr<Attaching>(attaching);
  // The timer and the task each get a box of their own around the shared pointer, and each box is
  // deleted by its owner's destroy function; a single box for both would be freed twice.
  auto* timer_data = new Shared{shared};
  shared->deadline = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kAttachWaitUs / 1000),
      +[](gpointer data) -> gboolean {
        auto& a = *static_cast<Shared*>(data)->a;
        // The source removes itself by its return value, so the id is cleared to keep the task
        // callback from removing it again.
        a.deadline = 0;
        // Set along with the message, so a worker that finishes at 16 seconds neither opens the
        // composer nor shows a second error.
        a.given_up = true;
        report(a.window, EmailError::Attach);
        return G_SOURCE_REMOVE;
      },
      timer_data, +[](gpointer data) { delete static_cast<Shared*>(data); });
  GTask* task = tw::task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto& a = *static_cast<Shared*>(g_task_get_task_data(G_TASK(result)))->a;
                             if (a.given_up) return;
                             // Stops the timer before any result is shown; otherwise it could
                             // still report a failure while the composer is opening.
                             if (a.deadline != 0) g_source_remove(std::exchange(a.deadline, 0));
                             if (a.error) return report(a.window, *a.error, a.unsafe_name);
                             compose(a);
                           },
                           nullptr);
  g_task_set_task_data(task, new Shared{shared}, [](gpointer data) { delete static_cast<Shared*>(data); });
  tw::task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    open_attachments(*static_cast<Shared*>(data)->a);
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tw
