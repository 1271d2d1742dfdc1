/*
 * Turns text typed in the address bar, or an address handed over from elsewhere, into a
 * navigation, a launch, a dialog or a toast. open_typed_address settles what it can at once (web
 * addresses, named pages, known folders, places inside an archive) and leaves other addresses to
 * an asynchronous file query. That query runs under a number kept per tab in data attached to the
 * window, and its callback must claim the number before it acts. The outcome then depends on what
 * was found and on whether the tab is still in front. Folder results end in
 * finish_typed_navigation; files and archives may first need their place mounted.
 */
#include "tw-app/window/navigation/typed_address.hpp"

#include "tw-app/window/archive_browser.hpp"

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/activation/outcome.hpp"
#include "tw-app/window/address_completion.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/system_error/operation_error.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

constexpr const char* kRequestsKey = "tw-typed-requests";

// One number per request, from a window-wide counter; only a tab's newest request is acted on.
struct TypedRequests {
  // The newest request of one tab. Number 0 marks an entry that operator[] has just made, since
  // real numbers start at 1.
  struct Current {
    std::uint64_t number = 0;
    std::string address;
  };
  std::uint64_t counter = 0;
  // An entry lives from the start of a check until take_typed_request claims it. A later request
  // in the same tab overwrites it, which is how the earlier one loses its right to act.
  std::map<TabId, Current> current;
};

// Made on first use and owned by the window's GObject, so the reference is good only while that
// widget lives.
TypedRequests& requests_of(BrowserWindow& window) {
  auto* requests = static_cast<TypedRequests*>(g_object_get_data(G_OBJECT(window.widget()), kRequestsKey));
  if (requests == nullptr) {
    requests = new TypedRequests;
    g_object_set_data_full(G_OBJECT(window.widget()), kRequestsKey, requests,
                           +[](gpointer data) { delete static_cast<TypedRequests*>(data); });
  }
  return *requests;
}

// Strips ASCII white space at both ends: two spaces, "/tmp" and a newline give first 2 and last 5,
// so 5 - 2 + 1 = 4 characters are kept. Text of white space alone gives an empty string, which
// open_typed_address ignores.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

// Only what the user typed in this window enters the remembered addresses; an address from
// elsewhere does not.
void remember(BrowserWindow& window, std::string_view typed, bool from_elsewhere) {
  if (from_elsewhere || window.context() == nullptr) return;
  AppContext::of(window.context()).remember_typed_address(typed);
}

// The common end for a folder or page address. The address bar is updated and the text remembered
// before the administrator question, so both happen whatever the answer. Focus is armed only once
// navigate_to has reported no failure.
void finish_typed_navigation(BrowserWindow& window, const std::string& address, std::string_view typed,
                             bool from_elsewhere) {
  update_address_bar(window);
  remember(window, typed, from_elsewhere);
  ask_before_administrator(window, address, [from_elsewhere](BrowserWindow& w, const std::string& a) {
    if (auto failure = w.navigate_to(a)) return w.show_toast(*failure);
    if (!from_elsewhere) arm_focus_after_typed_load(w);
  });
}

// Passes the start-up address as the one to skip, so a known folder that lies there is not matched
// by its name.
std::optional<std::string> known_folder_address(BrowserWindow& window, const std::string& cleaned) {
  if (window.context() == nullptr) return std::nullopt;
  GLibPtr<char> lower{g_utf8_strdown(cleaned.c_str(), -1)};
  return known_folder_by_typed_name(AppContext::of(window.context()).known_folders, startup_address(window),
                                    lower.get());
}

// What one check needs when its answer arrives. It is allocated for the asynchronous call and
// freed by its callback, and holds the window weakly so that a pending check does not keep a
// closed window alive.
struct TypedRequest {
  WeakObject<TwBrowserWindow> window;
  TabId tab = 0;
  std::uint64_t number = 0;
  std::string address;
  std::string typed;
  // The page the same text names, used when no such item exists in the active folder.
  std::optional<std::string> fallback;
  bool from_elsewhere = false;
  Ref<GCancellable> cancellable;
};

void show_cannot_find(BrowserWindow& window, const std::string& typed) {
  TwDialog* dialog = Dialog::new_message_box(GTK_WINDOW(window.widget()), translate("Tidewell"),
                                             cannot_find_address_text(typed), "");
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("OK"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  // Afterwards the text is back in the address bar, selected, for correcting.
  d.run([shown = WeakObject<TwDialog>(dialog), weak, typed](Answer answer) {
    // The answer arrives later: the dialog may have gone with its window meanwhile.
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    // Suggestions computed meanwhile are for another text.
    address_completion(BrowserWindow::of(alive.get())).reset();
    AddressBar::begin_editing(BrowserWindow::of(alive.get()).parts().address_bar, typed.c_str());
  });
}

// An item on a share, a server or a cloud place is opened once its place is mounted.
bool on_remote_place(const std::string& address) {
  const auto scheme = address_scheme(address);
  // Text without a scheme counts as local, so the item is opened without a mount.
  if (!scheme) return false;
  const SchemeKind kind = location_scheme_kind(scheme->scheme);
  return kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud;
}

using OpenAfterMount = std::function<void(BrowserWindow&, const Entry&)>;

// Mounts the item's place first; a failure is told in the toast.
void mount_then(BrowserWindow& window, const Entry& entry, OpenAfterMount then) {
  // The mount ends later, when the caller's entry may be gone, so the closure owns a clone. The
  // shared pointer lets the closure be copied without cloning the entry again.
  mount_location(window_network(window), entry.uri, false,
                 [weak = WeakObject<TwBrowserWindow>(window.widget()), entry = std::make_shared<Entry>(entry.clone()),
                  then = std::move(then)](MountResult mounted) {
                   Ref<TwBrowserWindow> alive = weak.lock();
                   if (!alive) return;
                   BrowserWindow& w = BrowserWindow::of(alive.get());
                   if (mounted) return then(w, *entry);
                   // A cancelled mount ends silently.
                   if (!mounted.error().is_cancelled()) w.show_toast(mounted.error().message());
                 });
}

// Acts on the finished check of a tab that is in front. Without info the error decides, and the
// order matters: a missing item goes to the fallback page first, and only without one to the
// dialog. A place that is not mounted is still navigated to, under the address that was checked.
void typed_address_outcome(BrowserWindow& window, const TypedRequest& request, GFile* file, GFileInfo* info,
                           GError* error) {
  if (info == nullptr) {
    const bool not_found = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    if (not_found && request.fallback)
      return finish_typed_navigation(window, *request.fallback, request.typed, request.from_elsewhere);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED))
      return finish_typed_navigation(window, request.address, request.typed, request.from_elsewhere);
    if (not_found) return show_cannot_find(window, request.typed);
    // The user's sentence for the failure, not GIO's own wording.
    return window.show_toast(error != nullptr ? gio_error_text(g_error_copy(error)).message() : std::string());
  }
  const Entry entry = Entry::from_file_info(file, info);
  const ActivationTarget target = activation_target(entry);
  switch (target.kind) {
    case ActivationTarget::Kind::Navigate:
      return finish_typed_navigation(window, target.address, request.typed, request.from_elsewhere);
    // For a refused target the address field carries the sentence to show, not a location.
    case ActivationTarget::Kind::Refused: return window.show_toast(target.address);
    case ActivationTarget::Kind::Launch:
    case ActivationTarget::Kind::Archive: break;
  }
  update_address_bar(window);
  // A file named from elsewhere is shown selected in its folder; an archive is opened as one.
  if (request.from_elsewhere && target.kind == ActivationTarget::Kind::Launch) {
    const auto parent = parent_location(entry.uri);
    if (!parent) return;
    navigate_or_toast(window, *parent);
    // The navigation may have been refused or may not have happened yet; focus is set only if the
    // active tab now stands on the parent, so that it is not left waiting in another folder.
    if (TabState* tab = window.tabs().active_tab(); tab != nullptr && tab->history.current().address == *parent)
      set_arrival_focus(window, tab->id, entry.uri);
    return;
  }
  remember(window, request.typed, request.from_elsewhere);
  // A picker window chooses the file it was given.
  if (window.serves_file_chooser()) return finish_picker_request(window, entry.clone());
  // Copied out because the request is freed when the query's callback returns, while a mount may
  // still be running.
  const TabId tab = request.tab;
  auto open = [tab, archive = target.kind == ActivationTarget::Kind::Archive](BrowserWindow& w, const Entry& item) {
    const auto launch = [&] { open_entry_with_default_application(w, tab, item); };
    if (archive) return open_item(w, item, [&](const std::string& inside) { navigate_or_toast(w, inside); }, launch);
    launch();
  };
  // Local items open at once; remote ones go through the same closure after the mount.
  if (!on_remote_place(entry.uri)) return open(window, entry);
  mount_then(window, entry, std::move(open));
}

// Only the tab's current request may act; taking it ends it. False also when the tab is gone.
bool take_typed_request(BrowserWindow& window, TabId tab, std::uint64_t number) {
  TypedRequests& requests = requests_of(window);
  auto it = requests.current.find(tab);
  if (it == requests.current.end() || it->second.number != number) return false;
  requests.current.erase(it);
  return window.tabs().find(tab) != nullptr;
}

// Starts the check of one address for a tab. A repeat is dropped only when the tab is already
// opening the same address with the same origin; otherwise the new number replaces the old one.
void start_typed_request(BrowserWindow& window, TabId tab, std::string address, std::string typed,
                         std::optional<std::string> fallback, bool from_elsewhere) {
  TypedRequests& requests = requests_of(window);
  auto& current = requests.current[tab];
  const OpeningOrigin origin = from_elsewhere ? OpeningOrigin::Command : OpeningOrigin::Typed;
  // Typed twice quickly: the check under way answers both.
  if (current.number != 0 && pane_is_opening(window, tab, address) && pending_opening_origin(window, tab) == origin)
    return;
  // Incremented before use, so the first number is 1 and 0 stays free for an empty entry.
  const std::uint64_t number = ++requests.counter;
  current = {number, address};
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  // Ownership passes through the C callback's data pointer; the unique_ptr at its start takes it
  // back, so each return path frees the request.
  auto* request = new TypedRequest{WeakObject<TwBrowserWindow>(window.widget()), tab, number, address, std::move(typed),
                                   std::move(fallback), from_elsewhere, cancellable};
  // The tab shows the wait when the check is slow, and Stop ends it.
  register_pending_opening(window, tab, address, origin, cancellable.get());
  // The local reference may go when this function returns: GIO keeps the file alive until the
  // query has finished.
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  g_file_query_info_async(
      file.get(), entry_attributes(file.get()).c_str(), G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, cancellable.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<TypedRequest> request(static_cast<TypedRequest*>(data));
        GError* error = nullptr;
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
        Ref<TwBrowserWindow> alive = request->window.lock();
        if (!alive) {
          g_debug("Failed to upgrade `window`");
        } else if (!g_cancellable_is_cancelled(request->cancellable.get())) {
          // A stopped or replaced check says nothing more.
          BrowserWindow& window = BrowserWindow::of(alive.get());
          const TabId tab = request->tab;
          // The number is claimed first. If a newer request has taken the tab, the second call is
          // not made and that request's pending opening is left untouched.
          if (take_typed_request(window, tab, request->number) &&
              finish_pending_opening(window, tab, request->cancellable.get())) {
            if (window.tabs().active() == tab) {
              typed_address_outcome(window, *request, G_FILE(source), info.get(), error);
            } else {
              // The tab went to the background meanwhile: it still goes to the folder it was
              // given, and the tab in front is left alone.
              std::optional<Entry> found;
              if (info) found = Entry::from_file_info(G_FILE(source), info.get());
              apply_typed_address_result(window, tab, request->typed, request->from_elsewhere, found ? &*found : nullptr);
            }
            end_carried_busy(window, tab);
          }
        }
        // Reached on each path, also when the window is gone. typed_address_outcome therefore
        // passes on a copy of the error and leaves this one alone.
        if (error != nullptr) g_error_free(error);
      },
      request);
}

}  // namespace

// Acts on folders alone: a missing item, a file or an archive is dropped without a message. In a
// background tab neither the address bar nor the remembered addresses change.
void apply_typed_address_result(BrowserWindow& window, TabId tab, std::string_view typed, bool from_elsewhere,
                                const Entry* found) {
  if (found == nullptr) return;
  const ActivationTarget target = activation_target(*found);
  if (target.kind != ActivationTarget::Kind::Navigate) return;
  if (window.tabs().active() == tab) return finish_typed_navigation(window, target.address, typed, from_elsewhere);
  navigate_background_tab(window, tab, target.address);
}

// Finds a known folder by its stored name, its English title or its translated title, so an
// English name also works in another language. The caller must pass the typed text already
// lowercased; only the candidates are lowercased here. The first match in the order of the span
// wins.
std::optional<std::string> known_folder_by_typed_name(std::span<const KnownFolder> folders, std::string_view skip,
                                                      std::string_view typed_lower) {
  auto lower = [](std::string_view text) {
    // The length is passed because a string_view need not end in a null byte.
    GLibPtr<char> out{g_utf8_strdown(text.data(), static_cast<gssize>(text.size()))};
    return std::string(out.get());
  };
  auto without_slash = [](std::string_view text) {
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
  };
  for (const KnownFolder& folder : folders) {
    // Kinds outside this range have no standard title to look up, and the cast below relies on the
    // check.
    if (folder.kind < 0 || folder.kind >= kQuickAccessKinds) continue;
    const std::string address = place_path_address(folder.path);
    if (without_slash(address) == without_slash(skip)) continue;
    const auto kind = static_cast<StandardFolderKind>(folder.kind);
    if (typed_lower == lower(folder.name) || typed_lower == lower(standard_folder_english_title(kind)) ||
        typed_lower == lower(standard_folder_title(kind)))
      return address;
  }
  return std::nullopt;
}

std::string cannot_find_address_text(std::string_view typed) {
  return translate_format("Tidewell can’t find ‘{address}’. Check the spelling and try again.",
                          {{"address", std::string(typed)}});
}

// The order of the steps decides what an ambiguous text means: web address, page or other
// non-folder text, known folder, and only then an item looked up on disk.
void open_typed_address(BrowserWindow& window, std::string_view text, bool from_elsewhere) {
  const std::string typed = trimmed(text);
  // The typed text is kept as entered for remembering and for messages, while the cleaned one is
  // interpreted. It is trimmed again because the conversion may leave white space at the ends.
  const std::string cleaned = trimmed(typed_address_text(typed));
  if (cleaned.empty()) return;
  if (is_web_address(cleaned)) {
    update_address_bar(window);
    remember(window, typed, from_elsewhere);
    open_in_web_browser(window, cleaned);
    return window.show_toast(translate_format("Opening {address} in your web browser.", {{"address", cleaned}}));
  }
  const auto active = active_address(window);
  const auto page = page_address_for_name(window, cleaned);
  // A page name goes straight to the page when that page is already shown, since there is no
  // active folder in which to look for an item of that name.
  if (classify_location_text(cleaned) != PageKind::Folder || (page && active && *page == *active))
    return finish_typed_navigation(window, cleaned, typed, from_elsewhere);
  if (auto known = known_folder_address(window, cleaned)) return finish_typed_navigation(window, *known, typed, from_elsewhere);
  // A place name is first looked for as an item of the active folder: a folder called Network
  // there wins over the Network page, which stays the fallback.
  auto resolved = page ? resolve_typed_address(window, cleaned) : canonical_address(window, cleaned);
  if (!resolved) {
    // When the name cannot be resolved as an item, the page it names still opens; the refusal is
    // shown only if there is no such page.
    if (page) return finish_typed_navigation(window, *page, typed, from_elsewhere);
    return window.show_toast(resolved.error());
  }
  // A place inside an archive is listed, not looked up.
  if (resolved->starts_with("tw-zip:")) return finish_typed_navigation(window, *resolved, typed, from_elsewhere);
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  if (tab->history.current().address != *resolved)
    return start_typed_request(window, tab->id, *resolved, typed, page, from_elsewhere);
  // The place shown already: with no check pending only the address bar is put back; the
  // same check under way is not asked twice.
  const std::optional<OpeningOrigin> pending = pending_opening_origin(window, tab->id);
  // A pending opening that began from an item is not a typed check, so it counts here as none.
  if (!pending || *pending == OpeningOrigin::Item) {
    update_address_bar(window);
    return remember(window, typed, from_elsewhere);
  }
  const OpeningOrigin origin = from_elsewhere ? OpeningOrigin::Command : OpeningOrigin::Typed;
  // A new check starts if the pending one has another origin or the tab has no typed request on
  // record. For example, text typed while a command's check is pending starts its own.
  if (*pending != origin || !requests_of(window).current.contains(tab->id))
    start_typed_request(window, tab->id, *resolved, typed, page, from_elsewhere);
}

}  // namespace tw
