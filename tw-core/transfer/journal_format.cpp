/*
 * Turns a transfer's record into compact JSON and back, and decides which records, staging folders
 * and journal file names are acceptable. Writing goes through serialise, which nests small helpers
 * that give "null" for an absent part. Reading goes through parse: a callback collects duplicate
 * keys and excess depth, Fields then reads each object with typed checks, and validate applies the
 * rules that span several fields. Failures come back as std::unexpected text, and the first one
 * found is the one reported. The key names exist twice, in the format strings and in the lists
 * given to Fields, and both must change together or a written record is refused when read.
 */
#include "tw-core/transfer/journal_format.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "tw-core/base/gobject.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

JournalConfig transfer_journal_dir() {
  return {std::filesystem::path(g_get_user_cache_dir()) / "orvalend" / "transfer-journal", 1.0};
}

bool is_staging_in(GFile* location, GFile* destination) {
  // The basename is a newly allocated string, so it is tested before g_free and only the result is
  // kept. GIO gives raw file name bytes here, which need not be UTF-8; the name test runs only on
  // text that passed the check.
  gchar* base = g_file_get_basename(location);
  const bool named =
      base != nullptr && g_utf8_validate(base, -1, nullptr) && is_transfer_staging_name(base);
  g_free(base);
  if (!named) return false;
  // A root has no parent, so the null test comes before g_file_equal. Only a direct child counts:
  // a staging folder one level further down has another parent and is refused.
  const Ref<GFile> parent = adopt(g_file_get_parent(location));
  return parent && g_file_equal(parent.get(), destination);
}

bool is_staging_in(std::string_view uri, std::string_view destination) {
  // The std::string copies supply the terminating zero that GIO needs and a string_view does not
  // promise. g_file_new_for_uri does no I/O and never fails, so a malformed address simply ends up
  // as a location that does not match.
  const Ref<GFile> file = adopt(g_file_new_for_uri(std::string(uri).c_str()));
  const Ref<GFile> dest = adopt(g_file_new_for_uri(std::string(destination).c_str()));
  return is_staging_in(file.get(), dest.get());
}

namespace journal {
namespace {

using nlohmann::json;
constexpr std::size_t kMaxDepth = 128;

// Printable ASCII other than the quotation mark and the backslash is written as it is, which is
// what the library's escaping gives too; it is what item addresses are made of, and a record
// of many items is written every second.
void append_json_string(std::string& out, std::string_view s) {
  // The characters are taken as unsigned char so that bytes of 0x80 and above fail the upper bound
  // instead of turning negative. One such byte, a quotation mark or a control character sends the
  // whole string to the library.
  const bool plain = std::ranges::all_of(s, [](unsigned char c) { return c >= 0x20 && c <= 0x7F && c != '"' && c != '\\'; });
  if (!plain) {
    // The replace handler substitutes U+FFFD for invalid UTF-8; the default handler would throw
    // out of the save.
    out += json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

std::string json_string(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// In the format strings of these helpers a doubled brace stands for one literal brace: 5 seconds
// and 7 nanos give {"seconds":5,"nanos":7}.
std::string time_json(const std::optional<TimeRecord>& t) {
  if (!t) return "null";
  return std::format(R"({{"seconds":{},"nanos":{}}})", t->seconds, t->nanos);
}
std::string identity_json(const std::optional<IdentityRecord>& i) {
  if (!i) return "null";
  return std::format(R"({{"device":{},"inode":{}}})", i->device, i->inode);
}
std::string checkpoint_json(const std::optional<CheckpointRecord>& c) {
  if (!c) return "null";
  return std::format(R"({{"offset":{},"tail":{}}})", c->offset, json_string(c->tail));
}
std::string file_json(const std::optional<FileRecord>& f) {
  if (!f) return "null";
  return std::format(R"({{"size":{},"modified":{},"identity":{},"checkpoint":{}}})", f->size,
                     time_json(f->modified), identity_json(f->identity),
                     checkpoint_json(f->checkpoint));
}
// The item is written as its index into the record's items, not as its address, so the order of
// items must stay the same for as long as the record is in use.
std::string active_json(const std::optional<ActiveRecord>& a) {
  if (!a) return "null";
  return std::format(R"({{"item":{},"staging":{},"stagingIdentity":{},"file":{}}})", a->item,
                     a->staging ? json_string(*a->staging) : "null",
                     identity_json(a->staging_identity), file_json(a->file));
}

// Typed reading of one object: every key must be known, each read once.
class Fields {
 public:
  // The object is held by reference and must outlive the reader. An error found here stays in
  // error_ and makes get return null, so the next required read fails and the caller reports this
  // first cause.
  Fields(const json& object, std::string_view where, std::initializer_list<const char*> known)
      : object_(object), where_(where) {
    if (!object.is_object()) {
      error_ = std::string(where) + " is not an object";
      return;
    }
    const std::set<std::string_view> allowed(known.begin(), known.end());
    for (const auto& [key, value] : object.items()) {
      (void)value;
      if (!allowed.contains(key)) {
        error_ = std::format("unknown key \"{}\" in {}", key, where);
        return;
      }
    }
  }
  [[nodiscard]] const std::string& error() const { return error_; }

  // A missing key, an explicit null and an earlier error all look the same to the caller. An
  // optional read therefore reports success after an error, which is why callers also look at
  // error().
  const json* get(const char* key) {
    if (!error_.empty()) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  // A key that may be missing but, when given, is never null.
  bool not_null(const char* key) {
    // Looks the key up directly because get would hide the difference between null and missing.
    const auto it = object_.find(key);
    if (it == object_.end() || !it->is_null()) return true;
    fail(key, "null");
    return false;
  }
  void fail(const char* key, std::string_view what) {
    // Keeps the first failure, so follow-on "missing" reports cannot replace the real cause.
    if (error_.empty()) error_ = std::format("{}.{}: {}", where_, key, what);
  }
  bool missing(const char* key) {
    fail(key, "missing");
    return false;
  }

  // An optional key that is missing leaves out untouched, so the record's default stands. The
  // value is read as 64 bits and compared with T's limit before the cast: 4294967296 for a 32-bit
  // field is refused rather than wrapped to 0.
  template <typename T>
  bool unsigned_value(const char* key, T& out, bool required) {
    const json* v = get(key);
    if (v == nullptr) return required ? missing(key) : true;
    // The library marks only non-negative whole numbers as unsigned, so -1, 1.0 and a number too
    // large for 64 bits are all refused here.
    if (!v->is_number_unsigned()) {
      fail(key, "not an unsigned integer");
      return false;
    }
    const auto n = v->get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max()) {
      fail(key, "out of range");
      return false;
    }
    out = static_cast<T>(n);
    return true;
  }
  bool string_value(const char* key, std::string& out, bool required) {
    const json* v = get(key);
    if (v == nullptr) return required ? missing(key) : true;
    if (!v->is_string()) {
      fail(key, "not a string");
      return false;
    }
    out = v->get<std::string>();
    return true;
  }

 private:
  const json& object_;
  std::string where_;
  std::string error_;
};

using Error = std::unexpected<std::string>;

// Null input means the part is absent and yields an empty optional, which is a success; once the
// object is there, both of its keys are required. The other read functions follow the same
// pattern. Value ranges, such as nanos below one billion, are left to validate.
std::expected<std::optional<TimeRecord>, std::string> read_time(const json* v) {
  if (v == nullptr) return std::nullopt;
  Fields f(*v, "modified", {"seconds", "nanos"});
  TimeRecord t;
  if (!f.unsigned_value("seconds", t.seconds, true) || !f.unsigned_value("nanos", t.nanos, true) ||
      !f.error().empty())
    return Error(f.error());
  return t;
}

std::expected<std::optional<IdentityRecord>, std::string> read_identity(const json* v,
                                                                        const char* where) {
  if (v == nullptr) return std::nullopt;
  Fields f(*v, where, {"device", "inode"});
  IdentityRecord i;
  if (!f.unsigned_value("device", i.device, true) || !f.unsigned_value("inode", i.inode, true) ||
      !f.error().empty())
    return Error(f.error());
  return i;
}

std::expected<std::optional<CheckpointRecord>, std::string> read_checkpoint(const json* v) {
  if (v == nullptr) return std::nullopt;
  Fields f(*v, "checkpoint", {"offset", "tail"});
  CheckpointRecord c;
  if (!f.unsigned_value("offset", c.offset, true) || !f.string_value("tail", c.tail, true) ||
      !f.error().empty())
    return Error(f.error());
  return c;
}

std::expected<std::optional<FileRecord>, std::string> read_file(const json* v) {
  if (v == nullptr) return std::nullopt;
  Fields f(*v, "file", {"size", "modified", "identity", "checkpoint"});
  FileRecord r;
  // Size is the only required key; the three parts after it may be missing or null.
  if (!f.unsigned_value("size", r.size, true)) return Error(f.error());
  auto modified = read_time(f.get("modified"));
  if (!modified) return Error(modified.error());
  auto identity = read_identity(f.get("identity"), "identity");
  if (!identity) return Error(identity.error());
  auto checkpoint = read_checkpoint(f.get("checkpoint"));
  if (!checkpoint) return Error(checkpoint.error());
  if (!f.error().empty()) return Error(f.error());
  r.modified = *modified;
  r.identity = *identity;
  r.checkpoint = std::move(*checkpoint);
  return r;
}

std::expected<std::optional<ActiveRecord>, std::string> read_active(const json* v) {
  if (v == nullptr) return std::nullopt;
  Fields f(*v, "active", {"item", "staging", "stagingIdentity", "file"});
  ActiveRecord a;
  if (!f.unsigned_value("item", a.item, true)) return Error(f.error());
  std::string staging;
  // Asked for first so that an absent staging stays an empty optional instead of becoming an empty
  // string, which validate would treat as a staging address.
  if (f.get("staging") != nullptr) {
    if (!f.string_value("staging", staging, true)) return Error(f.error());
    a.staging = std::move(staging);
  }
  auto identity = read_identity(f.get("stagingIdentity"), "stagingIdentity");
  if (!identity) return Error(identity.error());
  auto file = read_file(f.get("file"));
  if (!file) return Error(file.error());
  if (!f.error().empty()) return Error(f.error());
  a.staging_identity = *identity;
  a.file = std::move(*file);
  return a;
}

}  // namespace

std::string serialise(const Record& r) {
  std::string items;
  std::size_t length = 0;
  // Each item needs two quotation marks and a comma besides its text. Escaping can make it longer,
  // in which case the string just grows.
  for (const auto& item : r.items) length += item.size() + 3;
  items.reserve(length);
  for (const auto& item : r.items) {
    // Even an empty item adds its two quotation marks, so the list is empty only before the first
    // item and no comma is lost.
    if (!items.empty()) items += ',';
    append_json_string(items, item);
  }
  std::string settled;
  for (const std::uint32_t index : r.settled) {
    if (!settled.empty()) settled += ',';
    settled += std::to_string(index);
  }
  return std::format(
      R"({{"version":{},"mode":"{}","destination":{},"items":[{}],"settled":[{}],"totalBytes":{},"copiedBytes":{},"settledBytes":{},"active":{}}})",
      r.version, r.mode == Mode::Move ? "move" : "copy", json_string(r.destination), items, settled,
      r.total_bytes ? std::to_string(*r.total_bytes) : "null", r.copied_bytes, r.settled_bytes,
      active_json(r.active));
}

// Syntax is checked first, then duplicates and depth, then the fields, and validate last, so a
// record that is returned has passed every rule.
std::expected<Record, std::string> parse(std::string_view text) {
  // Duplicate keys and deep nesting are refused while parsing: the DOM would hide them.
  std::vector<std::set<std::string>> keys;
  std::string problem;
  // Holds one set of keys per open object, so {"a":{"a":1}} passes while {"a":1,"a":2} is a
  // duplicate. It always returns true, since false would make the library drop the value; the
  // finding waits in problem until parsing ends.
  const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    if (static_cast<std::size_t>(depth) > kMaxDepth && problem.empty())
      problem = "nested too deeply";
    switch (event) {
      case json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
            problem.empty())
          problem = "duplicate key \"" + parsed.get<std::string>() + "\"";
        break;
      default:
        break;
    }
    return true;
  };
  // With exceptions switched off, a syntax error gives a discarded value, which has to be tested
  // before anything is read from it.
  const json doc = json::parse(text.begin(), text.end(), check, false);
  if (doc.is_discarded()) return Error("not a JSON document");
  if (!problem.empty()) return Error(problem);

  Fields f(doc, "record",
           {"version", "mode", "destination", "items", "settled", "totalBytes", "copiedBytes",
            "settledBytes", "active"});
  Record r;
  std::string mode;
  if (!f.unsigned_value("version", r.version, true) || !f.string_value("mode", mode, true) ||
      !f.string_value("destination", r.destination, true))
    return Error(f.error());
  if (mode == "copy") {
    r.mode = Mode::Copy;
  } else if (mode == "move") {
    r.mode = Mode::Move;
  } else {
    return Error("mode is neither copy nor move");
  }
  // These three keys may be left out, which gives an empty list or 0, but an explicit null is
  // refused. totalBytes differs: null there means that the total is not known.
  if (!f.not_null("settled") || !f.not_null("copiedBytes") || !f.not_null("settledBytes")) return Error(f.error());
  const json* items = f.get("items");
  if (items == nullptr || !items->is_array()) return Error("items missing or not an array");
  for (const json& item : *items) {
    if (!item.is_string()) return Error("an item is not a string");
    r.items.push_back(item.get<std::string>());
  }
  if (const json* settled = f.get("settled")) {
    if (!settled->is_array()) return Error("settled is not an array");
    for (const json& index : *settled) {
      if (!index.is_number_unsigned() ||
          index.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return Error("a settled index is not an unsigned 32-bit number");
      r.settled.push_back(static_cast<std::uint32_t>(index.get<std::uint64_t>()));
    }
  }
  if (f.get("totalBytes") != nullptr) {
    // Read into a plain number first because the record's field is an optional, which stays empty
    // when the key is absent.
    std::uint64_t total = 0;
    if (!f.unsigned_value("totalBytes", total, true)) return Error(f.error());
    r.total_bytes = total;
  }
  if (!f.unsigned_value("copiedBytes", r.copied_bytes, false) ||
      !f.unsigned_value("settledBytes", r.settled_bytes, false))
    return Error(f.error());
  auto active = read_active(f.get("active"));
  if (!active) return Error(active.error());
  if (!f.error().empty()) return Error(f.error());
  r.active = std::move(*active);
  // The typed reads look at one value at a time; rules that relate values, such as an index to the
  // item count, are checked here on the finished record.
  if (auto valid = validate(r); !valid) return Error(valid.error());
  return r;
}

// Checks in order and stops at the first broken rule. No disk is touched: the staging test
// compares addresses only, so a valid record may still name a folder that no longer exists.
std::expected<void, std::string> validate(const Record& r) {
  if (r.version != kJournalVersion) return Error("another version");
  if (r.items.empty() || r.items.size() > kJournalMaxItems) return Error("item count");
  for (const auto& item : r.items)
    if (item.empty()) return Error("an empty item");
  if (r.settled.size() > r.items.size()) return Error("more settled than items");
  for (const std::uint32_t index : r.settled)
    if (index >= r.items.size()) return Error("settled index out of range");
  if (r.destination.empty()) return Error("empty destination");
  if (!r.active) return {};
  const ActiveRecord& a = *r.active;
  // With 3 items the indexes 0 to 2 are valid; a later lookup in items relies on this bound.
  if (a.item >= r.items.size()) return Error("active item out of range");
  // A file record or a staging identity describes something inside or about the staging folder, so
  // neither may appear without it.
  if (!a.staging) {
    if (a.file || a.staging_identity) return Error("file or staging identity without staging");
  } else if (!is_staging_in(*a.staging, r.destination)) {
    return Error("staging is not a staging folder of the destination");
  }
  if (a.file) {
    const FileRecord& file = *a.file;
    // Seconds must also fit a signed 64-bit number, and nanos must stay below one full second.
    if (file.modified && (file.modified->nanos >= 1'000'000'000 ||
                          file.modified->seconds >
                              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
      return Error("modification time out of range");
    if (file.size < kJournalFileRecordMin) return Error("file record of a small file");
    if (file.checkpoint) {
      // The offset must leave a full 65,536-byte tail before it and cannot pass the end of the
      // file. For a file of 20,000,000 bytes, 65,536 and 20,000,000 are accepted, 65,535 and
      // 20,000,001 are not.
      if (file.checkpoint->offset < kCheckpointTailLen || file.checkpoint->offset > file.size)
        return Error("checkpoint offset out of range");
      if (!is_hex_digest(file.checkpoint->tail)) return Error("checkpoint tail");
    }
  }
  return {};
}

bool is_journal_id(std::string_view text) noexcept {
  // Capital letters are refused, unlike in is_hex_digest, so an id has a single spelling.
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<JournalFileName> parse_journal_file_name(std::string_view name) {
  // 32 digits of id plus the 5 characters of ".json" or ".lock" make 37. The exact length also
  // guarantees that both substr calls stay in range.
  if (name.size() != 37) return std::nullopt;
  const std::string_view id = name.substr(0, 32), ext = name.substr(32);
  if (!is_journal_id(id) || (ext != ".json" && ext != ".lock")) return std::nullopt;
  return JournalFileName{std::string(id), ext == ".json"};
}

bool is_hex_digest(std::string_view text) noexcept {
  return text.size() == 64 &&
         text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace journal
}  // namespace tw
