#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace pellum::maplinks_standin {

//! \brief A certificate authority made for one run of a test server, and the server
//! certificate it signs for a list of host names (and 127.0.0.1). Nothing is written to
//! disk; the keys go with the process.
class TestAuthority
{
public:
    explicit TestAuthority(const std::vector<std::string>& names);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    //! The authority's certificate in PEM.
    std::string caPem() const;
    //! The server's certificate and key, owned by this object.
    X509* serverCertificate() const { return m_serverCert; }
    EVP_PKEY* serverKey() const { return m_serverKey; }

private:
    EVP_PKEY* m_caKey = nullptr;
    X509* m_caCert = nullptr;
    EVP_PKEY* m_serverKey = nullptr;
    X509* m_serverCert = nullptr;
};

} // namespace pellum::maplinks_standin
