#pragma once
// AES-128 in ECB mode with PKCS7 padding, the one cipher of the operator's
// wire: the encrypted "requestJson=" form body and the messaging passwords of
// the sign-in reply. The key text's UTF-8 bytes make the key, cut to 16 or
// filled with zero bytes, as the phone does.

#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace devserver {

foundation::Result<std::string> aes128EcbEncrypt(std::string_view plain, std::string_view keyText);
// A wrong key shows as a padding error.
foundation::Result<std::string> aes128EcbDecrypt(std::string_view cipher, std::string_view keyText);

}  // namespace devserver
