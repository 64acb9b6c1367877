#pragma once
// A throw-away certificate authority and the server certificates it signs, for the station
// simulator and the network tests. Everything stays local: the CA's certificate is what a client
// is told to trust (SSL_CERT_FILE), nothing is ever installed system-wide.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace korvane::certs {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// A certificate with its private key (P-256).
struct Identity {
  CertPtr cert;
  KeyPtr key;

  std::string certPem() const;
  std::string keyPem() const;
};

// Operations fail only when OpenSSL or the file system does; `error` then says what failed.
struct Issued {
  std::optional<Identity> identity;
  std::string error;
};

// A self-signed CA certificate valid from an hour ago for `days` days.
Issued makeAuthority(std::string_view commonName, int days = 825);

// A server certificate signed by `ca` naming every entry of `hosts` as a subject alternative
// name: IP literals (v4 or v6) as addresses, anything else as a DNS name.
Issued issueServer(const Identity& ca, const std::vector<std::string>& hosts, int days = 825);

// True when `cert` is currently valid and names every host of `hosts`.
bool covers(const Identity& identity, const std::vector<std::string>& hosts);

// Reads a PEM certificate and a PEM private key from two files.
Issued loadIdentity(const std::string& certPath, const std::string& keyPath);

// Writes the certificate and the key as PEM; the key file is created readable by the owner only.
// Returns an empty string on success, else what failed.
std::string saveIdentity(const Identity& identity, const std::string& certPath,
                         const std::string& keyPath);

}  // namespace korvane::certs
