/*
 * Keeps a local demo certificate authority in a folder as two PEM files: a 2048-bit RSA key and an
 * authority certificate issued for it. LoadOrCreateAuthority looks only for the key file. If the
 * file exists, Load reads both files, requiring the key to be the user's with no group or other
 * permission and the certificate to match the key. Otherwise the folder is made and both files are
 * written as new files, certificate first; the certificate is removed again if the key cannot be
 * written. The default folder lies under XDG_DATA_HOME when that is absolute, else under the home
 * directory.
 */
#include "tools/ostrelcard/demo_authority.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/ostrelcard/command_error.h"

namespace ostrelcard {
namespace {

constexpr char kKeyFile[] = "authority-key.pem";
constexpr char kCertificateFile[] = "authority-cert.pem";
constexpr int kAuthorityDays = 3650;

std::string HomeDir() {
  // HOME is used when set and non-empty, otherwise the password database entry, and "/" as a last
  // resort.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  const passwd* pw = getpwuid(getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/";
}

// Makes `dir` and its missing parents, the last one private to the user.
void MakeDirs(const std::string& dir) {
  // Stops at each slash after the first character. For "/a/b/c" it makes "/a" and "/a/b" with
  // 0755, then "/a/b/c" with 0700. Parts that exist pass through EEXIST and keep their mode.
  for (size_t at = 1; at != std::string::npos;) {
    at = dir.find('/', at + 1);
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), at == std::string::npos ? 0700 : 0755) != 0 && errno != EEXIST)
      throw CommandError("cannot make the folder " + part + ": " + std::strerror(errno));
  }
}

// Writes `pem` into a new file of the given mode; an existing file is never overwritten.
void WriteNewFile(const std::string& path, mode_t mode, const std::string& content) {
  // O_EXCL makes creation fail if the path exists, so a leftover file is an error and is never
  // overwritten; the umask can narrow mode further.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw CommandError("cannot create " + path + ": " + std::strerror(errno));
  // A single write must take the whole content; a short write counts as a failure, and the partial
  // file is unlinked.
  const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  const bool synced = fsync(fd) == 0;
  close(fd);
  if (!written || !synced) {
    unlink(path.c_str());
    throw CommandError("cannot write " + path);
  }
}

template <typename Write>
std::string Pem(Write write) {
  pki::BioPtr bio(BIO_new(BIO_s_mem()));
  // write is one PEM writer for one object and returns 1 on success.
  if (bio == nullptr || write(bio.get()) != 1) throw CommandError("cannot encode the demo authority");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  std::string out(data, static_cast<size_t>(length));
  // The BIO's copy is wiped before the BIO is freed, since it may hold the private key; the
  // returned string still holds it, and the key's caller wipes that.
  OPENSSL_cleanse(data, static_cast<size_t>(length));
  return out;
}

pki::BioPtr OpenForReading(const std::string& path) {
  pki::BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (bio == nullptr) throw CommandError("cannot read " + path);
  return bio;
}

pki::Authority Load(const std::string& dir) {
  const std::string keyPath = dir + "/" + kKeyFile;
  struct stat info {};
  if (stat(keyPath.c_str(), &info) != 0) throw CommandError("cannot read " + keyPath + ": " + std::strerror(errno));
  // 077 covers every group and other bit, so 0640 is refused while 0600 or 0400 pass; the file
  // must also belong to the current user.
  if ((info.st_mode & 077) != 0 || info.st_uid != getuid())
    throw CommandError("the demo authority's key " + keyPath + " must be yours and mode 0600 (chmod 600 it)");
  pki::Authority authority;
  authority.key.reset(PEM_read_bio_PrivateKey(OpenForReading(keyPath).get(), nullptr, nullptr, nullptr));
  const std::string certificatePath = AuthorityCertificatePath(dir);
  authority.certificate.reset(PEM_read_bio_X509(OpenForReading(certificatePath).get(), nullptr, nullptr, nullptr));
  // Errors from both reads are cleared at once; the check below reports a missing or mismatched
  // part as one damaged-authority error.
  ERR_clear_error();
  if (authority.key == nullptr || authority.certificate == nullptr ||
      X509_check_private_key(authority.certificate.get(), authority.key.get()) != 1) {
    ERR_clear_error();
    throw CommandError("the demo authority in " + dir + " is damaged (key and certificate do not match)");
  }
  return authority;
}

}  // namespace

std::string DefaultAuthorityDir() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
    return std::string(data) + "/quillgate/demo-authority";
  return HomeDir() + "/.local/share/quillgate/demo-authority";
}

std::string AuthorityCertificatePath(const std::string& dir) { return dir + "/" + kCertificateFile; }

pki::Authority LoadOrCreateAuthority(const std::string& dir, bool* created) {
  *created = false;
  struct stat info {};
  // Only the key file decides. If it exists, nothing is created, and a missing certificate shows
  // up as an error from Load.
  if (stat((dir + "/" + kKeyFile).c_str(), &info) == 0) return Load(dir);
  MakeDirs(dir);
  pki::Authority authority;
  authority.key = pki::GenerateRsaKey(2048);
  if (authority.key == nullptr) throw CommandError("cannot make the demo authority's key");
  authority.certificate = pki::IssueAuthorityCertificate(authority.key.get(), "Quillgate Demo Authority", kAuthorityDays);
  if (authority.certificate == nullptr) throw CommandError("cannot make the demo authority's certificate");
  const std::string certificatePath = AuthorityCertificatePath(dir);
  // The certificate first: a key file alone would later read as a damaged authority.
  WriteNewFile(certificatePath, 0644, Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, authority.certificate.get()); }));
  std::string keyPem = Pem([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, authority.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  try {
    WriteNewFile(dir + "/" + kKeyFile, 0600, keyPem);
  } catch (...) {
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    unlink(certificatePath.c_str());
    throw;
  }
  // The PEM copy of the key is wiped on both paths before the string is freed.
  OPENSSL_cleanse(keyPem.data(), keyPem.size());
  *created = true;
  return authority;
}

}  // namespace ostrelcard
