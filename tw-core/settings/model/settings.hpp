#pragma once
// The settings document (settings.json), the record a process keeps for it, the inter-process
// lock and the locked read-modify-write transactions that every lasting change goes through.
//
// Threading: everything here blocks on file I/O and the lock; call it from a worker thread
// (the settings store does), never from the main loop.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/settings/model/places.hpp"
#include "tw-core/settings/model/preferences.hpp"
#include "tw-core/settings/view_properties/view_properties.hpp"

namespace tw {

// The failure of a settings operation.
struct SettingsError {
    struct Damaged {
        std::string text;
        bool operator==(const Damaged&) const = default;
    };
    struct Rejected {
        std::string text;
        bool operator==(const Rejected&) const = default;
    };
    // File: a private-file failure (with its path); Damaged: unusable settings text;
    // Rejected: a refused change.
    std::variant<PrivateStorageError, Damaged, Rejected> value;

    static SettingsError file(PrivateStorageError error) { return {std::move(error)}; }
    static SettingsError damaged(std::string text) { return {Damaged{std::move(text)}}; }
    static SettingsError rejected(std::string text) { return {Rejected{std::move(text)}}; }

    bool is_file() const { return std::holds_alternative<PrivateStorageError>(value); }
    bool is_damaged() const { return std::holds_alternative<Damaged>(value); }
    bool is_rejected() const { return std::holds_alternative<Rejected>(value); }
    // A File failure whose system error is "not found".
    bool is_not_found() const;
    // What the user is shown.
    std::string display_text() const;
};

// What the last read or save of settings.json found.
struct FileState {
    enum class Kind : std::uint8_t { Sound, Unreadable, BackedUp };
    Kind kind = Kind::Sound;
    std::string notice;  // empty for Sound

    static FileState sound() { return {}; }
    static FileState unreadable(std::string notice) { return {Kind::Unreadable, std::move(notice)}; }
    static FileState backed_up(std::string notice) { return {Kind::BackedUp, std::move(notice)}; }
    bool is_sound() const { return kind == Kind::Sound; }
    std::string debug_text() const;
    bool operator==(const FileState&) const = default;
};

struct Settings;

// The settings document.
struct SettingsData {
    std::vector<Bookmark> pins;
    std::vector<Bookmark> shares;
    TextList hidden_quick;
    TextList quick_order;
    std::vector<RecentEntry> recent;
    Preferences preferences;

    static SettingsData default_document() { return {}; }
    SettingsData clone() const { return *this; }
    bool operator==(const SettingsData&) const = default;
    std::string debug_text() const;

    // Reads directory/settings.json over `data` (which holds defaults on entry).
    static FileState read(const std::filesystem::path& directory, SettingsData& data);
    // Applies a parsed document to `data`, member by member; on failure what was read before
    // the failing member stays applied.
    static std::expected<void, SettingsError> read_json(const Json& json, SettingsData& data);
    // Re-reads the file into `settings` when it exists; otherwise leaves it as it was.
    static void load(Settings& settings);
    // Writes settings.data to directory/settings.json; may set settings.file_state.
    static std::expected<void, SettingsError> save(Settings& settings);
    // The text of settings.json for this document (pretty, two-space indent, final line feed).
    static std::string to_file_text(const SettingsData& data);
    // The document as a JSON value (keys sorted), with the members of the file.
    static Json to_json(const SettingsData& data);

    // Export and import of the settings file that travels between computers.
    static std::string export_settings(const SettingsData& data);
    static std::expected<SettingsData, SettingsError> import_settings(const SettingsData& current,
                                                                      std::string_view text);
    static std::vector<std::string> missing_local_paths(const SettingsData& data);
};

// The exclusive inter-process lock on settings.lock; released when destroyed.
class SettingsLock {
public:
    static std::expected<SettingsLock, SettingsError> acquire(const std::filesystem::path& directory);
    SettingsLock(SettingsLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    SettingsLock& operator=(SettingsLock&& other) noexcept;
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    ~SettingsLock();

private:
    explicit SettingsLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Writes a whole file atomically; with keep_aside, moves the present file aside first.
// Gives the path where the previous file was kept, if any.
std::expected<std::optional<std::filesystem::path>, SettingsError> write_settings_file(
    const std::filesystem::path& path, std::string_view prefix, std::string_view contents, bool keep_aside);

// The configuration folder (not created).
std::filesystem::path app_config_dir();

struct PlaceRequest {
    std::string address;
    std::string label;
};

// The stored order, then every pin's address, each at its first occurrence.
TextList merge_quick_order(const TextList& stored, std::span<const Bookmark> pins);

using ImportReport = std::vector<std::string>;

// The record a process keeps for the file. Every member below is one locked transaction:
// take settings.lock, reload settings.json, change, save, and on success replace `settings`
// by the saved state (on failure `settings` is untouched).
struct Settings {
    std::filesystem::path directory;
    SettingsData data;
    FileState file_state;

    // The settings of a starting process (no lock; never fails).
    static Settings open();
    static Settings open_in(const std::filesystem::path& directory);
    Settings clone() const { return *this; }
    std::string debug_text() const;
    bool operator==(const Settings&) const = default;

    // The common frame for members of other modules: `change` edits the freshly loaded copy.
    static std::expected<void, SettingsError> transact(
        Settings& settings, const std::function<std::expected<void, SettingsError>(Settings&)>& change);

    static std::expected<Preferences, SettingsError> apply_patch(Settings& settings, const PreferencesPatch& patch);
    static std::expected<Preferences, SettingsError> set_favorite(Settings& settings, std::string_view address, bool on);
    static std::expected<Preferences, SettingsError> rename_favorites(Settings& settings, std::string_view old_address,
                                                                      std::string_view new_address);
    static std::expected<Preferences, SettingsError> set_gallery_folder(Settings& settings, std::string_view address,
                                                                        bool on);
    static std::expected<Preferences, SettingsError> set_home_folded(Settings& settings, std::string_view key, bool on);
    static std::expected<Preferences, SettingsError> set_sidebar_place_hidden(Settings& settings,
                                                                              std::string_view address, bool on);
    static std::expected<Preferences, SettingsError> set_sidebar_section_hidden(Settings& settings,
                                                                                std::string_view key, bool on);
    static std::expected<Preferences, SettingsError> set_file_icon(Settings& settings, std::string_view key,
                                                                   std::optional<std::string> icon);
    static std::expected<Preferences, SettingsError> set_windows_mode(Settings& settings, bool on);
    static std::expected<void, SettingsError> record_recent(Settings& settings, const RecentEntry& entry);
    static std::expected<void, SettingsError> forget_recent(Settings& settings, std::optional<std::uint64_t> cutoff);
    static std::expected<void, SettingsError> unhide_quick_access(Settings& settings, std::string_view address);
    static std::expected<void, SettingsError> set_place(Settings& settings, bool remove, bool is_share,
                                                        const PlaceRequest& request);
    // Pins places to Quick access in one transaction: every item checked (1 to 200 of them,
    // addresses normalised and without credentials, labels checked), merged into the pins (a
    // pinned address takes the new label), at most 200 pins, the items placed in the order in
    // front of `before` (or by the explicit order), and shown again. The request's pins.
    static std::expected<std::vector<Bookmark>, SettingsError> pin_places(Settings& settings,
                                                                           std::vector<PlaceRequest> items,
                                                                           std::optional<std::string> before,
                                                                           std::optional<TextList> order);
    static std::expected<ImportReport, SettingsError> import_settings(Settings& settings, std::string_view text);
};

// A stored view found for a folder (refers into the list it was found in).
struct FolderViewMatch {
    const ViewProperties* properties;
    std::optional<FolderTemplate> folder_template;
};

// Per-folder view records: look-ups, and the transactions that change them.
struct FolderViews {
    static std::optional<FolderViewMatch> find(const FolderViewList& list, std::string_view address);

    static std::expected<Preferences, SettingsError> store_view(Settings& settings, std::string_view address,
                                                                const ViewProperties& view, bool for_all_folders);
    static std::expected<Preferences, SettingsError> store_for_folder(Settings& settings, std::string_view address,
                                                                      std::optional<std::string> downloads_address,
                                                                      FolderTemplate folder_template,
                                                                      bool also_subfolders);
    static std::expected<Preferences, SettingsError> reset_all(Settings& settings);

    // The record changes themselves, on a document (used by the transactions above).
    static void apply_reset_all(Preferences& prefs);
    static void apply_store_view(Preferences& prefs, std::string_view address, const ViewProperties& view,
                                 bool for_all_folders);
    static bool apply_store_for_folder(Preferences& prefs, std::string_view address,
                                       std::optional<std::string_view> downloads_address,
                                       FolderTemplate folder_template, bool also_subfolders);
};

// Whether some ancestor of `record_address` (by parent_location) is the same as `folder`.
bool location_is_below(std::string_view record_address, std::string_view folder);
// Byte equality after dropping at most one trailing "/" from each.
bool same_folder_address(std::string_view a, std::string_view b);

// The view a pane uses for a location.
ViewProperties default_folder_view_for(const Preferences& prefs, std::string_view address);
ViewProperties virtual_page_folder_view(const Preferences& prefs, std::string_view page_address);
ViewProperties folder_view_for_location(const Preferences& prefs, std::string_view address,
                                        std::optional<std::string_view> downloads_address);

// The two patches of the "Pure Windows mode" switch.
PreferencesPatch windows_behaviour_on_patch(const Preferences& prefs);
PreferencesPatch windows_behaviour_off_patch(const Preferences& prefs);
PreferencesPatch patch_from_option_values(const Preferences& prefs, const Json& values);

}  // namespace tw
