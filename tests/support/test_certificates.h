// Certificates made at test time for the loopback HTTPS relay: a test root and a server
// certificate it signs for 127.0.0.1, and a self-signed server certificate.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace connector::test {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

struct ServerIdentity {
  std::unique_ptr<X509, CertificateDeleter> certificate;
  std::unique_ptr<EVP_PKEY, KeyDeleter> key;
  std::string root_pem;  // the root that signed it (the certificate itself when self-signed)
};

// A server certificate for 127.0.0.1 and localhost, signed by a fresh test root.
ServerIdentity make_signed_identity();

// A self-signed server certificate for 127.0.0.1 and localhost.
ServerIdentity make_self_signed_identity();

}  // namespace connector::test
