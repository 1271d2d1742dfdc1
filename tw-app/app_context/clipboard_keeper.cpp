#include "tw-app/app_context/clipboard_keeper.hpp"

#include <algorithm>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

struct ClipboardKeeper::Hold {
  GWeakRef application{};
  GdkClipboard* clipboard = nullptr;  // a reference of its own
  gulong handler = 0;

  ~Hold() {
    g_weak_ref_clear(&application);
    g_object_unref(clipboard);
  }
};

std::expected<void, std::string> set_clipboard_content(GdkClipboard* clipboard, const ClipboardPayload& payload,
                                                       const Environment& env, bool include_plain_text,
                                                       bool own_format_only) {
  std::vector<ClipboardFlavourData> offer = clipboard_offer(payload, env, include_plain_text, own_format_only);
  std::vector<GdkContentProvider*> providers;
  providers.reserve(offer.size());
  for (ClipboardFlavourData& flavour : offer) {
    auto* text = new std::string(std::move(flavour.bytes));
    GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, text);
    providers.push_back(gdk_content_provider_new_for_bytes(flavour.mime.c_str(), bytes));
    g_bytes_unref(bytes);
  }
  GdkContentProvider* all = gdk_content_provider_new_union(providers.data(), providers.size());
  const bool set = gdk_clipboard_set_content(clipboard, all);
  g_object_unref(all);
  if (!set) return std::unexpected(translate("Can't set new clipboard content"));
  return {};
}

ClipboardKeeper& ClipboardKeeper::of(GObject* owner) {
  constexpr const char* kKey = "tw-clipboard-keeper";
  auto* keeper = static_cast<ClipboardKeeper*>(g_object_get_data(owner, kKey));
  if (keeper == nullptr) {
    keeper = new ClipboardKeeper();
    keeper->owner_ = owner;
    g_object_set_data_full(owner, kKey, keeper, [](gpointer data) { delete static_cast<ClipboardKeeper*>(data); });
  }
  return *keeper;
}

ClipboardKeeper::~ClipboardKeeper() { release(); }

void ClipboardKeeper::keep(GApplication* application, GdkClipboard* clipboard) {
  if (!gdk_clipboard_is_local(clipboard) || hold_ != nullptr) return;
  auto* weak_owner = new GWeakRef;
  g_weak_ref_init(weak_owner, owner_);
  auto hold = std::make_unique<Hold>();
  hold->handler = g_signal_connect_data(
      clipboard, "changed", G_CALLBACK(on_clipboard_changed), weak_owner,
      [](gpointer data, GClosure*) {
        auto* weak = static_cast<GWeakRef*>(data);
        g_weak_ref_clear(weak);
        delete weak;
      },
      GConnectFlags(0));
  g_application_hold(application);
  g_weak_ref_init(&hold->application, application);
  hold->clipboard = GDK_CLIPBOARD(g_object_ref(clipboard));
  hold_ = std::move(hold);
}

void ClipboardKeeper::on_clipboard_changed(GdkClipboard* clipboard, gpointer weak_owner) {
  GObject* owner = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(weak_owner)));
  if (owner == nullptr) {
    g_debug("Failed to upgrade `context`");
    return;
  }
  // Our own changes keep the hold; another program's take-over ends it.
  if (!gdk_clipboard_is_local(clipboard)) ClipboardKeeper::of(owner).release();
  g_object_unref(owner);
}

void ClipboardKeeper::release() {
  std::unique_ptr<Hold> hold = std::move(hold_);
  if (hold == nullptr) return;
  g_signal_handler_disconnect(hold->clipboard, hold->handler);
  if (auto* application = static_cast<GApplication*>(g_weak_ref_get(&hold->application))) {
    g_application_release(application);
    g_object_unref(application);
  }
}

void ClipboardKeeper::clear_cut() {
  cut_token_.clear();
  moved_ = {};
}

void ClipboardKeeper::remember_moved(std::string_view token, std::span<const std::string> addresses) {
  if (token != cut_token_) {
    cut_token_ = token;
    moved_.clear();
  }
  moved_.insert(addresses.begin(), addresses.end());
}

bool ClipboardKeeper::all_moved(const ClipboardPayload& payload) const {
  if (payload.mode != ClipboardMode::Move || moved_.empty()) return false;
  return std::ranges::all_of(payload.uris, [&](const std::string& uri) { return moved_.contains(uri); });
}

}  // namespace tw
