// Settings transactions: lock, reload, change, save, adopt. Each runs on a working copy; the
// caller's record changes only when the save succeeded.

#include <algorithm>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/settings/model/file_icon_keys.hpp"
#include "tw-core/settings/model/location_glue.hpp"
#include "tw-core/settings/model/settings.hpp"
#include "tw-core/settings/model/pin_edit.hpp"

namespace tw {

namespace loc = settings_location;

namespace {

// Result is what the change hands back beside its error. The lock object lives until the function
// returns, so it covers the load, the save and the adoption together. An early return drops the
// working copy and leaves the caller's record as it was. When the change turns save off, the copy
// is still adopted: the caller then gets the reloaded state without a write.
template <class Result, class Change>
std::expected<Result, SettingsError> run_frame(Settings& settings, Change&& change, bool save = true) {
    auto lock = SettingsLock::acquire(settings.directory);
    if (!lock) return std::unexpected(lock.error());
    Settings work = settings.clone();
    // Loading comes after the lock and before the change, so an edit builds on what load put into
    // the copy and not on a caller's record that may be older.
    SettingsData::load(work);
    // The change returns the member's result (or a refusal), and may ask to skip the save.
    auto result = change(work, save);
    if (!result) return std::unexpected(result.error());
    if (save)
        if (auto saved = SettingsData::save(work); !saved) return std::unexpected(saved.error());
    // The copy is moved from here while the result is still to be returned, so a result has to own
    // its data and not refer into work.
    settings = std::move(work);
    return result;
}

using PrefsResult = std::expected<Preferences, SettingsError>;

// Narrows the frame to the preferences: edit changes them in place and reports only success or a
// refusal. The returned copy is taken after the edit but before the save, and reaches the caller
// only if the save succeeds. The unused bool means that a successful edit is saved even when it
// changed nothing.
template <class Edit> PrefsResult prefs_member(Settings& settings, Edit&& edit) {
    return run_frame<Preferences>(settings, [&](Settings& work, bool&) -> PrefsResult {
        if (auto r = edit(work.data.preferences); !r) return std::unexpected(r.error());
        return work.data.preferences.clone_core();
    });
}

// A patch that carries one list field.
template <class Field> void apply_one(Preferences& prefs, Field PreferencesPatch::* entry,
                                      typename Field::value_type value) {
    PreferencesPatch patch;
    patch.*entry = std::move(value);
    prefs.apply_patch(patch);
}

using Ok = std::expected<void, SettingsError>;

// Rebuilds a list without the entries that match item, then appends item if it is to be on.
// Switching on an item that is already there therefore moves it to the end and folds its
// duplicates into one: [a, b, a] with a on gives [b, a], and with a off gives [b]. The list and
// entry arguments must name the same preference, once as the field read and once as the patch
// field written.
PrefsResult membership(Settings& settings, TextList Preferences::* list, std::optional<TextList> PreferencesPatch::* entry,
                       std::optional<std::string> item, bool on,
                       const std::function<bool(const std::string& entry, const std::string& item)>& matches) {
    return prefs_member(settings, [&](Preferences& prefs) -> Ok {
        // No item means that the caller's address was not usable. That counts as success with the
        // list unchanged, not as a refusal.
        if (!item) return {};
        TextList next;
        for (const auto& e : prefs.*list)
            if (!matches(e, *item)) next.push_back(e);
        if (on) next.push_back(*item);
        apply_one(prefs, entry, std::move(next));
        return {};
    });
}

// Converts only the stored entry, so item must already have come from place_address_of. An entry
// that yields no place address matches nothing and stays in the list.
bool same_place(const std::string& entry, const std::string& item) {
    auto a = place_address_of(entry);
    return a && *a == item;
}

bool same_text(const std::string& entry, const std::string& item) { return entry == item; }

}  // namespace

// The open form of the frame, for changes that reach beyond the preferences. The callback must
// edit the Settings it is given: edits to the caller's own object would be overwritten when the
// copy is adopted.
std::expected<void, SettingsError> Settings::transact(
    Settings& settings, const std::function<std::expected<void, SettingsError>(Settings&)>& change) {
    return run_frame<void>(settings, [&](Settings& work, bool&) { return change(work); });
}

PrefsResult Settings::apply_patch(Settings& settings, const PreferencesPatch& patch) {
    return prefs_member(settings, [&](Preferences& prefs) -> Ok {
        prefs.apply_patch(patch);
        return {};
    });
}

// The address is converted before it is stored, and same_place converts the stored entries for the
// comparison, so differently spelled entries for one place are replaced together.
PrefsResult Settings::set_favorite(Settings& settings, std::string_view address, bool on) {
    return membership(settings, &Preferences::favorites, &PreferencesPatch::favorites, place_address_of(address), on,
                      same_place);
}

PrefsResult Settings::set_gallery_folder(Settings& settings, std::string_view address, bool on) {
    auto item = place_address_of(address);
    if (item && !item->starts_with("file:///")) item.reset();
    return membership(settings, &Preferences::gallery_folders, &PreferencesPatch::gallery_folders, item, on,
                      same_place);
}

// Keys are compared and stored exactly as given, without address conversion.
PrefsResult Settings::set_home_folded(Settings& settings, std::string_view key, bool on) {
    return membership(settings, &Preferences::home_folded, &PreferencesPatch::home_folded, std::string(key), on,
                      same_text);
}

// The address is stored as passed in, not converted as for favorites. The comparison ignores one
// trailing slash, so hiding x/ when x is already hidden leaves a single entry, spelled x/.
PrefsResult Settings::set_sidebar_place_hidden(Settings& settings, std::string_view address, bool on) {
    return membership(settings, &Preferences::hidden_sidebar_places, &PreferencesPatch::hidden_sidebar_places,
                      std::string(address), on, [](const std::string& e, const std::string& item) {
                          return same_folder_address(e, item);
                      });
}

PrefsResult Settings::set_sidebar_section_hidden(Settings& settings, std::string_view key, bool on) {
    return membership(settings, &Preferences::hidden_sidebar_sections, &PreferencesPatch::hidden_sidebar_sections,
                      std::string(key), on, same_text);
}

PrefsResult Settings::rename_favorites(Settings& settings, std::string_view old_address, std::string_view new_address) {
    return prefs_member(settings, [&](Preferences& prefs) -> Ok {
        auto from = place_address_of(old_address);
        auto to = place_address_of(new_address);
        if (!from || !to || *from == *to) return {};
        std::string_view old_base = *from;
        while (old_base.ends_with('/')) old_base.remove_suffix(1);
        std::string prefix = std::string(old_base) + "/";
        std::string_view new_base = *to;
        while (new_base.ends_with('/')) new_base.remove_suffix(1);
        bool mapped = false;
        TextList next;
        for (const auto& e : prefs.favorites) {
            if (e == *from) {
                next.push_back(*to);
                mapped = true;
            } else if (e.starts_with(prefix)) {
                next.push_back(std::string(new_base) + "/" + e.substr(prefix.size()));
                mapped = true;
            } else {
                next.push_back(e);
            }
        }
        // The patch is applied only if an entry was mapped; otherwise the rebuilt list equals the
        // stored one.
        if (mapped) apply_one(prefs, &PreferencesPatch::favorites, std::move(next));
        return {};
    });
}

PrefsResult Settings::set_file_icon(Settings& settings, std::string_view key, std::optional<std::string> icon) {
    return prefs_member(settings, [&](Preferences& prefs) -> Ok {
        // The patch carries the whole map, so the edit starts from a copy of the stored one; a map
        // with just the new key would lose the other icons.
        TextMap next = prefs.file_icons;
        const std::string k = stored_file_icon_key(key);
        if (icon) {
            // The limit of 64 holds only for new keys. With 64 icons chosen, an existing key can
            // still get another icon, while a 65th key is refused.
            if (!next.contains(k) && next.size() >= 64)
                return std::unexpected(SettingsError::damaged(translate("No more icons can be chosen. Reset one first.")));
            next[k] = *icon;
        } else {
            // Without an icon the key is reset; erasing a key that is not there does nothing.
            next.erase(k);
        }
        apply_one(prefs, &PreferencesPatch::file_icons, std::move(next));
        return {};
    });
}

PrefsResult Settings::set_windows_mode(Settings& settings, bool on) {
    return prefs_member(settings, [&](Preferences& prefs) -> Ok {
        // Both patches are worked out from the current preferences before anything is applied,
        // since the patch for switching on records the values it is about to replace.
        prefs.apply_patch(on ? windows_behaviour_on_patch(prefs) : windows_behaviour_off_patch(prefs));
        return {};
    });
}

// An address that apply_store_view does not accept is skipped there without an error, so success
// here does not prove that a record was written. store_for_folder reports that case as a refusal
// instead.
PrefsResult FolderViews::store_view(Settings& settings, std::string_view address, const ViewProperties& view,
                                    bool for_all_folders) {
    return prefs_member(settings, [&](Preferences& prefs) -> Ok {
        apply_store_view(prefs, address, view, for_all_folders);
        return {};
    });
}

PrefsResult FolderViews::store_for_folder(Settings& settings, std::string_view address,
                                          std::optional<std::string> downloads_address, FolderTemplate folder_template,
                                          bool also_subfolders) {
    return prefs_member(settings, [&](Preferences& prefs) -> Ok {
        // The view refers to the string in downloads_address, which outlives it because the frame
        // runs the edit before this function returns.
        std::optional<std::string_view> downloads;
        if (downloads_address) downloads = *downloads_address;
        if (!apply_store_for_folder(prefs, address, downloads, folder_template, also_subfolders))
            return std::unexpected(SettingsError::damaged(translate("This folder's settings cannot be kept.")));
        return {};
    });
}

PrefsResult FolderViews::reset_all(Settings& settings) {
    return prefs_member(settings, [&](Preferences& prefs) -> Ok {
        apply_reset_all(prefs);
        return {};
    });
}

// Puts the entry at the front of the recent list, under its normalised address without
// credentials. An address that cannot be normalised is refused, and nothing is saved.
std::expected<void, SettingsError> Settings::record_recent(Settings& settings, const RecentEntry& entry) {
    return run_frame<void>(settings, [&](Settings& work, bool&) -> Ok {
        auto normal = normalise_location(entry.uri);
        if (!normal) return std::unexpected(SettingsError::rejected(normal.error()));
        std::string address = strip_uri_credentials(*normal);
        auto kept = RecentEntry::create(address, entry.name, entry.type_label, entry.size, entry.modified, entry.opened);
        auto& recent = work.data.recent;
        // Older entries for the same address go first, so reopening a place moves it to the front
        // instead of listing it twice.
        std::erase_if(recent, [&](const RecentEntry& r) { return r.uri == address; });
        recent.insert(recent.begin(), std::move(kept));
        // New entries enter at the front, so cutting the tail drops those recorded longest ago.
        if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);
        return {};
    });
}

// With a cutoff, entries opened before it are removed, and so are those with no opening time. With
// cutoff 100, an entry opened at 99 goes and one opened at 100 stays. Without a cutoff the list is
// emptied.
std::expected<void, SettingsError> Settings::forget_recent(Settings& settings, std::optional<std::uint64_t> cutoff) {
    return run_frame<void>(settings, [&](Settings& work, bool& save) -> Ok {
        auto& recent = work.data.recent;
        auto before = recent.size();
        if (cutoff)
            std::erase_if(recent, [&](const RecentEntry& r) { return !r.opened || *r.opened < *cutoff; });
        else
            recent.clear();
        // Entries are only removed here, so an equal size proves that nothing changed and the
        // write can be skipped.
        save = recent.size() != before;
        return {};
    });
}

std::expected<void, SettingsError> Settings::unhide_quick_access(Settings& settings, std::string_view address) {
    return run_frame<void>(settings, [&](Settings& work, bool&) -> Ok {
        auto normal = normalise_location(address);
        if (!normal) return std::unexpected(SettingsError::rejected(normal.error()));
        // The stored address gets the same treatment as in set_place, so that exact text
        // comparison finds the entry set_place put into hidden_quick.
        std::string stored = strip_uri_credentials(*normal);
        std::erase(work.data.hidden_quick, stored);
        return {};
    });
}

// Adds, relabels or removes one entry in the shares or the pins. The address is parsed for
// removals too, because entries are matched by their cleaned form; the label is checked only when
// adding.
std::expected<void, SettingsError> Settings::set_place(Settings& settings, bool remove, bool is_share,
                                                       const PlaceRequest& request) {
    return run_frame<void>(settings, [&](Settings& work, bool&) -> Ok {
        auto parsed = is_share ? parse_share_address(request.address) : normalise_location(request.address);
        if (!parsed) return std::unexpected(SettingsError::rejected(parsed.error()));
        std::string address = strip_uri_credentials(*parsed);
        std::optional<Bookmark> entry;
        if (!remove) {
            auto label = validate_sidebar_label(request.label, default_place_label(address));
            if (!label) return std::unexpected(SettingsError::rejected(label.error()));
            entry = Bookmark{address, std::move(*label)};
        }
        auto& data = work.data;
        auto& list = is_share ? data.shares : data.pins;
        // Erasing before appending keeps one entry per address. Saving a known address again thus
        // replaces its label and moves it to the end of the list.
        std::erase_if(list, [&](const Bookmark& b) { return b.uri == address; });
        if (entry) list.push_back(std::move(*entry));
        // For pins, the hidden list must agree with the change. Removing a pin also hides its
        // address and takes it out of the order, and adding it again lifts the hiding. Shares take
        // no part in either list.
        if (!is_share) {
            if (remove) {
                if (std::ranges::find(data.hidden_quick, address) == data.hidden_quick.end())
                    data.hidden_quick.push_back(address);
                std::erase(data.quick_order, address);
            } else {
                std::erase(data.hidden_quick, address);
            }
        }
        return {};
    });
}

// Keeps the stored order, drops repeats, and appends the pins it does not mention. Stored [b, x,
// b] with pins a and b gives [b, x, a]; x stays although it is not a pin.
TextList merge_quick_order(const TextList& stored, std::span<const Bookmark> pins) {
    TextList out;
    auto add = [&out](const std::string& address) {
        if (std::ranges::find(out, address) == out.end()) out.push_back(address);
    };
    for (const std::string& address : stored) add(address);
    for (const Bookmark& pin : pins) add(pin.uri);
    return out;
}

namespace {

using PinResult = std::expected<std::vector<Bookmark>, SettingsError>;

// Items, anchor and order entries all pass through here, which is why pin_into can compare them by
// plain text equality.
std::expected<std::string, SettingsError> clean_pin_address(std::string_view address) {
    // Credentials go first: a dropped address may carry them, the stored one never does.
    auto normal = normalise_location(strip_uri_credentials(address));
    if (!normal) return std::unexpected(SettingsError::rejected(normal.error()));
    return strip_uri_credentials(*normal);
}

// The body of a pin transaction, on the frame's working copy.
PinResult pin_into(Settings& work, const std::vector<PlaceRequest>& items, const std::optional<std::string>& before,
                   const std::optional<TextList>& order) {
    // The request is checked in full before the working copy is touched: addresses, labels,
    // anchor, order, then the merged count. Only the last few statements write to data.
    const std::string max = std::to_string(kMaxBookmarks);
    if (items.empty() || items.size() > kMaxBookmarks)
        return std::unexpected(SettingsError::rejected(
            translate_format("Drag between 1 and {MAX_BOOKMARKS} folders at a time.", {{"MAX_BOOKMARKS", max}})));
    std::vector<Bookmark> pins;
    for (const PlaceRequest& item : items) {
        auto address = clean_pin_address(item.address);
        if (!address) return std::unexpected(address.error());
        auto label = validate_sidebar_label(item.label, default_place_label(*address));
        if (!label) return std::unexpected(SettingsError::rejected(label.error()));
        // When a request names one address twice, the first label wins. The check runs after
        // validation, so a bad label on the repeat still refuses the whole request.
        if (std::ranges::any_of(pins, [&](const Bookmark& b) { return b.uri == *address; })) continue;
        pins.push_back(Bookmark{std::move(*address), std::move(*label)});
    }
    std::optional<std::string> anchor;
    if (before) {
        auto address = clean_pin_address(*before);
        if (!address) return std::unexpected(address.error());
        anchor = std::move(*address);
    }
    TextList explicit_order;
    if (order) {
        // The length is checked before repeats are removed, so repeated entries count too.
        if (order->size() > 2 * kMaxBookmarks)
            return std::unexpected(SettingsError::rejected(translate("Invalid sidebar order.")));
        for (const std::string& entry : *order) {
            auto address = clean_pin_address(entry);
            if (!address) return std::unexpected(address.error());
            if (std::ranges::find(explicit_order, *address) == explicit_order.end())
                explicit_order.push_back(std::move(*address));
        }
    }
    auto& data = work.data;
    // A known pin keeps its position and takes the new label; an unknown one goes to the end.
    // Counting after the merge lets a full list still be relabelled.
    std::vector<Bookmark> merged = data.pins;
    for (const Bookmark& pin : pins) {
        auto same = std::ranges::find_if(merged, [&](const Bookmark& b) { return b.uri == pin.uri; });
        if (same != merged.end()) same->label = pin.label;
        else merged.push_back(pin);
    }
    if (merged.size() > kMaxBookmarks)
        return std::unexpected(SettingsError::rejected(
            translate_format("Quick access supports up to {MAX_BOOKMARKS} custom pins.", {{"MAX_BOOKMARKS", max}})));
    // An order that is empty counts as none. A given order is used as it stands, without adding
    // the stored pins it leaves out.
    TextList next = !explicit_order.empty() ? explicit_order : merge_quick_order(data.quick_order, merged);
    auto is_item = [&](const std::string& a) { return std::ranges::any_of(pins, [&](const Bookmark& b) { return b.uri == a; }); };
    // The drop target is itself among the moved items, so removing them would lose the target. The
    // order stays as it is, and only missing items are appended.
    if (anchor && is_item(*anchor)) {
        for (const Bookmark& pin : pins)
            if (std::ranges::find(next, pin.uri) == next.end()) next.push_back(pin.uri);
    } else {
        // Moved items are taken out before the target is looked up, as erasing would invalidate
        // its iterator. Moving d before b in [a, b, c, d] first gives [a, b, c], then [a, d, b,
        // c]. A target that is missing or not in the order puts them at the end.
        std::erase_if(next, is_item);
        auto at = anchor ? std::ranges::find(next, *anchor) : next.end();
        std::vector<std::string> inserted;
        for (const Bookmark& pin : pins) inserted.push_back(pin.uri);
        next.insert(at, inserted.begin(), inserted.end());
    }
    std::erase_if(data.hidden_quick, is_item);
    data.pins = std::move(merged);
    data.quick_order = std::move(next);
    // Returns the pins of this request after cleaning, not the whole stored list.
    return pins;
}

}  // namespace

std::expected<std::vector<Bookmark>, SettingsError> Settings::pin_places(Settings& settings,
                                                                          std::vector<PlaceRequest> items,
                                                                          std::optional<std::string> before,
                                                                          std::optional<TextList> order) {
    return run_frame<std::vector<Bookmark>>(settings, [&](Settings& work, bool&) -> PinResult {
        return pin_into(work, items, before, order);
    });
}

// Changes the label, the address or both of one pin. With the address unchanged this is an
// ordinary pin request, and next decides where the entry stands.
std::expected<std::vector<Bookmark>, SettingsError> edit_pinned_place(Settings& settings, PlaceRequest item,
                                                                      std::string edited,
                                                                      std::optional<std::string> next) {
    return run_frame<std::vector<Bookmark>>(settings, [&](Settings& work, bool&) -> PinResult {
        auto old = clean_pin_address(edited);
        if (!old) return std::unexpected(old.error());
        auto now = clean_pin_address(item.address);
        if (!now) return std::unexpected(now.error());
        if (strip_uri_credentials(*old) == *now) return pin_into(work, {item}, next, std::nullopt);
        // A new address: the old entry goes first, so a full list can still be edited, and the new
        // one takes its place in the order.
        auto& data = work.data;
        // The neighbour is copied as text before the order is edited. Changing b to x in [a, b, c]
        // takes c as anchor, leaves [a, c], and ends as [a, x, c]. If b is last or not in the
        // order, next is used.
        auto at = std::ranges::find(data.quick_order, *old);
        std::optional<std::string> anchor = next;
        if (at != data.quick_order.end() && at + 1 != data.quick_order.end()) anchor = *(at + 1);
        std::erase_if(data.pins, [&](const Bookmark& b) { return b.uri == *old; });
        std::erase(data.quick_order, *old);
        // A refusal from here comes after the old entry was erased, but only from the working
        // copy, which the frame then drops.
        return pin_into(work, {item}, anchor, std::nullopt);
    });
}

}  // namespace tw
