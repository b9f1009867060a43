// The access check behind the advanced register access: a PBKDF2-HMAC-SHA256 hash of the
// caller's text against the hash the setting holds.
#include "interface/qor_zelt_access_code.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/qor_zelt_log.h"

namespace qorzelt {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
// Limits how long one check can take, and keeps the count within the int that the key derivation
// expects.
constexpr unsigned long kMaxIterations = 10'000'000;
constexpr std::size_t kMaxSaltBytes = 64;
constexpr std::size_t kMinHashBytes = 16;
constexpr std::size_t kMaxHashBytes = 64;

// As parse returns it, the count is 1 to kMaxIterations, the salt 1 to kMaxSaltBytes and the hash
// kMinHashBytes to kMaxHashBytes long.
struct StoredHash {
    int iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

// Two hex digits per byte; empty text is refused, so a setting without a salt or a hash is
// malformed.
std::optional<std::vector<unsigned char>> fromHex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* first = text.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
        // The end test matters because from_chars stops quietly at a bad second character: "4g"
        // yields 4 without an error.
        if (error != std::errc{} || end != first + 2) return std::nullopt;
    }
    return bytes;
}

// Splits off the text before the next '$'; false when there is none.
bool takeField(std::string_view& rest, std::string_view& field) {
    const auto dollar = rest.find('$');
    if (dollar == std::string_view::npos) return false;
    field = rest.substr(0, dollar);
    rest.remove_prefix(dollar + 1);
    return true;
}

// The form is scheme$iterations$salt$hash. Each takeField call shortens setting, so their order is
// fixed and what remains is the hash; a further '$' there fails as non-hex.
std::optional<StoredHash> parse(std::string_view setting) {
    std::string_view scheme, iterations, salt;
    if (!takeField(setting, scheme) || scheme != kScheme || !takeField(setting, iterations) ||
        !takeField(setting, salt)) {
        return std::nullopt;
    }
    unsigned long count = 0;
    const auto [end, error] =
        std::from_chars(iterations.data(), iterations.data() + iterations.size(), count);
    // The whole field must be digits, so "1000x" is refused, and a number too large for the type
    // arrives here as an error.
    if (error != std::errc{} || end != iterations.data() + iterations.size() || count < 1 ||
        count > kMaxIterations) {
        return std::nullopt;
    }
    auto saltBytes = fromHex(salt);
    auto hashBytes = fromHex(setting);
    if (!saltBytes || saltBytes->size() > kMaxSaltBytes || !hashBytes ||
        hashBytes->size() < kMinHashBytes || hashBytes->size() > kMaxHashBytes) {
        return std::nullopt;
    }
    return StoredHash{static_cast<int>(count), std::move(*saltBytes), std::move(*hashBytes)};
}

// One error line per malformed value, however often it is checked.
void reportMalformed(std::string_view setting) {
    static std::mutex mutex;
    static std::string reported;
    static bool any = false;
    // The lock covers the comparison, the update and the log call, since the statics are shared by
    // all threads.
    std::lock_guard lock(mutex);
    if (any && reported == setting) return;
    reported.assign(setting);
    any = true;
    QOR_OP_ERROR("The setting {} is malformed; every access code is refused",
                 kAccessCodeHashSetting);
}

}  // namespace

bool accessCodeMatches(const char* code) noexcept {
    try {
        if (code == nullptr) return false;
        const char* configured = std::getenv(kAccessCodeHashSetting);
        // The default applies only when the variable is unset; a malformed value is refused and
        // does not fall back to it.
        const std::string_view setting =
            configured != nullptr ? std::string_view(configured) : kDefaultAccessCodeHash;
        const auto stored = parse(setting);
        if (!stored) {
            reportMalformed(setting);
            return false;
        }
        // Sized like the stored hash, so the derivation yields as many bytes as the comparison
        // reads.
        std::vector<unsigned char> derived(stored->hash.size());
        const std::size_t length = std::strlen(code);
        if (length > static_cast<std::size_t>(INT_MAX)) return false;
        if (PKCS5_PBKDF2_HMAC(code, static_cast<int>(length), stored->salt.data(),
                              static_cast<int>(stored->salt.size()), stored->iterations,
                              EVP_sha256(), static_cast<int>(derived.size()),
                              derived.data()) != 1) {
            return false;
        }
        // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike memcmp.
        const bool same = CRYPTO_memcmp(derived.data(), stored->hash.data(), derived.size()) == 0;
        // A plain memset just before the vector is freed could be optimised away; this call is
        // not.
        OPENSSL_cleanse(derived.data(), derived.size());
        return same;
    } catch (...) {
        return false;
    }
}

}  // namespace qorzelt
