#pragma once

// The access check of the advanced register access. The code is never held in the clear: the
// setting QORZELT_ACCESS_CODE_HASH (environment) holds a salted, iterated PBKDF2-HMAC-SHA256
// hash of it, and a caller's text passes when its hash under the same salt and iteration count
// equals the stored one (compared in constant time). Without the setting, the hash of the
// factory-default code is used.
//
// Form of the setting: "pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>", iterations 1 to
// 10000000, a salt of 1 to 64 bytes and a hash of 16 to 64 bytes (the derived key's length).

#include <string_view>

namespace qorzelt {

inline constexpr const char* kAccessCodeHashSetting = "QORZELT_ACCESS_CODE_HASH";

// The setting's value when it is not set.
inline constexpr std::string_view kDefaultAccessCodeHash =
    "pbkdf2-sha256$10000$9e3b5d27c1a84f60b2d7e91c4a3f8065$"
    "494e3edd21c3b1cb0675ea743770eee7a20959ef49a094fe27ded4538fd59cd5";

// Whether code is the access code. A null code never is. A setting that does not parse refuses
// every code, with one error line on "Operation Log" per malformed value (the value itself is
// not logged). Neither the caller's text nor anything derived from it is logged or kept.
bool accessCodeMatches(const char* code) noexcept;

}  // namespace qorzelt
