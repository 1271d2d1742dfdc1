// SHA-256 through libcrypto, which uses the processor's SHA instructions where it has them: the
// build digest and the installer check hash tens of megabytes, several times GLib's speed.
#pragma once

#include <cstddef>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace tw {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  // The digest in lower-case hex; the hash is finished.
  [[nodiscard]] std::string hex();

 private:
  EVP_MD_CTX* context_;
};

}  // namespace tw
