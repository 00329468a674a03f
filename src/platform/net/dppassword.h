// The session password never travels: the host sends each joiner a fresh random challenge, and
// the joiner answers with an HMAC-SHA-256 of it keyed by the password (its UTF-16LE units). The
// host computes the same proof from its own password and compares in constant time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform::net {

inline constexpr size_t kChallengeSize = 32;
inline constexpr size_t kProofSize = 32;

using Challenge = std::array<uint8_t, kChallengeSize>;
using PasswordProof = std::array<uint8_t, kProofSize>;

// A challenge from the system's cryptographic random source; false when it fails.
bool MakeChallenge(Challenge& out);
// The proof of knowing `password` for `challenge`.
PasswordProof ProvePassword(const std::u16string& password, const Challenge& challenge);
// Constant-time comparison of two proofs.
bool SameProof(const PasswordProof& a, const PasswordProof& b);

} // namespace platform::net
