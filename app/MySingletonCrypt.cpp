#include "app/MySingletonCrypt.h"

#define SQLITE_HAS_CODEC 1
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/DebugTrace.h"
#include "app/MySingleton.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/Text.h"
#include "platform/sqlite/SqliteSetup.h"

namespace fs = std::filesystem;

namespace {

// DES lives in OpenSSL 3's legacy provider. It is loaded into a library
// context of our own so the default context, which SQLCipher uses, keeps
// its ordinary provider set.
class Ciphers {
  public:
    static const Ciphers& get() {
        static const Ciphers ciphers;
        return ciphers;
    }
    const EVP_CIPHER* aes() const { return aes_; }
    const EVP_CIPHER* des() const { return des_; }

  private:
    Ciphers() {
        aes_ = EVP_aes_128_ecb();
        ctx_ = OSSL_LIB_CTX_new();
        if (ctx_ == nullptr)
            return;
        legacy_ = OSSL_PROVIDER_load(ctx_, "legacy");
        default_ = OSSL_PROVIDER_load(ctx_, "default");
        if (legacy_ != nullptr)
            des_ = EVP_CIPHER_fetch(ctx_, "DES-ECB", nullptr);
    }
    ~Ciphers() {
        EVP_CIPHER_free(des_);
        if (legacy_)
            OSSL_PROVIDER_unload(legacy_);
        if (default_)
            OSSL_PROVIDER_unload(default_);
        OSSL_LIB_CTX_free(ctx_);
    }

    const EVP_CIPHER* aes_ = nullptr;
    EVP_CIPHER* des_ = nullptr;
    OSSL_LIB_CTX* ctx_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
};

// The key text's bytes cut or zero-filled to the cipher's key length.
std::string fitKey(std::string_view key, std::size_t length) {
    std::string k(key.substr(0, length));
    k.resize(length, '\0');
    return k;
}

std::optional<std::string> runCipher(const EVP_CIPHER* cipher, std::string_view key,
                                     std::string_view input, bool encrypt) {
    if (cipher == nullptr)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    std::string k = fitKey(key, static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)));
    if (EVP_CipherInit_ex2(ctx.get(), cipher, reinterpret_cast<const unsigned char*>(k.data()),
                           nullptr, encrypt ? 1 : 0, nullptr) != 1) {
        return std::nullopt;
    }
    std::string out(input.size() + static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher)),
                    '\0');
    int written = 0;
    int final = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &written,
                         reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1) {
        return std::nullopt;
    }
    if (EVP_CipherFinal_ex(ctx.get(), dst + written, &final) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written + final));
    return out;
}

std::optional<std::string> asUtf8Text(std::optional<std::string> bytes) {
    if (!bytes || !foundation::isValidUtf8(*bytes))
        return std::nullopt;
    return bytes;
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path.string() + "-journal", ec);
}

class Connection {
  public:
    explicit Connection(const fs::path& path) {
        sqlite::prepareSqlite();
        rc_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    int openCode() const { return rc_; }
    sqlite3* db() const { return db_; }

    // Runs one statement with text parameters bound in order, stepping
    // through any rows; answers the SQLite result code.
    int run(const char* sql, std::initializer_list<std::string_view> params = {}) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        int index = 1;
        for (std::string_view p : params) {
            sqlite3_bind_text(stmt, index++, p.data(), static_cast<int>(p.size()),
                              SQLITE_TRANSIENT);
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

  private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
};

}  // namespace

std::string MySingletonCrypt::MD5Str(std::string_view text) const {
    return foundation::md5Hex(text.substr(0, text.find('\0')), foundation::HexCase::Upper);
}

std::string MySingletonCrypt::MD5EncryptStr(std::string_view text) const {
    const foundation::Md5Digest digest = foundation::md5(text.substr(0, text.find('\0')));
    return "{MD5}" +
           foundation::base64Encode({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

std::optional<std::string> MySingletonCrypt::AESEncryptStr(std::string_view text,
                                                           std::string_view key) const {
    auto cipher = runCipher(Ciphers::get().aes(), key, text, true);
    if (!cipher)
        return std::nullopt;
    return foundation::hexEncode(*cipher, foundation::HexCase::Upper);
}

std::optional<std::string> MySingletonCrypt::AESDecryptStr(std::string_view hex,
                                                           std::string_view key) const {
    // A last odd digit has no partner and is ignored.
    auto bytes = foundation::hexDecode(hex.substr(0, hex.size() & ~std::size_t{1}));
    if (!bytes.isOk())
        return std::nullopt;
    auto plain = asUtf8Text(runCipher(Ciphers::get().aes(), key, *bytes, false));
    if (!plain || plain->empty())
        return std::nullopt;
    return plain;
}

std::optional<std::string> MySingletonCrypt::AESBase64EncryptStr(std::string_view text,
                                                                 std::string_view key) const {
    auto cipher = runCipher(Ciphers::get().aes(), key, text, true);
    if (!cipher)
        return std::nullopt;
    return foundation::base64Encode(*cipher);
}

std::optional<std::string> MySingletonCrypt::AESBase64DecryptStr(std::string_view base64,
                                                                 std::string_view key) const {
    auto bytes =
        foundation::base64Decode(base64, foundation::Base64Decoding::IgnoreUnknownCharacters);
    if (!bytes.isOk())
        return std::nullopt;
    return asUtf8Text(runCipher(Ciphers::get().aes(), key, *bytes, false));
}

std::optional<std::string> MySingletonCrypt::DESEncryptStr(std::string_view text,
                                                           std::string_view key) const {
    auto cipher = runCipher(Ciphers::get().des(), key, text, true);
    if (!cipher)
        return std::nullopt;
    return foundation::hexEncode(*cipher, foundation::HexCase::Lower);
}

std::optional<std::string> MySingletonCrypt::passwdDESEncryptStr(std::string_view text,
                                                                 std::string_view key) const {
    auto cipher = runCipher(Ciphers::get().des(), key, text, true);
    if (!cipher)
        return std::nullopt;
    return foundation::base64Encode(*cipher);
}

std::optional<std::string> MySingletonCrypt::passwdDecryptUseDES(std::string_view base64,
                                                                 std::string_view key) const {
    auto bytes =
        foundation::base64Decode(base64, foundation::Base64Decoding::IgnoreUnknownCharacters);
    if (!bytes.isOk())
        return std::nullopt;
    return asUtf8Text(runCipher(Ciphers::get().des(), key, *bytes, false));
}

int MySingletonCrypt::dbFileEncrypName(const std::string& name) {
    return dbFileEncrypName(name, self().getIphoneLocationDocumentPath());
}

int MySingletonCrypt::dbFileEncrypName(const std::string& name, const std::string& folder) {
    debugTrace("%s dbName: %s", __func__, name.c_str());
    if (name.empty()) {
        debugTrace("dbFileEncrypPath user name is null..");
        return 0;
    }
    // The name reaches us from the server; it must not walk out of the folder.
    if (!foundation::safeFileName(name).isOk())
        return 1;
    const fs::path oldPath = fs::path(folder) / name;
    const fs::path newPath = fs::path(folder) / ("new-" + name);
    removeQuietly(newPath);

    int rc;
    {
        Connection db(oldPath);
        if ((rc = db.openCode()) != SQLITE_OK) {
            debugTrace("%s open old db error code: %d.", __func__, rc);
            return rc;
        }
        if ((rc = db.run("ATTACH DATABASE ?1 AS encrypted KEY ?2;",
                         {newPath.string(), kContactsDbPassPhrase})) != SQLITE_OK) {
            debugTrace("%s ATTACH DATABASE error code: %d.", __func__, rc);
        } else if ((rc = db.run("SELECT sqlcipher_export('encrypted');")) != SQLITE_OK) {
            debugTrace("%s SELECT sqlcipher_export error code: %d.", __func__, rc);
        } else if ((rc = db.run("DETACH DATABASE encrypted;")) != SQLITE_OK) {
            debugTrace("%s SELECT sqlcipher_export error code: %d.", __func__, rc);
        }
    }
    if (rc != SQLITE_OK) {
        removeQuietly(newPath);
        return rc;
    }
    // rename() replaces the old file in one step: until it succeeds the plain
    // database is intact, and afterwards only the complete copy exists.
    std::error_code ec;
    fs::rename(newPath, oldPath, ec);
    if (ec) {
        debugTrace("%s remove oldDb error: %s", __func__, ec.message().c_str());
        removeQuietly(newPath);
        return 1;
    }
    return 0;
}

int MySingletonCrypt::DecryptDbName(const std::string& name) {
    return DecryptDbName(name, self().getIphoneLocationDocumentPath());
}

int MySingletonCrypt::DecryptDbName(const std::string& name, const std::string& folder) {
    debugTrace("%s dbName: %s", __func__, name.c_str());
    if (name.empty()) {
        debugTrace("dbFileEncrypPath user name is null..");
        return 0;
    }
    if (!foundation::safeFileName(name).isOk())
        return 1;
    const fs::path oldPath = fs::path(folder) / name;
    const fs::path decPath = fs::path(folder) / ("Decrypt-" + name);
    // Exported under a work name first so a half-written copy is never taken
    // for the plain database.
    const fs::path workPath = fs::path(folder) / ("Decrypt-" + name + ".part");
    removeQuietly(workPath);

    int rc;
    {
        Connection db(oldPath);
        if ((rc = db.openCode()) != SQLITE_OK) {
            debugTrace("%s open old db error code: %d.", __func__, rc);
            return rc;
        }
        if ((rc = sqlite3_key(db.db(), kContactsDbPassPhrase.data(),
                              static_cast<int>(kContactsDbPassPhrase.size()))) != SQLITE_OK) {
            debugTrace("%s PRAGMA KEY error code: %d.", __func__, rc);
        } else if ((rc = db.run("ATTACH DATABASE ?1 AS plaintext KEY '';", {workPath.string()})) !=
                   SQLITE_OK) {
            debugTrace("%s ATTACH DATABASE error code: %d.", __func__, rc);
        } else if ((rc = db.run("SELECT sqlcipher_export('plaintext');")) != SQLITE_OK) {
            debugTrace("%s SELECT sqlcipher_export error code: %d.", __func__, rc);
        } else if ((rc = db.run("DETACH DATABASE plaintext;")) != SQLITE_OK) {
            debugTrace("%s SELECT sqlcipher_export error code: %d.", __func__, rc);
        }
    }
    if (rc != SQLITE_OK) {
        removeQuietly(workPath);
        return rc;
    }
    std::error_code ec;
    fs::rename(workPath, decPath, ec);
    if (ec) {
        removeQuietly(workPath);
        return 1;
    }
    return 0;
}
