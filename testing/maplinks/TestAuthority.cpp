/*
 * Builds a P-256 root certificate and a server certificate signed by it, entirely in memory, using
 * OpenSSL. The constructor makes the root first, because the server certificate takes its issuer
 * name, its authority key identifier and its signature from it. Both start from the same helper
 * and are signed last, since a signature covers what was set before it. The raw OpenSSL pointers
 * belong to the object until its destructor, and caPem() hands out the root certificate without
 * its key.
 */
#include "testing/maplinks/TestAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace pellum::maplinks_standin {

namespace test_authority {

EVP_PKEY* newKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("cannot make a key");
    return key;
}

// The context needs both certificates because some values are computed from them: "hash" digests
// the subject's own key, and "keyid" copies the issuer's subject key identifier, which must
// already be there.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        throw std::runtime_error("cannot make the extension " + value);
    // X509_add_ext() stores a copy, so the extension made above still has to be freed here; -1
    // appends it.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* newCertificate(EVP_PKEY* key, const std::string& commonName)
{
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the serial's DER encoding needs no leading zero byte to stay
    // positive.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
    // Starting an hour back tolerates a client clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    return cert;
}

} // namespace test_authority

TestAuthority::TestAuthority(const std::vector<std::string>& names)
{
    using namespace test_authority;
    m_caKey = newKey();
    m_caCert = newCertificate(m_caKey, "pellum map-link test authority");
    X509_set_issuer_name(m_caCert, X509_get_subject_name(m_caCert));
    addExtension(m_caCert, m_caCert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(m_caCert, m_caCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(m_caCert, m_caCert, NID_subject_key_identifier, "hash");
    if (!X509_sign(m_caCert, m_caKey, EVP_sha256()))
        throw std::runtime_error("cannot sign the authority");

    m_serverKey = newKey();
    m_serverCert = newCertificate(m_serverKey, names.empty() ? "localhost" : names.front());
    X509_set_issuer_name(m_serverCert, X509_get_subject_name(m_caCert));
    std::string alternatives = "IP:127.0.0.1,DNS:localhost";
    for (const std::string& name : names)
        alternatives += ",DNS:" + name;
    addExtension(m_serverCert, m_caCert, NID_subject_alt_name, alternatives);
    addExtension(m_serverCert, m_caCert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(m_serverCert, m_caCert, NID_ext_key_usage, "serverAuth");
    addExtension(m_serverCert, m_caCert, NID_authority_key_identifier, "keyid");
    if (!X509_sign(m_serverCert, m_caKey, EVP_sha256()))
        throw std::runtime_error("cannot sign the server certificate");
}

TestAuthority::~TestAuthority()
{
    X509_free(m_serverCert);
    EVP_PKEY_free(m_serverKey);
    X509_free(m_caCert);
    EVP_PKEY_free(m_caKey);
}

std::string TestAuthority::caPem() const
{
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, m_caCert);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied before BIO_free().
    const long size = BIO_get_mem_data(out, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(out);
    return pem;
}

} // namespace pellum::maplinks_standin
