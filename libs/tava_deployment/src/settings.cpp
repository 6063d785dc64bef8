#include "tava_deployment/settings.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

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

Secret unmask(const MaskedKey& key) {
    std::array<uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(key.constant.data(), key.constant.size(), digest.data());
    std::vector<uint8_t> out(key.block.size());
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = key.block[i] ^ digest[i % digest.size()];
    }
    wipe(digest);
    return Secret(std::move(out));
}

}  // namespace tava_deployment
