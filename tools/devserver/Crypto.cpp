#include "tools/devserver/Crypto.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace devserver {

using foundation::Result;
using foundation::Status;

namespace {

std::array<unsigned char, 16> keyBytes(std::string_view keyText) {
    std::array<unsigned char, 16> key{};
    for (std::size_t i = 0; i < key.size() && i < keyText.size(); ++i) {
        key[i] = static_cast<unsigned char>(keyText[i]);
    }
    return key;
}

Result<std::string> run(std::string_view input, std::string_view keyText, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx)
        return Status::error("cannot allocate a cipher context");
    auto key = keyBytes(keyText);
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                          encrypt ? 1 : 0) != 1) {
        return Status::error("cannot initialise AES-128-ECB");
    }
    std::string out(input.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written,
                         reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), outBytes + written, &tail) != 1) {
        return Status::error(encrypt ? "AES encryption failed"
                                     : "AES decryption failed (wrong key or damaged text)");
    }
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

}  // namespace

Result<std::string> aes128EcbEncrypt(std::string_view plain, std::string_view keyText) {
    return run(plain, keyText, true);
}

Result<std::string> aes128EcbDecrypt(std::string_view cipher, std::string_view keyText) {
    return run(cipher, keyText, false);
}

}  // namespace devserver
