// Challenges and password proofs on the system's cryptography library.
#include "platform/net/dppassword.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <vector>

namespace platform::net {

bool MakeChallenge(Challenge& out) { return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1; }

PasswordProof ProvePassword(const std::u16string& password, const Challenge& challenge) {
  // The key is the password's UTF-16LE bytes; an empty password is a key of no bytes.
  std::vector<uint8_t> key;
  key.reserve(password.size() * 2 + 1);
  for (char16_t unit : password) {
    key.push_back(static_cast<uint8_t>(unit));
    key.push_back(static_cast<uint8_t>(unit >> 8));
  }
  const uint8_t none = 0;
  PasswordProof proof{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), challenge.data(),
       challenge.size(), proof.data(), &length);
  return proof;
}

bool SameProof(const PasswordProof& a, const PasswordProof& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace platform::net
