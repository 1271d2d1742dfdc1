#include "tw-core/network/secret_service.hpp"

#include <gio/gio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

#include "tw-core/base/session_bus.hpp"

namespace tw {

namespace {

constexpr const char* kBus = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kService = "org.freedesktop.Secret.Service";
constexpr const char* kCollection = "org.freedesktop.Secret.Collection";
constexpr const char* kItem = "org.freedesktop.Secret.Item";
constexpr const char* kPrompt = "org.freedesktop.Secret.Prompt";
constexpr int kNoTimeout = G_MAXINT;

// The second Oakley group (RFC 2409), which "dh-ietf1024-sha256-aes128-cbc-pkcs7" names.
constexpr const char* kPrime =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E34"
    "04DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6"
    "F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
constexpr std::size_t kPrimeBytes = 128;

using Err = KeyringError::Kind;

KeyringError error(Err kind, std::string detail = {}) {
  return KeyringError{kind, std::move(detail)};
}

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

void wipe(std::string& text) {
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

// One operation: its own context, connection and session, all dropped at the end.
class Operation {
 public:
  Operation() : context_(g_main_context_new()) {
    if (!g_main_context_acquire(context_))
      g_error("Can't make the main context the thread default.");
    g_main_context_push_thread_default(context_);
  }
  ~Operation() {
    if (connection_) g_object_unref(connection_);
    while (g_main_context_iteration(context_, false)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_release(context_);
    g_main_context_unref(context_);
    OPENSSL_cleanse(key_.data(), key_.size());
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  std::expected<void, KeyringError> connect() {
    if (open_session(true)) return {};
    if (retry_plain_ && open_session(false)) return {};
    return std::unexpected(error(Err::Unavailable));
  }

  // A method call of the Secret Service interfaces: any error reply is Failed.
  std::expected<Variant, KeyringError> call(const char* path, const char* interface,
                                            const char* method, GVariant* parameters,
                                            const GVariantType* reply) {
    GError* e = nullptr;
    GVariant* result =
        g_dbus_connection_call_sync(connection_, kBus, path, interface, method, parameters, reply,
                                    G_DBUS_CALL_FLAGS_NONE, kNoTimeout, nullptr, &e);
    if (result == nullptr) return std::unexpected(failure(e, false));
    return Variant(result);
  }

  std::expected<Variant, KeyringError> property(const char* path, const char* interface,
                                                const char* name) {
    GError* e = nullptr;
    GVariant* result = g_dbus_connection_call_sync(
        connection_, kBus, path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kNoTimeout, nullptr, &e);
    if (result == nullptr) return std::unexpected(failure(e, true));
    GVariant* inner = nullptr;
    g_variant_get(result, "(v)", &inner);
    g_variant_unref(result);
    return Variant(inner);
  }

  std::expected<SecretAttributes, KeyringError> attributes_of(const std::string& item) {
    auto value = property(item.c_str(), kItem, "Attributes");
    if (!value) return std::unexpected(value.error());
    if (!g_variant_is_of_type(value->get(), G_VARIANT_TYPE("a{ss}")))
      return std::unexpected(error(Err::Failed, "Attributes is no text map"));
    SecretAttributes map;
    GVariantIter it;
    g_variant_iter_init(&it, value->get());
    const char* k = nullptr;
    const char* v = nullptr;
    while (g_variant_iter_next(&it, "{&s&s}", &k, &v)) map.emplace(k, v);
    return map;
  }

  std::expected<bool, KeyringError> locked(const std::string& path, const char* interface) {
    auto value = property(path.c_str(), interface, "Locked");
    if (!value) return std::unexpected(value.error());
    if (!g_variant_is_of_type(value->get(), G_VARIANT_TYPE_BOOLEAN))
      return std::unexpected(error(Err::Failed, "Locked is no boolean"));
    return g_variant_get_boolean(value->get()) != 0;
  }

  // The prompt's result, or the given value when there is no prompt ("/").
  std::expected<Variant, KeyringError> answer_prompt(const std::string& prompt) {
    if (prompt == "/") return Variant();
    struct Wait {
      GMainLoop* loop = nullptr;
      bool done = false;
      bool dismissed = false;
      Variant result;
    } wait;
    wait.loop = g_main_loop_new(context_, false);
    guint id = g_dbus_connection_signal_subscribe(
        connection_, nullptr, kPrompt, "Completed", prompt.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* p,
           gpointer data) {
          auto* w = static_cast<Wait*>(data);
          if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(bv)"))) return;
          gboolean dismissed = false;
          GVariant* result = nullptr;
          g_variant_get(p, "(bv)", &dismissed, &result);
          w->dismissed = dismissed != 0;
          w->result = Variant(result);
          w->done = true;
          g_main_loop_quit(w->loop);
        },
        &wait, nullptr);
    auto called = call(prompt.c_str(), kPrompt, "Prompt", g_variant_new("(s)", ""), nullptr);
    if (called && !wait.done) g_main_loop_run(wait.loop);
    g_dbus_connection_signal_unsubscribe(connection_, id);
    g_main_loop_unref(wait.loop);
    if (!called) return std::unexpected(called.error());
    if (wait.dismissed) return std::unexpected(error(Err::Cancelled));
    return std::move(wait.result);
  }

  std::expected<void, KeyringError> unlock(const std::string& path) {
    const char* paths[] = {path.c_str(), nullptr};
    auto reply = call(kServicePath, kService, "Unlock", g_variant_new("(^ao)", paths),
                      G_VARIANT_TYPE("(aoo)"));
    if (!reply) return std::unexpected(reply.error());
    const char* prompt = nullptr;
    g_variant_get(reply->get(), "(@ao&o)", nullptr, &prompt);
    auto answered = answer_prompt(prompt);
    if (!answered) return std::unexpected(answered.error());
    return {};
  }

  std::expected<std::vector<std::string>, KeyringError> find_items(
      const SecretAttributes& attributes) {
    auto collections = property(kServicePath, kService, "Collections");
    if (!collections) return std::unexpected(collections.error());
    if (!g_variant_is_of_type(collections->get(), G_VARIANT_TYPE("ao")))
      return std::unexpected(error(Err::Failed, "Collections is no path list"));
    std::vector<std::string> items;
    GVariantIter it;
    g_variant_iter_init(&it, collections->get());
    const char* collection = nullptr;
    while (g_variant_iter_next(&it, "&o", &collection)) {
      auto found = call(collection, kCollection, "SearchItems",
                        g_variant_new("(@a{ss})", dictionary(attributes)), G_VARIANT_TYPE("(ao)"));
      if (!found) return std::unexpected(found.error());
      Variant list(g_variant_get_child_value(found->get(), 0));
      GVariantIter paths;
      g_variant_iter_init(&paths, list.get());
      const char* item = nullptr;
      while (g_variant_iter_next(&paths, "&o", &item)) items.emplace_back(item);
    }
    return items;
  }

  // None for a secret that is not UTF-8 text.
  std::expected<std::optional<std::string>, KeyringError> secret_of(const std::string& item) {
    auto reply = call(item.c_str(), kItem, "GetSecret", g_variant_new("(o)", session_.c_str()),
                      G_VARIANT_TYPE("((oayays))"));
    if (!reply) return std::unexpected(reply.error());
    GVariant* parameters = nullptr;
    GVariant* value = nullptr;
    const char* content_type = nullptr;
    g_variant_get(reply->get(), "((&o@ay@ay&s))", nullptr, &parameters, &value, &content_type);
    Variant p(parameters), v(value);
    if (std::string_view(content_type) != "text/plain" &&
        std::string_view(content_type) != "application/octet-stream")
      return std::unexpected(error(Err::Failed, "unexpected content type"));
    std::string text = bytes_of(v.get());
    if (encrypted_) {
      auto plain = decrypt(text, bytes_of(p.get()));
      wipe(text);
      if (!plain) return std::unexpected(plain.error());
      text = std::move(*plain);
    }
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      wipe(text);
      return std::optional<std::string>{};
    }
    return std::optional<std::string>(std::move(text));
  }

  // The wire structure of a secret; the plain copy is wiped once it is built.
  std::expected<GVariant*, KeyringError> secret_structure(std::string secret) {
    std::string parameters;
    std::string value;
    if (encrypted_) {
      parameters.resize(16);
      if (RAND_bytes(reinterpret_cast<unsigned char*>(parameters.data()), 16) != 1) {
        wipe(secret);
        return std::unexpected(error(Err::Failed, "no random bytes"));
      }
      auto sealed = encrypt(secret, parameters);
      wipe(secret);
      if (!sealed) return std::unexpected(sealed.error());
      value = std::move(*sealed);
    } else {
      value = std::move(secret);
    }
    GVariant* structure = g_variant_new("(o@ay@ays)", session_.c_str(), byte_array(parameters),
                                        byte_array(value), "text/plain");
    wipe(value);
    return structure;
  }

  static GVariant* dictionary(const SecretAttributes& attributes) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [k, v] : attributes) g_variant_builder_add(&b, "{ss}", k.c_str(), v.c_str());
    return g_variant_builder_end(&b);
  }

 private:
  KeyringError failure(GError* e, bool property_read) {
    Err kind = Err::Failed;
    if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) kind = Err::TimedOut;
    if (property_read && g_dbus_error_is_remote_error(e)) {
      char* name = g_dbus_error_get_remote_error(e);
      std::string_view n = name ? name : "";
      if (n == "org.freedesktop.DBus.Error.NoReply" || n == "org.freedesktop.DBus.Error.TimedOut")
        kind = Err::TimedOut;
      g_free(name);
    }
    KeyringError out = error(kind, e->message);
    g_error_free(e);
    return out;
  }

  bool open_session(bool encrypted) {
    GError* e = nullptr;
    if (connection_) g_object_unref(connection_);
    connection_ = private_session_bus(&e);
    if (connection_ == nullptr) {
      g_clear_error(&e);
      return false;
    }
    BIGNUM* prime = nullptr;
    BN_hex2bn(&prime, kPrime);
    BIGNUM* generator = BN_new();
    BN_set_word(generator, 2);
    BIGNUM* secret_exponent = BN_new();
    BIGNUM* ours = BN_new();
    BN_CTX* bn = BN_CTX_new();
    std::string public_key(kPrimeBytes, '\0');
    if (encrypted) {
      BN_rand(secret_exponent, 1024, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
      BN_mod_exp(ours, generator, secret_exponent, prime, bn);
      BN_bn2binpad(ours, reinterpret_cast<unsigned char*>(public_key.data()), kPrimeBytes);
    }
    GVariant* input = encrypted ? g_variant_new_variant(byte_array(public_key))
                                : g_variant_new_variant(g_variant_new_string(""));
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kBus, kServicePath, kService, "OpenSession",
        g_variant_new("(s@v)", encrypted ? "dh-ietf1024-sha256-aes128-cbc-pkcs7" : "plain", input),
        G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, kNoTimeout, nullptr, &e);
    bool ok = reply != nullptr;
    if (!ok && encrypted && g_dbus_error_is_remote_error(e)) {
      // Only a service without encryption gets the secrets in the clear.
      char* name = g_dbus_error_get_remote_error(e);
      retry_plain_ = name && std::string_view(name) == "org.freedesktop.DBus.Error.NotSupported";
      g_free(name);
    }
    g_clear_error(&e);
    if (ok) {
      GVariant* output = nullptr;
      const char* session = nullptr;
      g_variant_get(reply, "(v&o)", &output, &session);
      session_ = session;
      encrypted_ = encrypted;
      if (encrypted) {
        std::string theirs =
            g_variant_is_of_type(output, G_VARIANT_TYPE_BYTESTRING) ? bytes_of(output) : "";
        BIGNUM* peer = BN_bin2bn(reinterpret_cast<const unsigned char*>(theirs.data()),
                                 static_cast<int>(theirs.size()), nullptr);
        BIGNUM* shared = BN_new();
        ok = !theirs.empty() && BN_mod_exp(shared, peer, secret_exponent, prime, bn) == 1;
        std::string shared_bytes(kPrimeBytes, '\0');
        if (ok)
          BN_bn2binpad(shared, reinterpret_cast<unsigned char*>(shared_bytes.data()), kPrimeBytes);
        ok = ok && derive_key(shared_bytes);
        wipe(shared_bytes);
        BN_clear_free(shared);
        BN_free(peer);
      }
      g_variant_unref(output);
      g_variant_unref(reply);
    }
    BN_CTX_free(bn);
    BN_clear_free(secret_exponent);
    BN_free(ours);
    BN_free(generator);
    BN_free(prime);
    return ok;
  }

  // HKDF with SHA-256, no salt and no info, to 16 bytes.
  bool derive_key(const std::string& shared) {
    std::array<unsigned char, 32> salt{};
    std::array<unsigned char, 32> prk{};
    unsigned length = 0;
    if (!HMAC(EVP_sha256(), salt.data(), salt.size(),
              reinterpret_cast<const unsigned char*>(shared.data()), shared.size(), prk.data(),
              &length))
      return false;
    const unsigned char one = 1;
    std::array<unsigned char, 32> okm{};
    bool ok = HMAC(EVP_sha256(), prk.data(), prk.size(), &one, 1, okm.data(), &length) != nullptr;
    std::copy_n(okm.begin(), key_.size(), key_.begin());
    OPENSSL_cleanse(prk.data(), prk.size());
    OPENSSL_cleanse(okm.data(), okm.size());
    return ok;
  }

  std::expected<std::string, KeyringError> crypt(const std::string& in, const std::string& iv,
                                                 bool seal) {
    if (iv.size() != 16) return std::unexpected(error(Err::Failed, "bad initialisation vector"));
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    std::string out(in.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    const auto* ivp = reinterpret_cast<const unsigned char*>(iv.data());
    bool ok =
        EVP_CipherInit_ex(c, EVP_aes_128_cbc(), nullptr, key_.data(), ivp, seal ? 1 : 0) == 1 &&
        EVP_CipherUpdate(c, reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) == 1 &&
        EVP_CipherFinal_ex(c, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1;
    EVP_CIPHER_CTX_free(c);
    if (!ok) {
      wipe(out);
      return std::unexpected(error(Err::Failed, seal ? "encryption failed" : "decryption failed"));
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
  }
  std::expected<std::string, KeyringError> encrypt(const std::string& in, const std::string& iv) {
    return crypt(in, iv, true);
  }
  std::expected<std::string, KeyringError> decrypt(const std::string& in, const std::string& iv) {
    return crypt(in, iv, false);
  }

  static std::string bytes_of(GVariant* array) {
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(array, &size, 1);
    return std::string(static_cast<const char*>(data), size);
  }
  static GVariant* byte_array(const std::string& bytes) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
  }

  GMainContext* context_;
  GDBusConnection* connection_ = nullptr;
  std::string session_;
  bool encrypted_ = false;
  bool retry_plain_ = false;
  std::array<unsigned char, 16> key_{};
};

std::string path_of(const Variant& v) {
  return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_OBJECT_PATH)
             ? g_variant_get_string(v.get(), nullptr)
             : "/";
}

}  // namespace

std::expected<std::optional<std::string>, KeyringError> SecretServiceStore::lookup(
    const SecretAttributes& attributes) {
  Operation op;
  if (auto c = op.connect(); !c) return std::unexpected(c.error());
  auto items = op.find_items(attributes);
  if (!items) return std::unexpected(items.error());
  std::optional<std::string> chosen;
  for (const auto& item : *items) {
    auto locked = op.locked(item, kItem);
    if (!locked) return std::unexpected(locked.error());
    if (!*locked) {
      chosen = item;
      break;
    }
    if (!chosen) chosen = item;
  }
  if (!chosen) return std::optional<std::string>{};
  auto locked = op.locked(*chosen, kItem);
  if (!locked) return std::unexpected(locked.error());
  if (*locked)
    if (auto u = op.unlock(*chosen); !u) return std::unexpected(u.error());
  return op.secret_of(*chosen);
}

std::expected<std::vector<std::pair<SecretAttributes, std::string>>, KeyringError>
SecretServiceStore::lookup_all(const SecretAttributes& attributes, const AcceptItem& accept) {
  Operation op;
  if (auto c = op.connect(); !c) return std::unexpected(c.error());
  auto items = op.find_items(attributes);
  if (!items) return std::unexpected(items.error());
  std::vector<std::pair<SecretAttributes, std::string>> out;
  for (const auto& item : *items) {
    auto locked = op.locked(item, kItem);
    if (!locked) return std::unexpected(locked.error());
    if (*locked) continue;
    auto map = op.attributes_of(item);
    if (!map) return std::unexpected(map.error());
    if (!accept(*map)) continue;
    auto secret = op.secret_of(item);
    if (!secret) return std::unexpected(secret.error());
    if (*secret) out.emplace_back(std::move(*map), std::move(**secret));
  }
  return out;
}

std::expected<void, KeyringError> SecretServiceStore::save(SaveRequest request) {
  Operation op;
  if (auto c = op.connect(); !c) {
    wipe(request.secret);
    return std::unexpected(c.error());
  }
  const char* alias = request.session_only ? "session" : "default";
  const char* label = request.session_only ? "Session" : "Default";
  auto read = op.call(kServicePath, kService, "ReadAlias", g_variant_new("(s)", alias),
                      G_VARIANT_TYPE("(o)"));
  if (!read) {
    wipe(request.secret);
    return std::unexpected(read.error());
  }
  const char* found = nullptr;
  g_variant_get(read->get(), "(&o)", &found);
  std::string collection = found;
  if (collection == "/") {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string(label));
    auto created = op.call(kServicePath, kService, "CreateCollection",
                           g_variant_new("(@a{sv}s)", g_variant_builder_end(&props), alias),
                           G_VARIANT_TYPE("(oo)"));
    if (!created) {
      wipe(request.secret);
      return std::unexpected(created.error());
    }
    const char* path = nullptr;
    const char* prompt = nullptr;
    g_variant_get(created->get(), "(&o&o)", &path, &prompt);
    collection = path;
    std::string prompt_path = prompt;
    if (auto answered = op.answer_prompt(prompt_path); !answered) {
      wipe(request.secret);
      return std::unexpected(answered.error());
    } else if (prompt_path != "/") {
      collection = path_of(*answered);
    }
  }
  auto locked = op.locked(collection, kCollection);
  if (locked && *locked) {
    if (auto u = op.unlock(collection); !u) locked = std::unexpected(u.error());
  }
  if (!locked) {
    wipe(request.secret);
    return std::unexpected(locked.error());
  }
  auto structure = op.secret_structure(std::move(request.secret));
  if (!structure) return std::unexpected(structure.error());
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Item.Label",
                        g_variant_new_string(request.label.c_str()));
  g_variant_builder_add(&props, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                        Operation::dictionary(request.attributes));
  auto created =
      op.call(collection.c_str(), kCollection, "CreateItem",
              g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&props), *structure, true),
              G_VARIANT_TYPE("(oo)"));
  if (!created) return std::unexpected(created.error());
  const char* prompt = nullptr;
  g_variant_get(created->get(), "(&o&o)", nullptr, &prompt);
  if (auto answered = op.answer_prompt(prompt); !answered) return std::unexpected(answered.error());
  return {};
}

std::expected<bool, KeyringError> SecretServiceStore::delete_items(
    const SecretAttributes& attributes, const AcceptItem& accept) {
  Operation op;
  if (auto c = op.connect(); !c) return std::unexpected(c.error());
  auto items = op.find_items(attributes);
  if (!items) return std::unexpected(items.error());
  bool any = false;
  for (const auto& item : *items) {
    if (accept) {
      auto map = op.attributes_of(item);
      if (!map) return std::unexpected(map.error());
      if (!accept(*map)) continue;
    }
    auto locked = op.locked(item, kItem);
    if (!locked) return std::unexpected(locked.error());
    if (*locked)
      if (auto u = op.unlock(item); !u) return std::unexpected(u.error());
    auto deleted = op.call(item.c_str(), kItem, "Delete", nullptr, G_VARIANT_TYPE("(o)"));
    if (!deleted) return std::unexpected(deleted.error());
    const char* prompt = nullptr;
    g_variant_get(deleted->get(), "(&o)", &prompt);
    if (auto answered = op.answer_prompt(prompt); !answered)
      return std::unexpected(answered.error());
    any = true;
  }
  return any;
}

}  // namespace tw
