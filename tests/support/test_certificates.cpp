// Test certificates made with OpenSSL at test time.
#include "support/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace connector::test {

namespace {

// Each call makes a fresh P-256 elliptic-curve key; a null result from EVP_EC_gen becomes an
// exception, so a caller never holds an empty pointer.
std::unique_ptr<EVP_PKEY, KeyDeleter> make_key() {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("EC key generation failed");
  return key;
}

// The context names both the issuer and the subject certificate, so values that refer to them,
// such as a subject key identifier of "hash", can be worked out from their keys; X509_add_ext
// appends its own copy, so the built extension is freed here.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("bad certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

std::unique_ptr<X509, CertificateDeleter> make_certificate(const char* common_name, EVP_PKEY* key,
                                                           X509* issuer, EVP_PKEY* issuer_key,
                                                           bool is_root, long serial) {
  std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
  X509* cert = certificate.get();
  // Version value 2 means X.509 v3, the version that carries extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour before now until a day after, so a small clock difference does not make the
  // certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // With no issuer the certificate signs itself: its issuer name is its own subject, and its own
  // key signs it below.
  X509* signer = issuer != nullptr ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (is_root) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  add_extension(cert, signer, NID_subject_key_identifier, "hash");
  if (X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    throw std::runtime_error("certificate signing failed");
  }
  return certificate;
}

// The pointer from BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into
// the string before the BIO is freed.
std::string to_pem(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), certificate);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

}  // namespace

// The root and its key are freed on return; only the root's PEM is kept, for a client to trust.
// Serials 1 and 2 keep root and leaf apart.
ServerIdentity make_signed_identity() {
  auto root_key = make_key();
  auto root = make_certificate("Connector Test Root", root_key.get(), nullptr, nullptr, true, 1);
  ServerIdentity identity;
  identity.key = make_key();
  identity.certificate =
      make_certificate("127.0.0.1", identity.key.get(), root.get(), root_key.get(), false, 2);
  identity.root_pem = to_pem(root.get());
  return identity;
}

// No CA is made: root_pem is the leaf's own PEM, and the leaf still carries CA:FALSE.
ServerIdentity make_self_signed_identity() {
  ServerIdentity identity;
  identity.key = make_key();
  identity.certificate =
      make_certificate("127.0.0.1", identity.key.get(), nullptr, nullptr, false, 3);
  identity.root_pem = to_pem(identity.certificate.get());
  return identity;
}

}  // namespace connector::test
