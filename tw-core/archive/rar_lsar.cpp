// lsar's JSON listing read into member records; kept apart from the tool runner so that the
// JSON code links without it.
#include <glib.h>

#include <nlohmann/json.hpp>

#include "tw-core/archive/rar.hpp"
#include "tw-core/archive/tar.hpp"

namespace tw {

namespace {

// A missing key, a value that is not an integer (a JSON true included) and a negative number all
// give none, so each caller picks its own default with value_or.
std::optional<std::uint64_t> set_number(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto value = it->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::expected<std::pair<std::vector<ArchiveMember>, std::vector<LsarEntry>>, ArchiveError> parse_lsar_json(
    std::string_view output, std::size_t max_members) {
  const auto damaged = std::unexpected(ArchiveError::of(ArchiveError::Kind::RarUnreadable));
  // The false turns exceptions off: a syntax error gives a discarded value, which is not an object
  // and so fails the next check.
  const nlohmann::json doc = nlohmann::json::parse(output, nullptr, false);
  if (!doc.is_object()) return damaged;
  if (const auto error = doc.find("lsarError"); error != doc.end() && error->is_number_integer() &&
                                                 error->get<std::int64_t>() != 0)
    return damaged;
  const auto contents = doc.find("lsarContents");
  if (contents == doc.end() || !contents->is_array()) return damaged;
  // The count is checked before any record is built, so an oversized listing costs no further
  // memory.
  if (contents->size() > max_members) return std::unexpected(ArchiveError::of(ArchiveError::Kind::TooManyMembers));
  // The tools list a file that only begins like a RAR as holding nothing.
  if (contents->empty()) return damaged;
  std::vector<ArchiveMember> members;
  std::vector<LsarEntry> entries;
  for (const nlohmann::json& item : *contents) {
    if (!item.is_object()) return damaged;
    const auto name = item.find("XADFileName");
    const auto index = set_number(item, "XADIndex");
    if (name == item.end() || !name->is_string() || !index) return damaged;
    const bool folder = set_number(item, "XADIsDirectory").value_or(0) != 0;
    // An item marked as both folder and link is taken as a folder.
    const bool link = !folder && set_number(item, "XADIsLink").value_or(0) != 0;
    ArchiveMember m;
    m.path = name->get<std::string>();
    if (folder && !m.path.ends_with('/')) m.path += '/';
    m.stored_path = m.path;
    m.name = m.path;
    const std::uint64_t size = folder || link ? 0 : set_number(item, "XADFileSize").value_or(0);
    // A folder's size stays unset, while a link gets 0 whatever lsar reports for it.
    if (!folder) m.size = size;
    // Without a packed size the unpacked one stands in for it.
    m.compressed_size = set_number(item, "XADCompressedSize").value_or(size);
    m.method = MemberMethod::Rar;
    const std::uint32_t type = folder ? 0x4000 : link ? 0xA000 : 0x8000;
    const auto permissions = set_number(item, "XADPosixPermissions");
    // The mask keeps the tool's number out of the type bits. A plain file without permissions gets
    // 0x8000 | 0644, which is 0100644, in the upper half of the attributes.
    const std::uint32_t mode = permissions ? static_cast<std::uint32_t>(*permissions & 0xFFF) : folder ? 0755 : 0644;
    m.external_attributes = (type | mode) << 16;
    if (const auto when = item.find("XADLastModificationDate"); when != item.end() && when->is_string()) {
      std::string text = when->get<std::string>();
      // The ISO 8601 parser wants a T and no space before the offset: "YYYY-MM-DD hh:mm:ss +0100"
      // becomes "YYYY-MM-DDThh:mm:ss+0100". The local zone counts where the text has no offset.
      if (const auto first = text.find(' '); first != std::string::npos) {
        text[first] = 'T';
        if (const auto second = text.find(' ', first); second != std::string::npos) text.erase(second, 1);
      }
      GTimeZone* local = g_time_zone_new_local();
      GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), local);
      g_time_zone_unref(local);
      // A date that cannot be parsed, or lies before 1970, leaves the member without a time; the
      // listing goes on.
      if (parsed != nullptr) {
        const std::int64_t seconds = g_date_time_to_unix(parsed);
        g_date_time_unref(parsed);
        if (seconds >= 0) {
          const DosDateTime dos = unix_to_dos_date_time(seconds);
          m.dos_date = dos.date;
          m.dos_time = dos.time;
          m.time = seconds;
        }
      }
    }
    if (set_number(item, "XADIsEncrypted").value_or(0) != 0) m.flags = 0x0041;
    LsarEntry entry{*index, std::nullopt};
    auto crc = set_number(item, "RAR5CRC32");
    if (!crc) crc = set_number(item, "RARCRC32");
    // A number beyond 32 bits is dropped, not cut, so the entry has no checksum instead of a wrong
    // one.
    if (crc && *crc < (1ull << 32)) entry.crc32 = static_cast<std::uint32_t>(*crc);
    // Both lists grow together, so one index finds a member and its entry.
    members.push_back(std::move(m));
    entries.push_back(entry);
  }
  return std::pair{std::move(members), std::move(entries)};
}

}  // namespace tw
