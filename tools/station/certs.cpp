/*
 * Creates, stores and checks the certificates for a small private certificate authority.
 * makeAuthority builds a self-signed CA, and issueServer uses that CA's key to sign a certificate
 * for a list of hosts. saveIdentity and loadIdentity move a certificate and its key to and from a
 * pair of PEM files, while covers tells whether a certificate's dates and names still fit.
 * Failures come back as text built from OpenSSL's error queue or from errno.
 */
#include "certs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace korvane::certs {
namespace {

// Lets unique_ptr release the BIO on every return path; for a file BIO this also closes the file.
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Appends the oldest queued error, usually nearest the cause, then empties the queue so that
// leftovers do not show up in a later message.
std::string opensslError(std::string_view what) {
  std::string text(what);
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

// Lets OpenSSL's own parser decide, so both IPv4 and IPv6 addresses count. The parsed address is
// only a by-product and is freed at once.
bool isIpLiteral(const std::string& host) {
  ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
  if (address == nullptr) return false;
  ASN1_OCTET_STRING_free(address);
  return true;
}

// The data pointer refers to the BIO's own buffer, so the text must be copied out before the BIO
// is freed. An empty BIO gives an empty string.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// X509_add_ext appends its own copy (-1 means at the end), so the extension made here is freed
// whether or not that worked.
bool addExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  if (extension == nullptr) return false;
  bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// Fills in what every certificate here has: version 3, a random serial, validity from an hour
// ago (clock skew between station and dashboard machines) for `days` days, the public key and
// the subject's common name.
bool fillCommon(X509* cert, EVP_PKEY* key, std::string_view commonName, int days) {
  // The version field counts from zero, so 2 means version 3, which extensions require.
  if (X509_set_version(cert, 2) != 1) return false;
  unsigned char serialBytes[16];
  if (RAND_bytes(serialBytes, sizeof serialBytes) != 1) return false;
  serialBytes[0] &= 0x7f;  // keep the serial positive
  BIGNUM* serial = BN_bin2bn(serialBytes, sizeof serialBytes, nullptr);
  if (serial == nullptr) return false;
  // Writes into the certificate's own serial field, so the BIGNUM can be freed straight away.
  bool ok = BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert)) != nullptr;
  BN_free(serial);
  if (!ok) return false;
  if (X509_gmtime_adj(X509_getm_notBefore(cert), -3600) == nullptr) return false;
  // Counted from now, not from notBefore: 365 days gives 31536000 seconds ahead, and the full span
  // is an hour longer.
  if (X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(days) * 86400) == nullptr) return false;
  if (X509_set_pubkey(cert, key) != 1) return false;
  // This pointer belongs to the certificate, so adding entries changes the subject in place and
  // nothing needs freeing.
  X509_NAME* name = X509_get_subject_name(cert);
  std::string cn(commonName);
  return X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>("Korvane station"), -1, -1,
                                    0) == 1 &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                                    0) == 1;
}

}  // namespace

// Returns an empty string on failure, which saveIdentity tests before it touches either file.
std::string Identity::certPem() const {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) return {};
  return bioText(bio.get());
}

std::string Identity::keyPem() const {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // The null cipher and passphrase arguments mean the key is written unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  return bioText(bio.get());
}

// The steps depend on their order: the subject must exist before it is copied as issuer, the
// public key before its hash becomes the key identifier, and everything before signing, since the
// signature covers it all.
Issued makeAuthority(std::string_view commonName, int days) {
  Identity ca;
  ca.key.reset(EVP_EC_gen("P-256"));
  ca.cert.reset(X509_new());
  if (!ca.key || !ca.cert) return {std::nullopt, opensslError("generating the CA key")};
  if (!fillCommon(ca.cert.get(), ca.key.get(), commonName, days) ||
      X509_set_issuer_name(ca.cert.get(), X509_get_subject_name(ca.cert.get())) != 1)
    return {std::nullopt, opensslError("filling the CA certificate")};
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The CA is both issuer and subject here, because it signs itself.
  X509V3_set_ctx(&ctx, ca.cert.get(), ca.cert.get(), nullptr, nullptr, 0);
  // pathlen:0 lets this CA sign server certificates but no further CA beneath it.
  if (!addExtension(ca.cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !addExtension(ca.cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(ca.cert.get(), &ctx, NID_subject_key_identifier, "hash"))
    return {std::nullopt, opensslError("adding the CA extensions")};
  if (X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256()) == 0)
    return {std::nullopt, opensslError("signing the CA certificate")};
  return {std::move(ca), {}};
}

// `ca` must hold both its certificate and its key: the first gives the issuer name and key
// identifier, the second signs.
Issued issueServer(const Identity& ca, const std::vector<std::string>& hosts, int days) {
  // hosts.front() below becomes the common name, so an empty list has to stop here.
  if (hosts.empty()) return {std::nullopt, "a server certificate needs at least one host"};
  Identity server;
  server.key.reset(EVP_EC_gen("P-256"));
  server.cert.reset(X509_new());
  if (!server.key || !server.cert) return {std::nullopt, opensslError("generating the server key")};
  if (!fillCommon(server.cert.get(), server.key.get(), hosts.front(), days) ||
      X509_set_issuer_name(server.cert.get(), X509_get_subject_name(ca.cert.get())) != 1)
    return {std::nullopt, opensslError("filling the server certificate")};
  std::string names;
  for (const std::string& host : hosts) {
    if (!names.empty()) names += ',';
    names += (isIpLiteral(host) ? "IP:" : "DNS:") + host;
  }
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer is now the CA, from which the authority key identifier is taken; "keyid:always"
  // fails if the CA certificate has no subject key identifier.
  X509V3_set_ctx(&ctx, ca.cert.get(), server.cert.get(), nullptr, nullptr, 0);
  if (!addExtension(server.cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(server.cert.get(), &ctx, NID_key_usage, "critical,digitalSignature") ||
      !addExtension(server.cert.get(), &ctx, NID_ext_key_usage, "serverAuth") ||
      !addExtension(server.cert.get(), &ctx, NID_subject_key_identifier, "hash") ||
      !addExtension(server.cert.get(), &ctx, NID_authority_key_identifier, "keyid:always") ||
      !addExtension(server.cert.get(), &ctx, NID_subject_alt_name, names))
    return {std::nullopt, opensslError("adding the server certificate's extensions (" + names + ")")};
  if (X509_sign(server.cert.get(), ca.key.get(), EVP_sha256()) == 0)
    return {std::nullopt, opensslError("signing the server certificate")};
  return {std::move(server), {}};
}

// True only when the dates hold and every listed host matches; an empty list leaves just the dates
// to decide.
bool covers(const Identity& identity, const std::vector<std::string>& hosts) {
  X509* cert = identity.cert.get();
  if (cert == nullptr) return false;
  // Reissue a day before expiry rather than serve a certificate about to lapse.
  std::time_t tomorrow = std::time(nullptr) + 86400;
  // X509_cmp_time gives 0 for a date it cannot read, so this test and the next turn down
  // unreadable dates as well as unsuitable ones.
  if (X509_cmp_time(X509_get0_notAfter(cert), &tomorrow) <= 0) return false;
  if (X509_cmp_current_time(X509_get0_notBefore(cert)) >= 0) return false;
  for (const std::string& host : hosts) {
    // An address must match an IP entry and a name a DNS entry, mirroring the split made in
    // issueServer.
    int match = isIpLiteral(host) ? X509_check_ip_asc(cert, host.c_str(), 0)
                                  : X509_check_host(cert, host.data(), host.size(), 0, nullptr);
    if (match != 1) return false;
  }
  return true;
}

Issued loadIdentity(const std::string& certPath, const std::string& keyPath) {
  Identity identity;
  {
    BioPtr bio(BIO_new_file(certPath.c_str(), "r"));
    if (!bio) return {std::nullopt, opensslError("reading " + certPath)};
    identity.cert.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!identity.cert) return {std::nullopt, opensslError("no PEM certificate in " + certPath)};
  }
  {
    BioPtr bio(BIO_new_file(keyPath.c_str(), "r"));
    if (!bio) return {std::nullopt, opensslError("reading " + keyPath)};
    identity.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!identity.key) return {std::nullopt, opensslError("no PEM private key in " + keyPath)};
  }
  // Catches two files that are each readable but do not form a pair, such as a new key beside an
  // older certificate.
  if (X509_check_private_key(identity.cert.get(), identity.key.get()) != 1)
    return {std::nullopt, opensslError(keyPath + " does not belong to " + certPath)};
  return {std::move(identity), {}};
}

namespace {

// Returns an empty string on success, otherwise the failed step with the system's reason.
std::string writeWhole(const std::string& path, const std::string& text, mode_t mode) {
  // Write beside the target and rename, so a crash never leaves half a key behind.
  std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return "creating " + temporary + ": " + std::strerror(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done`; an interrupted call
    // is repeated from the same place.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message is built before close and unlink, either of which may change errno.
      std::string failure = "writing " + temporary + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      return failure;
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, mode);  // O_CREAT's mode does not apply to a file that already existed
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return "writing " + temporary + ": " + std::strerror(errno);
  }
  // The temporary file lies in the same directory, so rename replaces the target in one step and
  // readers see either the old contents or the new.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string failure = "renaming " + temporary + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return failure;
  }
  return {};
}

}  // namespace

std::string saveIdentity(const Identity& identity, const std::string& certPath,
                         const std::string& keyPath) {
  // Both texts are encoded before anything is written, so an encoding failure leaves the existing
  // files untouched.
  std::string keyText = identity.keyPem();
  std::string certText = identity.certPem();
  if (keyText.empty() || certText.empty()) return opensslError("encoding PEM");
  // Each file is replaced whole, but the two are not replaced together. If the certificate's write
  // fails, the new key stays beside the old certificate, a mix that loadIdentity refuses.
  if (std::string failure = writeWhole(keyPath, keyText, 0600); !failure.empty()) return failure;
  return writeWhole(certPath, certText, 0644);
}

}  // namespace korvane::certs
