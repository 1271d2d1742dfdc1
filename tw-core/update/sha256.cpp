/*
 * Hashes data through one libcrypto context from construction to the final hex text; a libcrypto
 * failure ends the process through g_error, so callers have no error to handle.
 */
#include "tw-core/update/sha256.hpp"

#include <glib.h>
#include <openssl/evp.h>

namespace tw {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
    g_error("libcrypto has no SHA-256");
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::update(const void* data, std::size_t size) {
  if (size != 0 && EVP_DigestUpdate(context_, data, size) != 1) g_error("SHA-256 could not take more data");
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, digest, &length) != 1) g_error("SHA-256 could not finish");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, then low: byte 0x3f gives '3' and then 'f', so SHA-256's 32 bytes become 64
    // characters.
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 15]);
  }
  return text;
}

}  // namespace tw
