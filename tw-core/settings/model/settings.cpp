/*
 * Loads the settings document from settings.json into memory and writes it back through a
 * temporary file, with a lock file to keep writers apart. Reading is tolerant: the JSON is parsed,
 * each list is checked and normalised, and the preferences pass through a patch that is adjusted
 * before it is applied. How the read went is kept in file_state, and saving consults it: a file
 * that could not be fully read is set aside instead of being overwritten. Loading and saving do
 * not take the lock themselves, so a caller that reads, changes and saves as one step has to hold
 * a SettingsLock throughout.
 */
#include "tw-core/settings/model/settings.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/settings/model/file_glue.hpp"
#include "tw-core/settings/model/location_glue.hpp"
#include "tw-core/settings/model/text_rules.hpp"

namespace tw {

namespace fs = std::filesystem;
namespace loc = settings_location;

namespace {

// 4194304 bytes. Reading and saving share this limit, so both must change together or a saved file
// could become too large to load.
constexpr std::size_t kSettingsLimit = 4 * 1024 * 1024;
constexpr std::string_view kTempPrefix = ".settings-";

std::string list_must_be_text(std::string_view key) {
    return translate_format("“{key}” must be a list.", {{"key", key}});
}

// The elements of a list member: nothing when absent or a string, a failure for other non-arrays.
std::expected<std::vector<const Json*>, SettingsError> array_elements(const Json& object, const char* key,
                                                                      std::size_t limit) {
    // The pointers refer into the caller's JSON object, which must outlive the result and stay
    // unchanged while it is used.
    std::vector<const Json*> out;
    auto it = object.find(key);
    if (it == object.end() || it->is_string()) return out;
    if (!it->is_array()) return std::unexpected(SettingsError::damaged(list_must_be_text(key)));
    for (const auto& e : *it) {
        // The limit counts raw elements, before the caller drops the ones it cannot use, so
        // invalid entries also take up places. What lies beyond the limit is left out without a
        // failure.
        if (out.size() >= limit) break;
        out.push_back(&e);
    }
    return out;
}

// Reads a list of texts from an array or from a plain string, which is split into its characters:
// "abc" gives "a", "b", "c". An absent key gives an empty list, and another type is a failure.
std::expected<TextList, SettingsError> read_text_list(const Json& object, const char* key, std::size_t limit) {
    TextList out;
    auto it = object.find(key);
    if (it == object.end()) return out;
    if (it->is_array()) {
        for (const auto& e : *it) {
            if (out.size() >= limit) break;
            // An element that is not text becomes an empty string instead of failing the list; the
            // caller's normalising step then decides about it.
            out.push_back(e.is_string() ? e.get<std::string>() : std::string());
        }
        return out;
    }
    if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        const char* p = s.c_str();
        const char* end = p + s.size();
        while (p < end && out.size() < limit) {
            // Steps by the length that the lead byte announces, so the text has to be valid UTF-8
            // for p to land exactly on end. The JSON parser ensures this for text that comes from
            // the file.
            const char* next = g_utf8_next_char(p);
            out.emplace_back(p, next);
            p = next;
        }
        return out;
    }
    return std::unexpected(SettingsError::damaged(list_must_be_text(key)));
}

// Only a stored boolean true counts; an absent flag, a 1 or the text "true" is the same as not
// chosen.
bool chosen(const Json& stored, const char* key) {
    auto it = stored.find(key);
    return it != stored.end() && it->is_boolean() && it->get<bool>();
}

// Adjusts values whose "...Chosen" flag is not set in the stored object. It has to work on the raw
// JSON, because the patch has no entries for those flags, and it must run before the patch is
// applied.
void reconcile(const Json& stored, PreferencesPatch& patch) {
    if (!chosen(stored, "classicMenuChosen") && patch.context_menu == ContextMenuStyle::Win10) patch.context_menu.reset();
    // Done before the comparison with the defaults below, which therefore sees the count option
    // already switched off.
    if (patch.view_options && !chosen(stored, "itemCountsChosen")) patch.view_options->count_folder_items = false;
    if (patch.view_options && !chosen(stored, "remotePreviewsOffChosen")) {
        ViewOptions& v = *patch.view_options;
        ViewOptions d;
        // Without the flag, a record that differs from the defaults in one of these members gets
        // remote previews switched on, even if it stored false. A record that matches them all
        // keeps the value it has.
        bool differs = v.show_previews != d.show_previews || v.skip_large_previews != d.skip_large_previews ||
                       v.preview_pictures != d.preview_pictures || v.preview_videos != d.preview_videos ||
                       v.preview_documents != d.preview_documents || v.count_folder_items != d.count_folder_items ||
                       v.details_columns != d.details_columns || v.remote_previews;
        if (differs) v.remote_previews = true;
    }
}

// Carries over a false "showPreviews" from the "viewDefaults" object. It writes to the record
// itself, so it must follow apply_patch, which could otherwise set the option again. A stored true
// changes nothing here.
void reconcile_view_defaults(const Json& stored, SettingsData& data) {
    auto it = stored.find("viewDefaults");
    if (it == stored.end() || !it->is_object()) return;
    auto show = it->find("showPreviews");
    if (show != it->end() && show->is_boolean() && !show->get<bool>()) data.preferences.view_options.show_previews = false;
}

// The JSON reader's description of a parse error, with its position when known. The reader's
// text quotes what it read last, which may be most of a damaged file: keep the notice short.
std::string parse_error_text(const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    std::string_view what = e.what();
    if (auto close = what.find("] "); what.starts_with("[json.exception.") && close != std::string_view::npos)
        what.remove_prefix(close + 2);
    std::string_view head = what;
    std::string_view tail;
    if (auto colon = what.find(": "); colon != std::string_view::npos) {
        head = what.substr(0, colon);
        tail = what.substr(colon + 2);
    }
    std::string position;
    if (auto at = head.find(" at line "); at != std::string_view::npos) {
        // Both search texts, " at line " and ", column ", are 9 characters long, hence the offsets
        // here and below.
        auto where = head.substr(at + 9);
        head = head.substr(0, at);
        if (auto column = where.find(", column "); column != std::string_view::npos)
            position = " at line " + std::string(where.substr(0, column)) + " column " +
                       std::string(where.substr(column + 9));
    }
    std::string out(head);
    if (!tail.empty()) {
        // The text is made valid UTF-8 before it is cut, so that the cut counts whole characters.
        // The ellipsis is added only when the result is shorter than the tail.
        std::string cut = settings_text::first_chars(settings_text::valid_utf8(tail), 200);
        out += ": " + cut + (cut.size() < tail.size() ? "…" : "");
    }
    return out + position;
}

// Builds the exact text of the file. Keys keep the order in which they are inserted here, so
// moving a line changes the layout of the saved file.
std::string document_text(const SettingsData& data) {
    OrderedJson doc = OrderedJson::object();
    doc["version"] = 2;
    auto bookmarks = [](const std::vector<Bookmark>& list) {
        OrderedJson a = OrderedJson::array();
        for (const auto& b : list) a.push_back(b.write<OrderedJson>());
        return a;
    };
    auto texts = [](const TextList& list) {
        OrderedJson a = OrderedJson::array();
        for (const auto& s : list) a.push_back(s);
        return a;
    };
    doc["pins"] = bookmarks(data.pins);
    doc["shares"] = bookmarks(data.shares);
    doc["hiddenQuick"] = texts(data.hidden_quick);
    doc["quickOrder"] = texts(data.quick_order);
    OrderedJson recent = OrderedJson::array();
    for (const auto& r : data.recent) recent.push_back(r.write<OrderedJson>());
    doc["recent"] = std::move(recent);
    doc["preferences"] = data.preferences.write<OrderedJson>();
    // The replace handler writes a substitute character for invalid UTF-8. With the default
    // handler, dump would throw and one bad byte in a name would stop the save.
    std::string text = doc.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
    text += '\n';
    return text;
}

}  // namespace

// ---- errors and debug texts ----

bool SettingsError::is_not_found() const {
    // Only a storage error can mean a missing file; damaged and rejected settings give false.
    auto* file = std::get_if<PrivateStorageError>(&value);
    return file && settings_file::is_not_found(*file);
}

std::string SettingsError::display_text() const {
    if (auto* file = std::get_if<PrivateStorageError>(&value)) return settings_file::error_text(*file);
    if (auto* d = std::get_if<Damaged>(&value)) return d->text;
    return std::get<Rejected>(value).text;
}

std::string FileState::debug_text() const {
    switch (kind) {
        case Kind::Sound: return "Sound";
        // Passing the notice through Json adds the quotes and escapes line breaks, so the debug
        // text stays on one line.
        case Kind::Unreadable: return "Unreadable(" + Json(notice).dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
        case Kind::BackedUp: return "BackedUp(" + Json(notice).dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
    }
    return "Sound";
}

std::string SettingsData::debug_text() const {
    return "SettingsData { pins: " + std::to_string(pins.size()) + ", shares: " + std::to_string(shares.size()) +
           ", hidden_quick: " + std::to_string(hidden_quick.size()) + ", quick_order: " +
           std::to_string(quick_order.size()) + ", recent: " + std::to_string(recent.size()) +
           ", preferences: " + preferences.debug_text() + " }";
}

std::string Settings::debug_text() const {
    return "Settings { directory: " + Json(directory.string()).dump(-1, ' ', false, Json::error_handler_t::replace) +
           ", data: " + data.debug_text() + ", file_state: " + file_state.debug_text() + " }";
}

// ---- locations ----

fs::path app_config_dir() { return fs::path(g_get_user_config_dir()) / "orvalend"; }

// ---- reading ----

std::expected<void, SettingsError> SettingsData::read_json(const Json& json, SettingsData& data) {
    if (!json.is_object()) return std::unexpected(SettingsError::damaged(translate("Settings must be a JSON object.")));

    // Each member is read on its own: a member of the wrong type keeps its field as it was and
    // is reported, but does not stop the members after it from being read (they would
    // otherwise fall back to defaults, and the next save would write those defaults).
    std::optional<SettingsError> first_failure;
    // Later failures are dropped, so the caller sees the first one in reading order, although the
    // members after it have been read.
    auto note = [&](SettingsError e) {
        if (!first_failure) first_failure = std::move(e);
    };

    // Builds the list aside and assigns it only at the end, so a failure leaves the target
    // untouched. An absent key is no failure: it gives an empty list, which replaces the target.
    // Entries that from_json does not accept are skipped.
    auto bookmarks = [&](const char* key, Bookmark::AddressRule rule, std::vector<Bookmark>& target) {
        auto elements = array_elements(json, key, kMaxBookmarks);
        if (!elements) return note(elements.error());
        std::vector<Bookmark> out;
        for (const Json* e : *elements)
            if (auto b = Bookmark::from_json(*e, rule)) out.push_back(std::move(*b));
        target = std::move(out);
    };
    bookmarks("pins", &normalise_pin_address, data.pins);
    bookmarks("shares", &normalise_share_address, data.shares);

    if (auto elements = array_elements(json, "recent", kMaxRecent); !elements) {
        note(elements.error());
    } else {
        std::vector<RecentEntry> out;
        for (const Json* e : *elements)
            if (auto r = RecentEntry::from_json(*e)) out.push_back(std::move(*r));
        data.recent = std::move(out);
    }
    if (auto list = read_text_list(json, "hiddenQuick", 200); !list) {
        note(list.error());
    } else {
        TextList out;
        for (const auto& text : *list)
            if (auto a = normalise_list_address(text)) out.push_back(std::move(*a));
        data.hidden_quick = std::move(out);
    }
    if (auto list = read_text_list(json, "quickOrder", 400); !list) {
        note(list.error());
    } else {
        // Duplicates are found after normalising, so two spellings of one address count as the
        // same, and the first keeps its place: a, b, a gives a, b. The hidden list above does not
        // filter duplicates.
        TextList out;
        for (const auto& text : *list)
            if (auto a = normalise_list_address(text); a && std::ranges::find(out, *a) == out.end())
                out.push_back(std::move(*a));
        data.quick_order = std::move(out);
    }
    if (auto prefs = json.find("preferences"); prefs != json.end()) {
        if (auto patch = PreferencesPatch::read(*prefs); !patch) {
            note(SettingsError::damaged(patch.error()));
        } else {
            reconcile(*prefs, *patch);
            data.preferences.apply_patch(*patch);
            reconcile_view_defaults(*prefs, data);
        }
    }
    if (first_failure) return std::unexpected(std::move(*first_failure));
    return {};
}

namespace {

// Reads directory/settings.json over `data`.
FileState read_into(const fs::path& directory, SettingsData& data) {
    auto result = [&]() -> std::expected<void, SettingsError> {
        struct stat st;
        bool exists = ::stat(directory.c_str(), &st) == 0;
        struct stat lst;
        // stat follows links, so a link to a missing folder looks absent to it; lstat still finds
        // the link, and the folder check then runs on it too. When nothing is there, the check is
        // skipped and the file read below reports the missing file.
        bool is_link = ::lstat(directory.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        if (exists || is_link)
            if (auto r = settings_file::ensure_folder(directory); !r) return r;
        auto path = directory / "settings.json";
        auto text = settings_file::read_file(path, kSettingsLimit);
        if (!text) return std::unexpected(text.error());
        Json json;
        try {
            json = Json::parse(*text);
        } catch (const Json::exception& e) {  // parse errors, and numbers out of range
            return std::unexpected(SettingsError::damaged(
                translate_format("The settings file is not valid JSON ({error}).", {{"error", parse_error_text(e)}})));
        }
        return SettingsData::read_json(json, data);
    }();
    // A missing file is the normal first start: the state is sound and the data stays as passed
    // in. After other failures, members that were read before or after the bad one remain in the
    // data.
    if (result || result.error().is_not_found()) return FileState::sound();
    return FileState::unreadable(translate_format("Could not fully read settings; using safe defaults. {error}",
                                                  {{"error", result.error().display_text()}}));
}

}  // namespace

FileState SettingsData::read(const fs::path& directory, SettingsData& data) {
    return read_into(directory, data);
}

// Reloads settings that are already open. If settings.json cannot be found, the data and state in
// memory stay as they are. Otherwise reading starts from a fresh record, so a member missing from
// the file returns to its default instead of keeping its old value.
void SettingsData::load(Settings& settings) {
    struct stat st;
    if (::stat((settings.directory / "settings.json").c_str(), &st) != 0) return;
    SettingsData fresh;
    settings.file_state = read_into(settings.directory, fresh);
    settings.data = std::move(fresh);
}

Settings Settings::open() { return open_in(app_config_dir()); }

Settings Settings::open_in(const fs::path& directory) {
    Settings s;
    s.directory = directory;
    s.file_state = read_into(directory, s.data);
    return s;
}

// ---- writing ----

std::string SettingsData::to_file_text(const SettingsData& data) { return document_text(data); }

// The same members as the file text, but as a JSON value for use in memory, with the preferences
// in their value form.
Json SettingsData::to_json(const SettingsData& data) {
    Json doc = Json::object();
    doc["version"] = 2;
    Json pins = Json::array(), shares = Json::array(), recent = Json::array();
    for (const auto& b : data.pins) pins.push_back(b.to_json());
    for (const auto& b : data.shares) shares.push_back(b.to_json());
    for (const auto& r : data.recent) recent.push_back(r.to_json());
    doc["pins"] = std::move(pins);
    doc["shares"] = std::move(shares);
    doc["hiddenQuick"] = data.hidden_quick;
    doc["quickOrder"] = data.quick_order;
    doc["recent"] = std::move(recent);
    doc["preferences"] = data.preferences.write<Json>();
    return doc;
}

// Puts the contents in place of the file at path. The result holds the path of the old file when
// it was kept aside, and is empty when it was not.
std::expected<std::optional<fs::path>, SettingsError> write_settings_file(const fs::path& path, std::string_view prefix,
                                                                          std::string_view contents, bool keep_aside) {
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (auto r = settings_file::ensure_folder(folder); !r) return std::unexpected(r.error());
    // The existing file is checked before the temporary is written, so a refusal here leaves
    // nothing to remove.
    if (auto r = settings_file::check_present_file(path); !r) return std::unexpected(r.error());
    auto temp = settings_file::write_temporary(folder, prefix, contents);
    if (!temp) return std::unexpected(temp.error());
    auto replaced = settings_file::replace_keeping_aside(*temp, path, keep_aside);
    // The temporary is removed on failure; otherwise each failed save would leave one more behind
    // in the folder.
    if (!replaced) {
        ::unlink(temp->c_str());
        return replaced;
    }
    // Comes after the replacement, because it is the folder's changed entry that has to reach the
    // disk.
    settings_file::sync_folder(folder);
    return replaced;
}

std::expected<void, SettingsError> SettingsData::save(Settings& settings) {
    std::string text = document_text(settings.data);
    // A file its own reader would refuse would cost every setting at the next start.
    const fs::path path = settings.directory / "settings.json";
    if (text.size() > kSettingsLimit)
        return std::unexpected(SettingsError::file(
            {PrivateStorageError::Refused{PrivateStorageRefusal::TooLarge, path, kSettingsLimit}}));
    // The old file is kept only while the state is Unreadable. Once a copy has been made the state
    // becomes BackedUp, so later saves replace the file without making further copies.
    auto written = write_settings_file(path, kTempPrefix, text,
                                       settings.file_state.kind == FileState::Kind::Unreadable);
    if (!written) return std::unexpected(written.error());
    if (*written) {
        // A path may hold bytes that are not UTF-8, while the notice is shown as text.
        std::string shown = settings_text::valid_utf8(written->value().string());
        settings.file_state = FileState::backed_up(translate_format(
            "Your previous settings could not be read and were kept as “{path}”.", {{"path", shown}}));
    }
    return {};
}

// ---- the lock ----

std::expected<SettingsLock, SettingsError> SettingsLock::acquire(const fs::path& directory) {
    // The lock file lies in the settings folder, so the folder has to be ready first.
    if (auto r = settings_file::ensure_folder(directory); !r) return std::unexpected(r.error());
    auto path = directory / "settings.lock";
    auto fd = settings_file::open_lock_file(path);
    if (!fd) return std::unexpected(fd.error());
    // Waits without a time limit until other holders let go, and starts again when a signal
    // interrupts the wait. A flock belongs to the opened file, so a thread that already holds the
    // lock must not acquire it again: it would wait for itself.
    while (::flock(*fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // Saved first, because close may change errno before the error is built.
        int err = errno;
        ::close(*fd);
        return std::unexpected(settings_file::system_error(path, err));
    }
    return SettingsLock(*fd);
}

// Lets go of the lock held so far before taking over the other one. Without the self-check,
// assigning an object to itself would close its own descriptor and keep the stale number.
SettingsLock& SettingsLock::operator=(SettingsLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // The -1 marks the other object as empty, so its destructor does not close the descriptor
        // that now belongs here.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SettingsLock::~SettingsLock() {
    // Closing the descriptor releases the lock; the lock file itself stays in the folder for the
    // next holder.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tw
