#pragma once
// Digests and ciphers of the app: MD5, AES-128 and DES in ECB mode with PKCS7
// padding written as hexadecimal or Base64, and the conversion of the
// contacts database between plain and SQLCipher-encrypted form.

#include <optional>
#include <string>
#include <string_view>

#include "app/MySingletonCategory.h"

class MySingletonCrypt : public MySingletonCategory<MySingletonCrypt> {
  public:
    // The pass phrase of the contacts database; the contacts store keys its
    // file with the same text (the trailing space belongs to it).
    static constexpr std::string_view kContactsDbPassPhrase = "mtr3qpowe7nhaiu5lbyevcxr ";

    // 32 upper-case hex digits of the MD5 of the text (up to a first NUL).
    std::string MD5Str(std::string_view text) const;
    // "{MD5}" and the Base64 of the 16 digest bytes.
    std::string MD5EncryptStr(std::string_view text) const;

    // AES-128 under the first 16 bytes of `key` (zero-filled when shorter).
    std::optional<std::string> AESEncryptStr(std::string_view text, std::string_view key) const;
    // Reads upper- or lower-case hex; a last odd digit is ignored. Nothing
    // when the cipher fails or the plain text is empty or not UTF-8.
    std::optional<std::string> AESDecryptStr(std::string_view hex, std::string_view key) const;
    std::optional<std::string> AESBase64EncryptStr(std::string_view text,
                                                   std::string_view key) const;
    std::optional<std::string> AESBase64DecryptStr(std::string_view base64,
                                                   std::string_view key) const;

    // DES under the first 8 bytes of `key`; lower-case hex.
    std::optional<std::string> DESEncryptStr(std::string_view text, std::string_view key) const;
    std::optional<std::string> passwdDESEncryptStr(std::string_view text,
                                                   std::string_view key) const;
    std::optional<std::string> passwdDecryptUseDES(std::string_view base64,
                                                   std::string_view key) const;

    // Turns the plain database `name` in the documents folder into an
    // encrypted one in place. 0 when done or when `name` is empty; otherwise
    // the SQLite code of the failing step, or 1 when the file could not be
    // put in place or the name is not a plain file name. The original file
    // stays untouched until the encrypted copy is complete.
    int dbFileEncrypName(const std::string& name);
    int dbFileEncrypName(const std::string& name, const std::string& folder);
    // Writes a plain copy "Decrypt-<name>" beside the encrypted database.
    int DecryptDbName(const std::string& name);
    int DecryptDbName(const std::string& name, const std::string& folder);
};
