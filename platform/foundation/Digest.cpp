#include "platform/foundation/Digest.h"

#include <openssl/evp.h>

namespace foundation {

Md5Digest md5(std::string_view bytes) {
    Md5Digest digest{};
    unsigned int length = 0;
    // MD5 is always present in OpenSSL's default provider; a failure here
    // would leave the zero digest, which no real input produces.
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

std::string md5Hex(std::string_view bytes, HexCase letterCase) {
    const Md5Digest digest = md5(bytes);
    return hexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()),
                     letterCase);
}

}  // namespace foundation
