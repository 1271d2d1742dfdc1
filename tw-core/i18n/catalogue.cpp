/*
 * Reads gettext .mo files into a hash table of messages and answers text look-ups from one
 * catalogue shared by the process. install_catalogue tries the data folders in the order of the
 * user's languages, parses the first usable file and publishes it once; the translate functions
 * load that pointer without a lock. When they find nothing they return the source text, so they
 * also work before an install.
 */
#include "tw-core/i18n/catalogue.hpp"

#include <glib.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace tw {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF); NUL bytes are allowed
// because plural entries separate their texts with them.
bool valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t extra;
    std::uint32_t min;
    std::uint32_t value;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, value = c & 0x07;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) <= extra) return false;
    for (std::size_t i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      value = (value << 6) | (p[i] & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. C3 A9 passes, as (3 <<
    // 6) | 0x29 = 0xE9.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

// Bounds-checked reads over the raw file. It keeps only a view, so the data must outlive the
// reader and the strings it hands out.
class Reader {
 public:
  Reader(std::string_view data, bool swap) : data_(data), swap_(swap) {}
  // The 32-bit number at offset, or nothing when it does not lie inside the data.
  std::optional<std::uint32_t> word(std::uint64_t offset) const {
    if (offset > data_.size() || data_.size() - offset < 4) return std::nullopt;
    std::uint32_t value;
    std::memcpy(&value, data_.data() + offset, 4);
    value = GUINT32_FROM_LE(value);
    return swap_ ? GUINT32_SWAP_LE_BE(value) : value;
  }
  // The string of the (length, offset) entry at entry_offset.
  std::optional<std::string_view> string(std::uint64_t entry_offset) const {
    auto length = word(entry_offset);
    auto offset = word(entry_offset + 4);
    if (!length || !offset) return std::nullopt;
    // 64-bit sums: a 32-bit offset + length must not wrap back into the file.
    if (std::uint64_t{*offset} + *length > data_.size()) return std::nullopt;
    return data_.substr(*offset, *length);
  }

 private:
  std::string_view data_;
  bool swap_;
};

std::atomic<const Catalogue*> g_installed{nullptr};

// Context keys are built in a per-thread buffer, so a look-up under a context allocates nothing
// once the buffer has grown.
std::string_view scratch_context_key(std::string_view context, std::string_view id) {
  // The returned view is good until the next call on the same thread overwrites the buffer. Byte 4
  // is what gettext puts between context and id.
  thread_local std::string buffer;
  buffer.assign(context).push_back('\x04');
  buffer.append(id);
  return buffer;
}
std::mutex g_install_mutex;

// An unreadable file is passed over quietly, as a candidate path need not exist; one that is no
// catalogue is logged. The parsed messages are copies, so the buffer can be freed first.
std::optional<Catalogue> read_candidate(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  auto parsed = Catalogue::parse(std::string_view(contents, length));
  g_free(contents);
  if (!parsed) {
    gchar* shown = g_utf8_make_valid(path.c_str(), -1);
    g_warning("Not a message catalogue: %s", shown);
    g_free(shown);
  }
  return parsed;
}

}  // namespace

// Hashes a view and a std::string of the same text alike, so a view can be looked up among string
// keys.
std::size_t StringHash::operator()(std::string_view text) const noexcept {
  return std::hash<std::string_view>{}(text);
}

std::optional<Catalogue> Catalogue::parse(std::span<const std::byte> data) {
  return parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// Layout: magic at 0, count at 8, offsets of the id and translation tables at 12 and 16, and in
// both tables 8 bytes a message, length then offset. One bad entry rejects the whole file.
std::optional<Catalogue> Catalogue::parse(std::string_view data) {
  if (data.size() < 20) return std::nullopt;
  std::uint32_t magic;
  std::memcpy(&magic, data.data(), 4);
  magic = GUINT32_FROM_LE(magic);
  if (magic != kMagic && magic != kMagicSwapped) return std::nullopt;
  // Reader::word reads little-endian numbers and swaps them in a big-endian file.
  const Reader reader(data, magic == kMagicSwapped);

  const std::uint32_t count = *reader.word(8);
  const std::uint32_t ids = *reader.word(12);
  const std::uint32_t translations = *reader.word(16);
  // A message needs 16 bytes of table, so a larger count cannot be real; refusing it here keeps a
  // damaged file from driving a huge reserve.
  if (count > data.size() / 16) return std::nullopt;

  Catalogue catalogue;
  catalogue.messages.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto id = reader.string(ids + 8 * i);
    auto translation = reader.string(translations + 8 * i);
    if (!id || !translation) return std::nullopt;
    if (!valid_utf8(*id) || !valid_utf8(*translation)) return std::nullopt;
    // A plural id holds singular, NUL, plural; only the singular becomes the key, which is what
    // translate_plural looks up.
    std::string key(id->substr(0, id->find('\0')));
    std::vector<std::string> forms;
    std::string_view rest = *translation;
    for (;;) {
      const std::size_t nul = rest.find('\0');
      forms.emplace_back(rest.substr(0, nul));
      if (nul == std::string_view::npos) break;
      rest.remove_prefix(nul + 1);
    }
    catalogue.messages.insert_or_assign(std::move(key), std::move(forms));
  }

  // The message with the empty id is the header, from which the plural rule is read; without a
  // usable one the default rule serves.
  std::optional<PluralRule> rule;
  if (auto header = catalogue.messages.find(std::string_view{});
      header != catalogue.messages.end() && !header->second.empty())
    rule = PluralRule::from_header(header->second.front());
  catalogue.plural_rule = rule ? std::move(*rule) : PluralRule::default_rule();
  catalogue.plural_count = catalogue.plural_rule.plural_count();
  return catalogue;
}

// An index past the last form takes the first form. An empty text counts as untranslated and gives
// none, so callers can show the source text. The view points into the catalogue.
std::optional<std::string_view> Catalogue::lookup(std::string_view key,
                                                  std::uint64_t index) const {
  if (messages.empty()) return std::nullopt;
  const auto found = messages.find(key);
  if (found == messages.end() || found->second.empty()) return std::nullopt;
  const std::vector<std::string>& forms = found->second;
  const std::string& form = index < forms.size() ? forms[index] : forms.front();
  if (form.empty()) return std::nullopt;
  return std::string_view(form);
}

std::uint64_t Catalogue::form_index(std::uint64_t count) const noexcept {
  const std::uint64_t index = plural_rule.evaluate(count);
  const std::uint64_t last = plural_count == 0 ? 0 : plural_count - 1;
  return index > last ? last : index;
}

std::optional<Catalogue> find_catalogue(std::string_view domain) {
  std::vector<std::string> folders;
  folders.push_back(std::string(g_get_user_data_dir()) + "/locale");
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir)
    folders.push_back(std::string(*dir) + "/locale");
  const std::string file_name = std::string(domain) + ".mo";

  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    const std::string_view language = *name;
    // The untranslated ids serve for these, so the search ends here instead of moving on to less
    // preferred languages.
    if (language == "C" || language == "POSIX" || language == "en") break;
    // Folders are the inner loop, so a preferred language in a system folder beats a lesser one in
    // the user's folder.
    for (const std::string& folder : folders) {
      std::string path = folder;
      path.append("/").append(language).append("/LC_MESSAGES/").append(file_name);
      if (auto catalogue = read_candidate(path)) {
        catalogue->language = std::string(language);
        return catalogue;
      }
    }
  }
  return std::nullopt;
}

bool install_catalogue(std::string_view domain) {
  // Installers take turns; readers never lock and see the catalogue through an acquire load.
  std::lock_guard lock(g_install_mutex);
  // Checked under the lock so that only one caller can install. A failed search leaves the pointer
  // null, and a later call searches again.
  if (g_installed.load(std::memory_order_acquire) != nullptr) return false;
  auto found = find_catalogue(domain);
  if (!found) return false;
  // Lives until the process ends, so views into it stay valid.
  auto* installed = new Catalogue(std::move(*found));
  g_installed.store(installed, std::memory_order_release);
  return true;
}

const Catalogue* installed_catalogue() noexcept {
  return g_installed.load(std::memory_order_acquire);
}

std::string context_key(std::string_view context, std::string_view id) {
  std::string key;
  key.reserve(context.size() + 1 + id.size());
  key.append(context).push_back('\x04');
  key.append(id);
  return key;
}

std::string translate(std::string_view id) {
  if (const Catalogue* catalogue = installed_catalogue()) {
    if (auto found = catalogue->lookup(id, 0)) return std::string(*found);
  }
  return std::string(id);
}

// The view points into the installed catalogue, which is never freed, or is `id` itself, good only
// as long as the caller's text.
std::string_view translate_in_context_view(std::string_view context, std::string_view id) {
  if (const Catalogue* catalogue = installed_catalogue()) {
    if (auto found = catalogue->lookup(scratch_context_key(context, id), 0)) return *found;
  }
  return id;
}

std::string translate_in_context(std::string_view context, std::string_view id) {
  return std::string(translate_in_context_view(context, id));
}

// Without a catalogue the id itself is the answer; with one, none tells the caller that this
// message has no translation.
std::optional<std::string> find_context_translation(std::string_view context,
                                                    std::string_view id) {
  const Catalogue* catalogue = installed_catalogue();
  if (catalogue == nullptr) return std::string(id);
  if (auto found = catalogue->lookup(scratch_context_key(context, id), 0))
    return std::string(*found);
  return std::nullopt;
}

std::string translate_plural(std::string_view singular, std::string_view plural,
                             std::uint64_t count) {
  if (const Catalogue* catalogue = installed_catalogue()) {
    if (auto found = catalogue->lookup(singular, catalogue->form_index(count)))
      return std::string(*found);
  }
  return std::string(count == 1 ? singular : plural);
}

// An empty context is still a context and makes a key starting with byte 4; only an absent one
// uses the plain id.
std::string translate_template_text(std::optional<std::string_view> context,
                                    std::string_view id) {
  return context ? translate_in_context(*context, id) : translate(id);
}

}  // namespace tw
