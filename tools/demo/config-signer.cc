/*
 * Signs a message with SHA-256 and a PEM private key through OpenSSL's EVP digest-sign calls. The
 * file, key and context sit in unique_ptrs with their free functions, so each throw releases
 * whatever was already acquired.
 */
#include "tools/demo/config-signer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace demo {

std::string SignSha256(const std::filesystem::path& keyFile, const std::string& message) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(keyFile.c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot read the key " + keyFile.string());
  // A file that holds no readable private key yields null, which the check below turns into an
  // exception.
  const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr),
                                                           &EVP_PKEY_free);
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The first EVP_DigestSign, given a null buffer, stores in `size` the most bytes the signature
  // can take.
  std::size_t size = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, bytes, message.size()) != 1) {
    throw std::runtime_error("cannot sign with the key " + keyFile.string());
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes, message.size()) !=
      1) {
    throw std::runtime_error("cannot sign with the key " + keyFile.string());
  }
  // The second call stores the length actually written, which may be less than that maximum, so
  // the string is trimmed to it.
  signature.resize(size);
  return signature;
}

}  // namespace demo
