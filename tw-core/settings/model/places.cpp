/*
 * Reads, checks and writes the place records of the settings: pins, shares and recent items. An
 * entry from JSON passes an address rule, which normalises the address and strips credentials, and
 * then the label or count rules. When a required part fails, from_json gives nothing, so a caller
 * can drop one entry and keep the others. RecentEntry::from_json ends in create, which puts stored
 * and new entries under the same length cuts. The write templates produce the reverse form for
 * both JSON types.
 */
#include "tw-core/settings/model/places.hpp"

#include <cmath>
#include <limits>

#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/settings/model/location_glue.hpp"
#include "tw-core/settings/model/text_rules.hpp"

namespace tw {

namespace loc = settings_location;

std::expected<std::string, std::string> normalise_pin_address(std::string_view text) {
    auto normal = normalise_location(text);
    if (!normal) return std::unexpected(normal.error());
    // Credentials are stripped from the normalised form, so a password typed into an address does
    // not reach the settings.
    return strip_uri_credentials(*normal);
}

std::expected<std::string, std::string> normalise_share_address(std::string_view text) {
    auto share = parse_share_address(text);
    if (!share) return std::unexpected(share.error());
    return strip_uri_credentials(*share);
}

std::expected<std::string, std::string> normalise_list_address(std::string_view text) {
    return normalise_pin_address(text);
}

std::expected<std::string, std::string> validate_sidebar_label(std::string_view label, std::string_view fallback) {
    auto trimmed = settings_text::trim(label);
    // An empty or blank label is not an error: it takes the fallback as it stands. This is how
    // from_json handles an entry without a label.
    if (trimmed.empty()) return std::string(fallback);
    if (settings_text::has_c0_or_delete(trimmed) || settings_text::char_count(trimmed) > 120)
        return std::unexpected(
            translate("A sidebar label must be at most 120 characters and contain no control characters."));
    return std::string(trimmed);
}

// Takes the last path segment, unescaped: "/home/a%20b/" becomes "/home/a b/", loses its final
// slash and gives "a b". A root path has no segment left and gives "Folder", as does an address
// that is refused.
std::string default_place_label(std::string_view address) {
    auto path = loc::address_path(address);
    if (!path) return "Folder";
    // The result is null when the path holds a malformed escape; the raw path then serves as the
    // text.
    GBytes* bytes = g_uri_unescape_bytes(path->c_str(), -1, nullptr, nullptr);
    std::string text;
    if (bytes) {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // Unescaped bytes can be any sequence, so they go through valid_utf8 before they become a
        // label. The data pointer may be null when the size is zero.
        text = settings_text::valid_utf8(std::string_view(data ? data : "", size));
        g_bytes_unref(bytes);
    } else {
        text = settings_text::valid_utf8(*path);
    }
    std::string_view view = text;
    if (view.ends_with('/')) view.remove_suffix(1);
    auto slash = view.rfind('/');
    auto last = slash == std::string_view::npos ? view : view.substr(slash + 1);
    if (last.empty()) return "Folder";
    return std::string(last);
}

// The cheap tests on size, control characters and scheme come before normalising. The page kind is
// tested on the final address, the one that would be stored, and GIO's virtual locations are
// refused even when they count as folders.
std::optional<std::string> place_address_of(std::string_view text) {
    if (text.empty() || text.size() > 4096) return std::nullopt;
    if (settings_text::has_control_character(text)) return std::nullopt;
    if (!loc::has_scheme(text)) return std::nullopt;
    auto normal = normalise_location(text);
    if (!normal) return std::nullopt;
    auto address = strip_uri_credentials(*normal);
    if (!loc::is_folder_page(address)) return std::nullopt;
    if (is_gio_virtual_location(address)) return std::nullopt;
    return address;
}

std::optional<Bookmark> Bookmark::from_json(const Json& value, AddressRule rule) {
    if (!value.is_object()) return std::nullopt;
    auto uri = value.find("uri");
    if (uri == value.end() || !uri->is_string()) return std::nullopt;
    auto address = rule(uri->get_ref<const std::string&>());
    if (!address) return std::nullopt;
    std::string label_text;
    // A label that is missing or not a string is read as empty and so gets the default label. One
    // that breaks the label rules drops the whole entry.
    if (auto it = value.find("label"); it != value.end() && it->is_string()) label_text = it->get<std::string>();
    auto label = validate_sidebar_label(label_text, default_place_label(*address));
    if (!label) return std::nullopt;
    return Bookmark{std::move(*address), std::move(*label)};
}

template <class J> J Bookmark::write() const {
    J o = J::object();
    o["uri"] = uri;
    o["label"] = label;
    return o;
}

RecentEntry RecentEntry::create(std::string uri, std::string_view name, std::string_view type_label,
                                std::uint64_t size, std::uint64_t modified, std::optional<std::uint64_t> opened) {
    RecentEntry e;
    e.uri = std::move(uri);
    e.name = settings_text::first_chars(name, 512);
    e.type_label = settings_text::first_chars(type_label, 200);
    e.is_dir = false;
    e.size = size;
    e.modified = modified;
    e.opened = opened;
    return e;
}

namespace {

// Compact JSON, stopped once `limit` bytes are written: the texts made from it are cut short
// anyway, and a hostile file may nest arrays deeply enough to exhaust the stack otherwise.
void write_compact(const Json& v, std::string& out, std::size_t limit) {
    // Each array or object level writes at least one character before going deeper, so this test
    // also bounds the recursion depth by the limit. A single string or number is written whole, so
    // the output can run past the limit, and a text cut short is not valid JSON.
    if (out.size() >= limit) return;
    if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (out.size() >= limit) return;
            if (!first) out += ',';
            first = false;
            write_compact(e, out, limit);
        }
        out += ']';
    } else if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : v.items()) {
            if (out.size() >= limit) return;
            if (!first) out += ',';
            first = false;
            // The replace handler keeps dump from throwing on invalid UTF-8.
            out += Json(k).dump(-1, ' ', false, Json::error_handler_t::replace);
            out += ':';
            write_compact(e, out, limit);
        }
        out += '}';
    } else {
        out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

}  // namespace

// Strings come back as they are, without quotes and without the byte limit, which applies only to
// numbers, arrays and objects.
std::string lenient_text(const Json& value) {
    if (value.is_null()) return "None";
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_string()) return value.get<std::string>();
    std::string out;
    write_compact(value, out, kLenientTextLimit);
    return out;
}

namespace {

// Reads a decimal with an optional sign and single underscores between digits: "1_000" gives 1000,
// while "_1", "1_" and "1__0" give nothing.
std::optional<std::uint64_t> count_from_text(std::string_view text) {
    auto t = settings_text::trim(text);
    if (t.empty()) return std::nullopt;
    bool negative = false;
    if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        t.remove_prefix(1);
        if (t.empty()) return std::nullopt;
    }
    if (t.front() == '_' || t.back() == '_') return std::nullopt;
    std::uint64_t value = 0;
    bool saturated = false;
    char previous = 0;
    for (char c : t) {
        if (c == '_') {
            if (previous == '_') return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            auto digit = static_cast<std::uint64_t>(c - '0');
            // Tests for overflow before multiplying. With value 1844674407370955161 the digit 5
            // still fits and gives the 64-bit maximum exactly, while 6 saturates. The loop goes on
            // after that, so a bad character later in the text is still refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                saturated = true;
            else
                value = value * 10 + digit;
        } else {
            return std::nullopt;
        }
        previous = c;
    }
    // The sign is applied only once the whole text has passed: "-5" gives 0, but "-x" gives
    // nothing.
    if (negative) return 0;
    return saturated ? std::numeric_limits<std::uint64_t>::max() : value;
}

}  // namespace

// A missing or null value counts as 0, and so do an empty string, array or object. Nothing is
// returned only for content that cannot be read as a count, such as a filled array or the text
// "abc".
std::optional<std::uint64_t> lenient_count(const Json* value) {
    if (!value || value->is_null()) return 0;
    const Json& v = *value;
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) return 0;  // negative
    if (v.is_number_float()) {
        double d = std::trunc(v.get<double>());
        // Written as a negated comparison so that NaN also ends here, as 0.
        if (!(d > 0)) return 0;
        // The bound is 2 to the power 64; converting a double of that size or more to the integer
        // type is undefined behaviour, so it saturates first. Below it 3.9 gives 3.
        if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(d);
    }
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s.empty()) return 0;
        return count_from_text(s);
    }
    if (v.is_array() || v.is_object()) {
        if (v.empty()) return 0;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<RecentEntry> RecentEntry::from_json(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto uri = value.find("uri");
    if (uri == value.end() || !uri->is_string()) return std::nullopt;
    auto address = normalise_pin_address(uri->get_ref<const std::string&>());
    if (!address) return std::nullopt;
    // The name must be present but may be of any JSON type, while a missing type becomes "File".
    // The stored "isDir" is not read, since create sets it to false.
    auto name = value.find("name");
    if (name == value.end()) return std::nullopt;
    std::string name_text = lenient_text(*name);
    auto type = value.find("type");
    std::string type_text = type != value.end() ? lenient_text(*type) : std::string("File");
    auto member = [&](const char* key) -> const Json* {
        auto it = value.find(key);
        return it == value.end() ? nullptr : &*it;
    };
    auto size = lenient_count(member("size"));
    auto modified = lenient_count(member("modified"));
    // An absent size or modified time is 0 and passes; only an unreadable one drops the entry.
    if (!size || !modified) return std::nullopt;
    std::optional<std::uint64_t> opened;
    if (const Json* o = member("opened")) opened = json_non_negative_integer(*o);
    return create(std::move(*address), name_text, type_text, *size, *modified, opened);
}

template <class J> J RecentEntry::write() const {
    J o = J::object();
    o["uri"] = uri;
    o["name"] = name;
    o["type"] = type_label;
    o["isDir"] = is_dir;
    o["size"] = size;
    o["modified"] = modified;
    if (opened) o["opened"] = *opened;
    return o;
}

// The template bodies live in this file, so both JSON forms must be instantiated here for other
// files to link against them.
template Json Bookmark::write<Json>() const;
template OrderedJson Bookmark::write<OrderedJson>() const;
template Json RecentEntry::write<Json>() const;
template OrderedJson RecentEntry::write<OrderedJson>() const;

}  // namespace tw
