#pragma once
// The server certificate and key the stand-in's TLS servers present, read
// from their PEM texts.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string_view>

namespace tava_standin {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct CertificateAndKey {
    std::unique_ptr<X509, X509Free> cert;
    std::unique_ptr<EVP_PKEY, KeyFree> key;
};

/// Both read, or none when either text is no PEM certificate or key.
inline std::optional<CertificateAndKey> read_certificate_and_key(std::string_view cert_pem,
                                                                 std::string_view key_pem) {
    auto read = [](std::string_view pem, auto reader) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        auto* object = reader(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return object;
    };
    CertificateAndKey pair{
        std::unique_ptr<X509, X509Free>(read(cert_pem, PEM_read_bio_X509)),
        std::unique_ptr<EVP_PKEY, KeyFree>(read(key_pem, PEM_read_bio_PrivateKey))};
    if (!pair.cert || !pair.key) {
        return std::nullopt;
    }
    return pair;
}

}  // namespace tava_standin
