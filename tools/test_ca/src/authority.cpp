/*
 * Builds a throwaway certificate authority with OpenSSL and returns its certificates and keys as
 * PEM text. The anonymous-namespace helpers wrap OpenSSL handles in unique_ptr deleters, generate
 * P-256 keys, build an unsigned certificate with serial, validity and subject, and append
 * extensions. make builds a self-signed CA and load parses an existing one; both pass a State
 * holding key and certificate to the private constructor, which renders pem_ once. issue_server
 * signs with that stored key and certificate. Every OpenSSL failure becomes a std::runtime_error
 * through fail.
 */
#include "tava_test_ca/authority.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tava_test_ca {

namespace {

// Each error carries the "test CA: " prefix, so one catch of std::exception can report any step.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("test CA: ") + what);
}

// Binds the matching OpenSSL free function at compile time, so PKey, Cert and Bio release their
// handles on every exit path, including when fail throws mid-build.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

PKey new_key() {
    PKey key(EVP_EC_gen("P-256"));
    if (!key) {
        fail("key generation");
    }
    return key;
}

// The pointer from BIO_get_mem_data stays owned by the BIO, so the bytes are copied into a string
// before the BIO is freed.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(n));
}

std::string cert_pem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        fail("write certificate");
    }
    return bio_text(bio.get());
}

// The key is written unencrypted: no cipher and no passphrase.
std::string key_pem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("write key");
    }
    return bio_text(bio.get());
}

// The context gives the extension code both issuer and subject, which "hash" and "keyid:always"
// need to compute key identifiers; ext is freed on both paths because X509_add_ext keeps its own
// copy.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr || X509_add_ext(cert, ext, -1) != 1) {
        X509_EXTENSION_free(ext);
        fail("extension");
    }
    X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate with no issuer name or extensions; callers set those and sign.
// X509_set_version takes 2 for version 3, since the value is zero-based.
Cert new_cert(EVP_PKEY* key, const std::string& common_name, std::chrono::hours lifetime) {
    Cert cert(X509_new());
    if (!cert) {
        fail("certificate");
    }
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 16-byte serial a positive ASN.1 INTEGER.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // notBefore is 3600 seconds back; a 24-hour lifetime puts notAfter 86400 seconds from now, and
    // 730 days gives 63072000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()),
                    static_cast<long>(std::chrono::seconds(lifetime).count()));
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tava test services"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    return cert;
}

}  // namespace

struct Authority::State {
    PKey key;
    Cert cert;
};

Authority::Authority(std::unique_ptr<State> state) : state_(std::move(state)) {
    pem_ = Issued{tava_test_ca::cert_pem(state_->cert.get()), key_pem(state_->key.get())};
}
Authority::Authority(Authority&&) noexcept = default;
Authority& Authority::operator=(Authority&&) noexcept = default;
Authority::~Authority() = default;

Authority Authority::make(const std::string& common_name, std::chrono::hours lifetime) {
    auto state = std::make_unique<State>();
    state->key = new_key();
    state->cert = new_cert(state->key.get(), common_name, lifetime);
    X509* c = state->cert.get();
    // Self-signed: issuer name equals subject, and c is also the issuer passed to add_ext.
    X509_set_issuer_name(c, X509_get_subject_name(c));
    add_ext(c, c, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(c, c, NID_subject_key_identifier, "hash");
    if (X509_sign(c, state->key.get(), EVP_sha256()) == 0) {
        fail("sign CA");
    }
    return Authority(std::move(state));
}

Authority Authority::load(const Issued& pem) {
    auto state = std::make_unique<State>();
    Bio cert_bio(BIO_new_mem_buf(pem.cert_pem.data(), static_cast<int>(pem.cert_pem.size())));
    state->cert.reset(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
    Bio key_bio(BIO_new_mem_buf(pem.key_pem.data(), static_cast<int>(pem.key_pem.size())));
    state->key.reset(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
    if (!state->cert || !state->key) {
        fail("read CA");
    }
    return Authority(std::move(state));
}

Issued Authority::issue_server(const ServerNames& names, std::chrono::hours lifetime) const {
    PKey key = new_key();
    std::string cn =
        !names.dns.empty() ? names.dns.front() : (!names.ip.empty() ? names.ip.front() : "server");
    Cert cert = new_cert(key.get(), cn, lifetime);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(state_->cert.get()));
    std::string san;
    for (const auto& d : names.dns) {
        san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
    }
    for (const auto& ip : names.ip) {
        san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    }
    add_ext(cert.get(), state_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), state_->cert.get(), NID_key_usage, "critical,digitalSignature");
    add_ext(cert.get(), state_->cert.get(), NID_ext_key_usage, "serverAuth");
    // keyid:always takes the key identifier from the CA certificate, which make adds with "hash".
    add_ext(cert.get(), state_->cert.get(), NID_authority_key_identifier, "keyid:always");
    if (!san.empty()) {
        add_ext(cert.get(), state_->cert.get(), NID_subject_alt_name, san);
    }
    if (X509_sign(cert.get(), state_->key.get(), EVP_sha256()) == 0) {
        fail("sign server certificate");
    }
    return Issued{tava_test_ca::cert_pem(cert.get()), key_pem(key.get())};
}

ServerNames loopback_names() {
    return ServerNames{{"localhost"}, {"127.0.0.1", "::1"}};
}

}  // namespace tava_test_ca
