/*
 * Keeps the settings in force in one shared pointer behind a mutex, starting as a copy of the
 * compiled settings, which are built once on first use. Each ScopedSettings swaps in a new pointer
 * and, when it ends, restores exactly the one it replaced, so nested guards must end in reverse
 * order. Readers get their own shared_ptr, so a value they hold stays alive after a guard ends.
 * Keys are unmasked into Secrets that zero their bytes, and redaction rewrites text around every
 * key match.
 */
#include "tava_deployment/settings.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace tava_deployment {

namespace detail {
Settings compiled_settings();  // written by the build from the deployment file
}

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const Settings>& slot() {
    // The slot's first use copies compiled(), so the build-generated settings are produced once
    // even if a guard is the first caller.
    static std::shared_ptr<const Settings> s = std::make_shared<const Settings>(compiled());
    return s;
}

}  // namespace

const Settings& compiled() {
    static const Settings s = detail::compiled_settings();
    return s;
}

std::shared_ptr<const Settings> current() {
    std::lock_guard g(lock());
    return slot();
}

ScopedSettings::ScopedSettings(Settings settings) {
    // The new value is allocated before the lock is taken, so the locked section holds only the
    // swap.
    auto next = std::make_shared<const Settings>(std::move(settings));
    std::lock_guard g(lock());
    previous_ = std::exchange(slot(), std::move(next));
}

ScopedSettings::~ScopedSettings() {
    std::lock_guard g(lock());
    slot() = std::move(previous_);
}

Secret::~Secret() {
    wipe(bytes_);
}

void wipe(std::span<uint8_t> bytes) {
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
}

void wipe(std::string& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
}

void redact(std::vector<uint8_t>& text, std::span<const uint8_t> secret) {
    // An empty secret would match at `from` forever without advancing. A text shorter than the
    // secret cannot hold it.
    if (secret.empty() || text.size() < secret.size()) {
        return;
    }
    auto found = std::search(text.begin(), text.end(), secret.begin(), secret.end());
    // Without a match, the text is left as it was: neither copied nor wiped.
    if (found == text.end()) {
        return;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size());
    auto from = text.begin();
    while (found != text.end()) {
        out.insert(out.end(), from, found);
        out.insert(out.end(), kRedacted.begin(), kRedacted.end());
        // The search resumes after the whole match, so matches never overlap: "aaaa" with "aa"
        // matches at 0 and 2.
        from = found + static_cast<std::ptrdiff_t>(secret.size());
        found = std::search(from, text.end(), secret.begin(), secret.end());
    }
    out.insert(out.end(), from, text.end());
    // Move-assigning `out` would free the old buffer with the key still in it, so that buffer is
    // zeroed first.
    wipe(text);
    text = std::move(out);
}

void redact_keys(std::vector<uint8_t>& text, const Settings& settings) {
    // Each key exists only for this call and is zeroed when its Secret leaves scope.
    const Secret access = unmask(settings.report_key);
    redact(text, access.bytes());
    const Secret signing = unmask(settings.signing_key);
    redact(text, signing.bytes());
}

Secret unmask(const MaskedKey& key) {
    std::array<uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(key.constant.data(), key.constant.size(), digest.data());
    std::vector<uint8_t> out(key.block.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // Digest byte i mod 32 masks block byte i, so a 56-byte key reuses digest bytes 0 to 23
        // for its bytes 32 to 55.
        out[i] = key.block[i] ^ digest[i % digest.size()];
    }
    // The digest together with the block gives the key, so it is zeroed before returning.
    wipe(digest);
    return Secret(std::move(out));
}

}  // namespace tava_deployment
