/*
 * Lists a share's snapshots by signing in to its SMB server with a saved password. A lookup turns
 * the address into a share location, finds a saved sign-in, and starts a detached thread that
 * resolves, connects, signs in, opens the path and asks for the list. The thread hands its one
 * answer back through a channel, while the lookup waits in short steps so that it can notice
 * cancellation and the deadline. Refused passwords, sign-in locks and counts of abandoned
 * exchanges live in a state that the provider and its threads own together. Code that needs both
 * the unfinished mutex and an exchange's record mutex takes them in that order.
 */
#include "tw-core/network/shadow_copies.hpp"

#include <glib.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <format>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"

namespace tw {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kEnumerateSnapshots = 0x00144064;
// Also the lower bound in snapshot_reply_size(), so a repeated request is not smaller than the
// first one.
constexpr std::uint32_t kFirstReplySize = 65536;
constexpr std::uint32_t kLargestReplySize = 1048576;

// For kinds that need no detail. Unlike not_listed(), it writes nothing to the log.
ShadowCopyError error_of(ShadowCopyError::Kind kind) { return ShadowCopyError{kind, {}, {}}; }

// SipHash-1-3: one compression round per block, three to finish.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&] {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  };
  // Bytes covered by full 8-byte blocks, rounded down: 13 bytes give 8, and the other 5 go into
  // the last block.
  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t m = 0;
    // The block is put together byte by byte, lowest first, so the hash does not depend on the
    // machine's byte order or on the data's alignment.
    for (int i = 0; i < 8; ++i) m |= static_cast<std::uint64_t>(data[at + i]) << (8 * i);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // The last block holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes below
  // it. For 13 bytes the top byte is 0x0d and the five lowest are data[8] to data[12]. It is mixed
  // in even when nothing is left over.
  std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xff) << 56;
  for (std::size_t i = whole; i < data.size(); ++i) last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - whole));
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Carries the one answer of an exchange from its thread to the lookup.
struct Channel {
  // Guards both answer and closed. The thread sets them in one critical section, so the waiting
  // lookup sees them change together.
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<std::expected<ShadowCopyList, ShadowCopyError>> answer;
  bool closed = false;
};

// Settles between the lookup and its thread who accounts for an exchange that outlives its lookup.
// If the thread finishes first, nothing is counted. If the lookup leaves first, it sets abandoned
// and adds one to the server's count, and the thread takes that one off again when it ends.
struct ExchangeRecord {
  std::mutex mutex;
  bool finished = false;
  bool abandoned = false;
};

// Holds its own reference, because the detached thread may still ask about cancellation after the
// caller has returned and dropped its object. A null cancellable is allowed and counts as not
// cancelled. Copying is deleted since two copies would release the same reference twice.
struct CancellableRef {
  GCancellable* cancellable;
  explicit CancellableRef(GCancellable* c) : cancellable(c ? G_CANCELLABLE(g_object_ref(c)) : nullptr) {}
  ~CancellableRef() {
    if (cancellable != nullptr) g_object_unref(cancellable);
  }
  CancellableRef(const CancellableRef&) = delete;
  CancellableRef& operator=(const CancellableRef&) = delete;
  [[nodiscard]] bool cancelled() const { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); }
};

}  // namespace

// Owned jointly by the provider and each running exchange, so it stays valid when the provider is
// destroyed first. Each mutex guards the container declared after it.
struct SmbShadowCopies::State {
  std::shared_ptr<CredentialService> credentials;
  std::mutex refused_mutex;
  // Entries stay for the life of the state. A changed password has another fingerprint and so
  // another key, which lets it be tried although the old one was refused.
  std::set<SignInKey> refused;
  std::mutex locks_mutex;
  std::map<SignInKey, std::shared_ptr<std::timed_mutex>> sign_in_locks;
  std::mutex unfinished_mutex;
  // Number of abandoned exchanges still running for each server. An entry is erased when it
  // reaches zero, so the mere presence of a key means that something is still running.
  std::map<ServerKey, unsigned> unfinished;

  bool is_refused(const SignInKey& key) {
    std::lock_guard lock(refused_mutex);
    return refused.contains(key);
  }
  void refuse(const SignInKey& key) {
    std::lock_guard lock(refused_mutex);
    refused.insert(key);
  }
  std::shared_ptr<std::timed_mutex> sign_in_lock(const SignInKey& key) {
    std::lock_guard lock(locks_mutex);
    // The first request for a key creates a null entry, which is filled before locks_mutex is
    // released. Lookups with an equal key therefore share one lock.
    auto& entry = sign_in_locks[key];
    if (!entry) entry = std::make_shared<std::timed_mutex>();
    return entry;
  }
};

namespace {

// All that the thread needs, held by value or by shared ownership, because list() may return while
// the exchange is still running. Nothing here may refer to the caller's stack.
struct Exchange {
  std::shared_ptr<SmbShadowCopies::State> state;
  ShareLocation location;
  SavedSignIn sign_in;
  SignInKey key;
  std::shared_ptr<std::timed_mutex> sign_in_lock;
  CredentialRevisions revisions;
  Clock::time_point deadline;
  std::chrono::milliseconds client_step;
  std::shared_ptr<CancellableRef> cancellable;
  std::shared_ptr<ExchangeRecord> record;
  std::shared_ptr<Channel> channel;
};

// Asks at most twice. A first reply that does not fit leads to one request of the largest size. A
// first reply that fits but names fewer snapshots than the server counts leads to one request
// sized by that count.
std::expected<ShadowCopyList, ShadowCopyError> list_snapshots(Smb2Client& client, const SmbFileId& file,
                                                             const CancellableRef& cancellable) {
  auto first = client.fsctl(file, kEnumerateSnapshots, kFirstReplySize);
  if (!first) {
    const auto status = first.error().nt_status;
    // Only the two "buffer too small" answers are worth a larger request. Any other error,
    // including one without an NT status, ends the listing here.
    if (status != kStatusBufferOverflow && status != kStatusBufferTooSmall) return std::unexpected(classify_smb_error(first.error()));
    if (cancellable.cancelled()) return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
    auto again = client.fsctl(file, kEnumerateSnapshots, kLargestReplySize);
    if (!again) return std::unexpected(classify_smb_error(again.error()));
    auto reply = parse_snapshot_reply(*again);
    if (!reply) return std::unexpected(ShadowCopyError::not_listed("a malformed snapshot list"));
    return snapshot_list(std::move(reply->names), !reply->complete());
  }
  auto reply = parse_snapshot_reply(*first);
  if (!reply) return std::unexpected(ShadowCopyError::not_listed("a malformed snapshot list"));
  if (!reply->complete()) {
    if (cancellable.cancelled()) return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
    auto again = client.fsctl(file, kEnumerateSnapshots, snapshot_reply_size(reply->total));
    // The first reply is already usable, so a failed second request is only logged, and a
    // malformed second reply is dropped. Either way the shorter list is returned and marked
    // incomplete.
    if (!again) {
      g_log("tidewell", G_LOG_LEVEL_DEBUG, "Asking again for shadow copies failed: %s", again.error().text.c_str());
    } else if (auto second = parse_snapshot_reply(*again)) {
      reply = std::move(second);
    }
  }
  // Worked out before the names are moved away, because complete() compares names.size() with the
  // returned count.
  const bool incomplete = !reply->complete();
  return snapshot_list(std::move(reply->names), incomplete);
}

// Runs on the exchange's own thread and does the blocking work in order: resolve, wait for the
// sign-in lock, connect, sign in, open, list. It looks at the cancellable between the network
// steps, since a step already under way is not interrupted from here.
std::expected<ShadowCopyList, ShadowCopyError> run_exchange(Exchange& x) {
  const CancellableRef& cancellable = *x.cancellable;
  // The server's address: a literal as it is, a name through the system's resolver.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(x.location.server.port);
  if (const int failed = ::getaddrinfo(x.location.server.host.c_str(), port.c_str(), &hints, &found); failed != 0)
    return std::unexpected(ShadowCopyError::not_listed(std::format("{}: {}", x.location.server.host, gai_strerror(failed))));
  // Frees the address list on every way out. It must outlive connect(), which reads the first
  // entry's ai_addr.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
  if (found == nullptr) return std::unexpected(ShadowCopyError::not_listed(x.location.server.host + " has no address"));

  std::unique_lock<std::timed_mutex> sign_in_lock(*x.sign_in_lock, std::defer_lock);
  // Exchanges with the same host, port, account and password take turns at signing in. The wait
  // polls every 50 ms and gives up at the lookup's deadline, after which nobody would be waiting
  // for the result.
  while (!sign_in_lock.try_lock()) {
    if (Clock::now() >= x.deadline) return std::unexpected(ShadowCopyError::not_listed("another lookup is still signing in"));
    std::this_thread::sleep_for(50ms);
  }
  Smb2Client client(static_cast<int>(x.client_step.count()));
  if (cancellable.cancelled()) return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
  if (auto connected = client.connect(found->ai_addr, found->ai_addrlen, x.location.server.host); !connected)
    return std::unexpected(classify_smb_error(connected.error()));
  if (cancellable.cancelled()) return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
  // Waiting for the lock and connecting may have used up the time. Stopping here keeps the
  // password from being sent for a lookup that has already given up.
  if (Clock::now() >= x.deadline) return std::unexpected(ShadowCopyError::not_listed("the lookup stopped waiting before sign-in"));
  // The revisions were read before the keyring was. A difference now means that the server's
  // credentials changed in between, for instance by a sign-out, so the password held here is stale
  // and is not used.
  if (x.state->credentials->revisions(x.location.server) != x.revisions)
    return std::unexpected(error_of(ShadowCopyError::Kind::NoSavedPassword));
  // Checked again because another exchange with the same key may have recorded a refusal since
  // list() looked.
  if (x.state->is_refused(x.key)) return std::unexpected(error_of(ShadowCopyError::Kind::PasswordRefused));
  {
    auto signed_in = client.sign_in(x.sign_in.account, x.sign_in.password);
    // Connecting to the share is judged together with the sign-in, so both failures go through
    // sign_in_method_error() below.
    if (signed_in) signed_in = client.tree_connect(x.location.share);
    sign_in_lock.unlock();
    if (!signed_in) {
      ShadowCopyError error = sign_in_method_error(classify_smb_error(signed_in.error()));
      if (error.kind == ShadowCopyError::Kind::PasswordRefused) x.state->refuse(x.key);
      return std::unexpected(std::move(error));
    }
  }
  if (cancellable.cancelled()) return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
  auto file = client.open(x.location.path);
  if (!file) return std::unexpected(classify_smb_error(file.error()));
  // The file is open from here on, so leaving early has to close it first.
  if (cancellable.cancelled()) {
    client.close(*file);
    return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
  }
  auto listed = list_snapshots(client, *file, cancellable);
  client.close(*file);
  return listed;
}

// Entry point of the detached thread. It publishes the answer first and settles the record
// afterwards, so the lookup does not wait for the bookkeeping.
void exchange_thread(std::shared_ptr<Exchange> x) {
  std::expected<ShadowCopyList, ShadowCopyError> answer = std::unexpected(error_of(ShadowCopyError::Kind::NotListed));
  try {
    answer = run_exchange(*x);
  } catch (const std::exception&) {
    answer = std::unexpected(ShadowCopyError::not_listed("the SMB client panicked"));
  }
  {
    std::lock_guard lock(x->channel->mutex);
    x->channel->answer = std::move(answer);
    x->channel->closed = true;
  }
  x->channel->arrived.notify_all();
  // The same lock order as at the end of list(); taking the two the other way round could
  // deadlock. Holding both makes setting finished and lowering the count one step for the lookup.
  std::lock_guard unfinished(x->state->unfinished_mutex);
  std::lock_guard record(x->record->mutex);
  x->record->finished = true;
  if (x->record->abandoned) {
    if (auto it = x->state->unfinished.find(x->location.server); it != x->state->unfinished.end() && --it->second == 0)
      x->state->unfinished.erase(it);
  }
}

}  // namespace

ShadowCopyError ShadowCopyError::not_listed(std::string detail) {
  g_log("tidewell", G_LOG_LEVEL_DEBUG, "Listing shadow copies failed: %s", detail.c_str());
  return ShadowCopyError{Kind::NotListed, {}, std::move(detail)};
}

std::string ShadowCopyError::message() const {
  switch (kind) {
    case Kind::NoSavedPassword:
      return translate(
          "No saved password was found for this server, so its previous versions could not be listed. Sign in with "
          "\"Remember my credentials\" checked to list them.");
    case Kind::Keyring: return keyring.message();
    case Kind::PasswordRefused:
      return translate("The server refused the saved password, so its previous versions could not be listed.");
    case Kind::NotSupported: return translate("The server does not offer previous versions of this share.");
    // Leaves the switch for the general sentence at the end. The detail is for the log and is not
    // put into the text.
    case Kind::NotListed: break;
    case Kind::Cancelled: return translate("Operation cancelled.");
  }
  return translate("The server did not list its previous versions.");
}

ShadowCopyError classify_smb_error(const SmbError& error) {
  // Without an NT status the failure did not come with a server's verdict, so it cannot be read as
  // a refusal or as missing support.
  if (!error.nt_status) return ShadowCopyError::not_listed(error.text);
  switch (*error.nt_status) {
    case 0xC000006A:  // wrong password
    case 0xC000006D:  // logon failure
    case 0xC000006E:  // account restriction
    case 0xC0000071:  // password expired
    case 0xC0000072:  // account disabled
    case 0xC0000224:  // password must change
    case 0xC0000234:  // account locked out
      return error_of(ShadowCopyError::Kind::PasswordRefused);
    case 0xC00000BB:  // not supported
    case 0xC0000184:  // invalid device state
    case 0xC0000010:  // invalid device request
      return error_of(ShadowCopyError::Kind::NotSupported);
    default: return ShadowCopyError::not_listed(error.text);
  }
}

// The server's "not supported" means something else before the share is reached: it is about
// signing in, not about snapshots. Without this step the person would be told that the share has
// no previous versions on offer.
ShadowCopyError sign_in_method_error(ShadowCopyError error) {
  if (error.kind != ShadowCopyError::Kind::NotSupported) return error;
  return ShadowCopyError::not_listed("the server refused the sign-in method");
}

std::optional<ShareLocation> share_location(std::string_view address) {
  auto server = smb_server_of_address(address);
  if (!server) return std::nullopt;
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  std::vector<std::string> segments;
  // Splits the path at "/" and skips empty pieces, so "/docs/a//b/" gives docs, a and b: the share
  // is "docs" and the path inside it "a\b". Setting at to end + 1 moves past the end after the
  // last piece and stops the loop.
  for (std::size_t at = 0; at <= parts->path.size();) {
    std::size_t end = parts->path.find('/', at);
    if (end == std::string::npos) end = parts->path.size();
    if (end > at) {
      auto decoded = percent_decode_strict(std::string_view(parts->path).substr(at, end - at));
      // Each piece is decoded only after the split. A decoded separator, as from "a%2Fb", would
      // turn one name into two levels on the server, so the address is refused.
      if (!decoded || decoded->find_first_of("\\/") != std::string::npos) return std::nullopt;
      segments.push_back(std::move(*decoded));
    }
    at = end + 1;
  }
  if (segments.empty()) return std::nullopt;
  ShareLocation location{std::move(*server), std::move(segments.front()), {}};
  for (std::size_t i = 1; i < segments.size(); ++i) {
    if (i > 1) location.path += '\\';
    location.path += segments[i];
  }
  return location;
}

std::uint64_t password_fingerprint(std::string_view password) {
  // Made once on first use, and C++ guarantees that concurrent first calls wait for it.
  // Fingerprints can be compared with each other only because the key then stays the same for the
  // whole run.
  static const std::pair<std::uint64_t, std::uint64_t> key = [] {
    std::uint64_t k[2] = {};
    if (RAND_bytes(reinterpret_cast<unsigned char*>(k), sizeof k) != 1) {
      k[0] = (static_cast<std::uint64_t>(g_random_int()) << 32) | g_random_int();
      k[1] = (static_cast<std::uint64_t>(g_random_int()) << 32) | g_random_int();
    }
    return std::pair{k[0], k[1]};
  }();
  std::vector<std::uint8_t> bytes(password.begin(), password.end());
  // A closing byte that does not occur in UTF-8 text, so it cannot be mistaken for part of a
  // password.
  bytes.push_back(0xFF);
  return siphash13(key.first, key.second, bytes);
}

// The caller must read the revisions before calling. The lookups may block, and the comparison at
// the end finds a change made meanwhile only if the earlier value is older than the items read.
std::expected<std::optional<SavedSignIn>, KeyringError> saved_sign_in(const CredentialService& credentials,
                                                                      const ShareLocation& location,
                                                                      const CredentialRevisions& revisions) {
  SecretStore* store = credentials.store().get();
  if (store == nullptr) return std::optional<SavedSignIn>{};
  std::optional<SavedSignIn> chosen;
  for (CredentialScope scope : {CredentialScope::Session, CredentialScope::Permanent}) {
    auto found = store->lookup_all(credential_attributes(location.server, scope), accept_every_item());
    if (!found) return std::unexpected(found.error());
    for (const auto& [attributes, secret] : *found) {
      // An item whose secret cannot be read is passed over, and the next one gets its chance. The
      // first readable item wins, and the permanent scope is asked only when the session scope
      // gave none.
      if (auto credential = read_credential_secret(secret, scope)) {
        chosen = SavedSignIn{credential->domain.empty() ? credential->username
                                                        : credential->domain + "\\" + credential->username,
                             credential->password};
        break;
      }
    }
    if (chosen) break;
  }
  if (!chosen) {
    const ShareTarget target{location.server, location.share};
    // The store is asked for every item with the protocol "smb", and the filter narrows them by
    // server, port and share. That lets the comparison ignore case and accept items without a
    // port, which an exact attribute query would miss.
    auto found = store->lookup_all({{"protocol", "smb"}}, accept_desktop_password_for(target));
    if (!found) return std::unexpected(found.error());
    if (auto borrowed = choose_desktop_password(*found, target))
      chosen = SavedSignIn{std::move(borrowed->username), std::move(borrowed->password)};
  }
  // Drops a password that was read before the server's credentials changed. The caller then sees
  // the same result as if none had been saved.
  if (chosen && credentials.revisions(location.server) != revisions) return std::optional<SavedSignIn>{};
  return chosen;
}

std::optional<SnapshotReply> parse_snapshot_reply(std::span<const std::uint8_t> reply) {
  // The header is three 32-bit numbers: total, returned and the size of the name array in bytes.
  // This check also keeps the subtraction of 12 below from wrapping around.
  if (reply.size() < 12) return std::nullopt;
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(reply[at]) | (static_cast<std::uint32_t>(reply[at + 1]) << 8) |
           (static_cast<std::uint32_t>(reply[at + 2]) << 16) | (static_cast<std::uint32_t>(reply[at + 3]) << 24);
  };
  SnapshotReply out{u32(0), u32(4), {}};
  // Uses the smaller of the size the server states and the bytes really there, rounded down to
  // whole UTF-16 units. A 61-byte reply that claims 100 bytes gives min(100, 49) = 49, so 48 are
  // read.
  const std::size_t array = std::min<std::size_t>(u32(8), reply.size() - 12) / 2 * 2;
  std::vector<gunichar2> run;
  auto flush = [&]() -> bool {
    // Two zeros in a row, as at the end of the array, add no empty name.
    if (run.empty()) return true;
    gchar* text = g_utf16_to_utf8(run.data(), static_cast<glong>(run.size()), nullptr, nullptr, nullptr);
    // GLib returns null for invalid UTF-16 such as a lone surrogate, and that rejects the whole
    // reply.
    if (text == nullptr) return false;
    out.names.emplace_back(text);
    g_free(text);
    run.clear();
    return true;
  };
  for (std::size_t at = 12; at < 12 + array; at += 2) {
    const auto unit = static_cast<gunichar2>(reply[at] | (reply[at + 1] << 8));
    if (unit != 0) {
      run.push_back(unit);
    } else if (!flush()) {
      return std::nullopt;
    }
  }
  // A last name that runs to the end of the data without its closing zero is still taken.
  if (!flush()) return std::nullopt;
  return out;
}

std::uint32_t snapshot_reply_size(std::uint32_t total) {
  // A name of 24 characters and its zero take 25 units, or 50 bytes; 14 is the 12-byte header and
  // the closing zero unit. 2000 snapshots need 100014 bytes, 100 are raised to 65536, and 30000
  // are cut to 1048576. The sum is done in 64 bits because a large total would overflow 32.
  const std::uint64_t wanted = 50ULL * total + 14;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(wanted, kFirstReplySize, kLargestReplySize));
}

SmbShadowCopies::SmbShadowCopies(std::shared_ptr<CredentialService> credentials, Timing timing)
    : state_(std::make_shared<State>()), timing_(timing) {
  state_->credentials = std::move(credentials);
}

// Does not wait for running exchanges; each keeps its own reference to the state.
SmbShadowCopies::~SmbShadowCopies() = default;

std::expected<ShadowCopyList, ShadowCopyError> SmbShadowCopies::list(std::string_view address,
                                                                    GCancellable* cancellable) {
  auto cancelled = [&] { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); };
  if (cancelled()) return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
  auto location = share_location(address);
  if (!location) return std::unexpected(ShadowCopyError::not_listed("not a share location: " + std::string(address)));
  // Read before the keyring, so that a later change can be noticed both in saved_sign_in() and
  // just before the sign-in.
  const CredentialRevisions revisions = state_->credentials->revisions(location->server);
  auto saved = saved_sign_in(*state_->credentials, *location, revisions);
  if (!saved) return std::unexpected(ShadowCopyError{ShadowCopyError::Kind::Keyring, saved.error(), {}});
  if (!*saved) return std::unexpected(error_of(ShadowCopyError::Kind::NoSavedPassword));
  SignInKey key{location->server.host, location->server.port, (*saved)->account, password_fingerprint((*saved)->password)};
  // A password this server has already refused is answered from memory, without contacting the
  // server again.
  if (state_->is_refused(key)) return std::unexpected(error_of(ShadowCopyError::Kind::PasswordRefused));
  if (cancelled()) return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));

  // An exchange with this server that an earlier caller gave up on may still be running.
  for (const auto wait_until = Clock::now() + timing_.earlier_exchange;;) {
    {
      std::lock_guard lock(state_->unfinished_mutex);
      if (!state_->unfinished.contains(location->server)) break;
    }
    if (cancelled()) return std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
    if (Clock::now() >= wait_until)
      return std::unexpected(ShadowCopyError::not_listed("an earlier exchange with the server has not ended"));
    std::this_thread::sleep_for(50ms);
  }

  auto exchange = std::make_shared<Exchange>();
  // One deadline for the whole exchange, set before the thread starts, so name resolution and the
  // wait for the sign-in lock count towards it too.
  exchange->deadline = Clock::now() + timing_.answer;
  exchange->state = state_;
  exchange->location = *location;
  exchange->sign_in = std::move(**saved);
  // Has to come before the next line, which moves the key away.
  exchange->sign_in_lock = state_->sign_in_lock(key);
  exchange->key = std::move(key);
  exchange->revisions = revisions;
  exchange->client_step = timing_.client_step;
  exchange->cancellable = std::make_shared<CancellableRef>(cancellable);
  exchange->record = std::make_shared<ExchangeRecord>();
  exchange->channel = std::make_shared<Channel>();
  try {
    // Detached because a blocking call such as getaddrinfo() may last longer than the lookup is
    // willing to wait. The captured shared pointer keeps the exchange alive until the thread ends.
    std::thread([exchange] {
      pthread_setname_np(pthread_self(), "tw-shadow-copies");
      exchange_thread(exchange);
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(ShadowCopyError::not_listed(std::string("no thread for the SMB client: ") + e.what()));
  }

  // Starts as cancelled, so the loop can simply break when it sees the cancellable set.
  std::expected<ShadowCopyList, ShadowCopyError> answer = std::unexpected(error_of(ShadowCopyError::Kind::Cancelled));
  {
    std::unique_lock lock(exchange->channel->mutex);
    for (;;) {
      if (cancelled()) break;
      const auto now = Clock::now();
      if (now >= exchange->deadline) {
        answer = std::unexpected(ShadowCopyError::not_listed("the server did not answer in time"));
        break;
      }
      // Cancelling does not signal this condition variable, so the wait is cut into steps of at
      // most 250 ms. A spurious wake-up only goes round the loop again, and an answer stored
      // before the wait began is found after one step.
      exchange->channel->arrived.wait_for(lock, std::min<Clock::duration>(exchange->deadline - now, 250ms));
      if (exchange->channel->answer) {
        answer = std::move(*exchange->channel->answer);
        break;
      }
      if (exchange->channel->closed) {
        answer = std::unexpected(ShadowCopyError::not_listed("the SMB client stopped without an answer"));
        break;
      }
    }
  }
  std::lock_guard unfinished(state_->unfinished_mutex);
  std::lock_guard record(exchange->record->mutex);
  // The thread may have delivered its answer but not yet reached its record. It is then counted as
  // abandoned for a moment, and the thread removes the count itself.
  if (!exchange->record->finished && !exchange->record->abandoned) {
    exchange->record->abandoned = true;
    ++state_->unfinished[location->server];
  }
  return answer;
}

}  // namespace tw
