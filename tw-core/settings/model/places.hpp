#pragma once
// Place records of the settings document (pins, shares, recent items), their per-entry
// reading rules, labels and the addresses under which places are stored.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/settings/model/sub_records.hpp"

namespace tw {

struct Bookmark {
    std::string uri;
    std::string label;

    // The address rule normalises the stored text, or gives the refusal sentence.
    using AddressRule = std::expected<std::string, std::string> (*)(std::string_view);
    static std::optional<Bookmark> from_json(const Json& value, AddressRule rule);
    template <class J> J write() const;
    Json to_json() const { return write<Json>(); }
    bool operator==(const Bookmark&) const = default;
};

struct RecentEntry {
    std::string uri;
    std::string name;
    std::string type_label;
    bool is_dir = false;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    std::optional<std::uint64_t> opened;

    // The entry to keep: name cut to 512 characters, type label to 200, never a folder.
    static RecentEntry create(std::string uri, std::string_view name, std::string_view type_label,
                              std::uint64_t size, std::uint64_t modified, std::optional<std::uint64_t> opened);
    static std::optional<RecentEntry> from_json(const Json& value);
    template <class J> J write() const;
    Json to_json() const { return write<Json>(); }
    bool operator==(const RecentEntry&) const = default;
};

inline constexpr std::size_t kMaxBookmarks = 200;
inline constexpr std::size_t kMaxRecent = 30;

std::expected<std::string, std::string> normalise_pin_address(std::string_view text);
std::expected<std::string, std::string> normalise_share_address(std::string_view text);
std::expected<std::string, std::string> normalise_list_address(std::string_view text);

// Numbers, arrays and objects are written as compact JSON of at most about this many bytes
// (more than the 512 characters a recent entry keeps).
inline constexpr std::size_t kLenientTextLimit = 4096;
std::string lenient_text(const Json& value);
std::optional<std::uint64_t> lenient_count(const Json* value);

// The label to store, or the refusal sentence (translated).
std::expected<std::string, std::string> validate_sidebar_label(std::string_view label, std::string_view fallback);
std::string default_place_label(std::string_view address);
// The address under which a location is stored as a place, or nothing.
std::optional<std::string> place_address_of(std::string_view text);

}  // namespace tw
