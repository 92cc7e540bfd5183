#define SQLITE_HAS_CODEC 1
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/Codecs.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The key as the openssl command line takes it: the key text's bytes cut or
// zero-filled to the cipher's key length, in hex.
std::string hexKey(std::string_view key, std::size_t length) {
    std::string k(key.substr(0, length));
    k.resize(length, '\0');
    return foundation::hexEncode(k);
}

// Runs `openssl enc` on `input`; nothing when the command fails.
std::optional<std::string> opensslEnc(const std::string& cipherArgs, std::string_view input,
                                      bool decrypt) {
    TempDirectory dir;
    writeAll(dir.path() / "in", input);
    std::string command = "openssl enc " + cipherArgs + (decrypt ? " -d" : "") + " -in " +
                          (dir.path() / "in").string() + " -out " + (dir.path() / "out").string() +
                          " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return readAll(dir.path() / "out");
}

std::string aesArgs(std::string_view key) {
    return "-aes-128-ecb -K " + hexKey(key, 16);
}
std::string desArgs(std::string_view key) {
    return "-des-ecb -provider legacy -provider default -K " + hexKey(key, 8);
}

class CryptTest : public ::testing::Test {
  protected:
    AppTestEnvironment env;
    MySingleton& app = env.app();
};

TEST_F(CryptTest, Md5Vectors) {
    struct Case {
        std::string text;
        const char* hex;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
        {std::string("abc\0def", 7), "900150983CD24FB0D6963F7D28E17F72"},  // stops at NUL
    };
    for (const Case& c : cases)
        EXPECT_EQ(app.MD5Str(c.text), c.hex) << c.text;
    EXPECT_EQ(app.MD5EncryptStr(""), "{MD5}1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_EQ(app.MD5EncryptStr("中文").size(), 29u);
}

TEST_F(CryptTest, CiphertextLengthsFollowThePaddingRule) {
    EXPECT_EQ(app.AESEncryptStr("", "k")->size(), 32u);
    EXPECT_EQ(app.AESEncryptStr("0123456789abcdef", "k")->size(), 64u);
    EXPECT_EQ(app.AESEncryptStr("0123456789abcde", "k")->size(), 32u);
    EXPECT_EQ(app.passwdDESEncryptStr("12345678", kLoginPasswordKeyText)->size(), 24u);
    EXPECT_EQ(app.DESEncryptStr("1234567", "k")->size(), 16u);
}

TEST_F(CryptTest, HexCaseOfEachCipher) {
    const std::string aes = *app.AESEncryptStr("hello", kIMPasswordKeyText);
    const std::string des = *app.DESEncryptStr("hello", kLoginPasswordKeyText);
    EXPECT_EQ(aes.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(des.find_first_of("ABCDEF"), std::string::npos);
}

TEST_F(CryptTest, KeyTextsAreCutOrZeroFilled) {
    const std::string text = "secret 密码";
    const std::string twenty = "qwo2npem6bvu9txhrgac";
    EXPECT_EQ(app.AESEncryptStr(text, twenty), app.AESEncryptStr(text, twenty.substr(0, 16)));
    EXPECT_EQ(app.AESEncryptStr(text, "abcde"),
              app.AESEncryptStr(text, std::string("abcde") + std::string(11, '\0')));
    EXPECT_EQ(app.DESEncryptStr(text, twenty), app.DESEncryptStr(text, twenty.substr(0, 8)));
    EXPECT_EQ(app.DESEncryptStr(text, "abc"),
              app.DESEncryptStr(text, std::string("abc") + std::string(5, '\0')));
}

TEST_F(CryptTest, AesRoundTripsAgainstTheOpensslCommandLine) {
    for (std::string text : {"", "password123", "0123456789abcdef", "中文密码 with ✓"}) {
        for (std::string key : {std::string(kIMPasswordKeyText), std::string(kLoginPasswordKeyText),
                                std::string("short")}) {
            auto hex = app.AESEncryptStr(text, key);
            ASSERT_TRUE(hex);
            auto cli = opensslEnc(aesArgs(key), text, false);
            ASSERT_TRUE(cli) << "openssl enc failed";
            EXPECT_EQ(*hex, foundation::hexEncode(*cli, foundation::HexCase::Upper));
            EXPECT_EQ(app.AESBase64EncryptStr(text, key), foundation::base64Encode(*cli));
            auto back = opensslEnc(aesArgs(key), *foundation::hexDecode(*hex), true);
            EXPECT_EQ(back, text);
            if (!text.empty()) {
                EXPECT_EQ(app.AESDecryptStr(*hex, key), text);
            }
            EXPECT_EQ(app.AESBase64DecryptStr(foundation::base64Encode(*cli), key), text);
        }
    }
}

TEST_F(CryptTest, DesRoundTripsAgainstTheOpensslCommandLine) {
    for (std::string text : {"", "12345678", "登录密码", "a much longer password text"}) {
        const std::string key(kLoginPasswordKeyText);
        auto cli = opensslEnc(desArgs(key), text, false);
        ASSERT_TRUE(cli) << "openssl enc -des-ecb failed";
        EXPECT_EQ(app.passwdDESEncryptStr(text, key), foundation::base64Encode(*cli));
        EXPECT_EQ(app.DESEncryptStr(text, key), foundation::hexEncode(*cli));
        EXPECT_EQ(app.passwdDecryptUseDES(foundation::base64Encode(*cli), key), text);
        auto mine = app.passwdDESEncryptStr(text, key);
        EXPECT_EQ(opensslEnc(desArgs(key), *foundation::base64Decode(*mine), true), text);
    }
}

TEST_F(CryptTest, DecryptionEdges) {
    const std::string key(kIMPasswordKeyText);
    const std::string hex = *app.AESEncryptStr("hello", key);
    std::string lower = hex;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(app.AESDecryptStr(lower, key), "hello");
    EXPECT_EQ(app.AESDecryptStr(hex + "F", key), "hello");  // an odd last digit is ignored
    EXPECT_EQ(app.AESDecryptStr("zz" + hex.substr(2), key), std::nullopt);
    EXPECT_EQ(app.AESDecryptStr(*app.AESEncryptStr("", key), key), std::nullopt);  // empty is nil

    // Another key: a padding error, or (rarely) some other text.
    auto wrong = app.AESDecryptStr(hex, "another key");
    EXPECT_TRUE(!wrong || *wrong != "hello");

    // Bytes that are not UTF-8 read as nothing.
    auto raw = opensslEnc(aesArgs(key), "\xff\xfe\xfd", false);
    ASSERT_TRUE(raw);
    EXPECT_EQ(app.AESBase64DecryptStr(foundation::base64Encode(*raw), key), std::nullopt);

    // Base64 with line breaks and junk between the digits still decodes.
    std::string b64 = *app.passwdDESEncryptStr("12345678", kLoginPasswordKeyText);
    b64.insert(4, "\r\n");
    EXPECT_EQ(app.passwdDecryptUseDES(b64, kLoginPasswordKeyText), "12345678");
    EXPECT_EQ(app.passwdDecryptUseDES("not base64 at all!", kLoginPasswordKeyText), std::nullopt);
}

// --- Conversion of the contacts database between plain and encrypted form ---

struct Db {
    sqlite3* handle = nullptr;
    explicit Db(const fs::path& file, std::string_view key = {}) {
        sqlite3_open(file.c_str(), &handle);
        if (!key.empty())
            sqlite3_key(handle, key.data(), static_cast<int>(key.size()));
    }
    ~Db() { sqlite3_close(handle); }
    int exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }
    // The rows of "people" as "id:name" lines, or the SQLite error code.
    std::string people() {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(handle, "SELECT id, name FROM people ORDER BY id", -1, &stmt,
                                    nullptr);
        if (rc != SQLITE_OK)
            return "error " + std::to_string(rc);
        std::string out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out += std::to_string(sqlite3_column_int(stmt, 0)) + ":" +
                   reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)) + "\n";
        }
        sqlite3_finalize(stmt);
        return out;
    }
};

constexpr const char* kRows = "1:张三\n2:O'Brien\n";

void makePlainDatabase(const fs::path& file) {
    Db db(file);
    db.exec(
        "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO people VALUES (1, '张三'), (2, 'O''Brien');");
}

const std::string kPhrase(MySingletonCrypt::kContactsDbPassPhrase);

TEST_F(CryptTest, PlainDatabaseEncryptsInPlaceAndDecryptsToACopy) {
    const fs::path docs = env.documents();
    makePlainDatabase(docs / "alice.db");

    ASSERT_EQ(app.dbFileEncrypName("alice.db"), 0);
    EXPECT_FALSE(fs::exists(docs / "new-alice.db"));
    EXPECT_EQ(Db(docs / "alice.db").people(), "error 26");  // SQLITE_NOTADB without the key
    EXPECT_EQ(Db(docs / "alice.db", kPhrase).people(), kRows);

    ASSERT_EQ(app.DecryptDbName("alice.db"), 0);
    EXPECT_EQ(Db(docs / "Decrypt-alice.db").people(), kRows);
    EXPECT_EQ(Db(docs / "alice.db", kPhrase).people(), kRows);  // the source stays encrypted
}

TEST_F(CryptTest, EmptyNameTouchesNothing) {
    EXPECT_EQ(app.dbFileEncrypName(""), 0);
    EXPECT_EQ(app.DecryptDbName(""), 0);
    EXPECT_TRUE(fs::is_empty(env.documents()));
}

TEST_F(CryptTest, ConversionFailuresKeepTheSourceFile) {
    const fs::path docs = env.documents();
    makePlainDatabase(docs / "bob.db");
    ASSERT_EQ(app.dbFileEncrypName("bob.db"), 0);
    const std::string encrypted = readAll(docs / "bob.db");

    // Already encrypted: the export fails, the file stays as it was, no copy is left.
    EXPECT_NE(app.dbFileEncrypName("bob.db"), 0);
    EXPECT_EQ(readAll(docs / "bob.db"), encrypted);
    EXPECT_FALSE(fs::exists(docs / "new-bob.db"));

    // Decrypting a plain file with the pass phrase fails the same way.
    makePlainDatabase(docs / "carol.db");
    const std::string plain = readAll(docs / "carol.db");
    EXPECT_NE(app.DecryptDbName("carol.db"), 0);
    EXPECT_EQ(readAll(docs / "carol.db"), plain);
    EXPECT_FALSE(fs::exists(docs / "Decrypt-carol.db"));

    // The copy cannot be written (a folder stands in its place): the plain file stays.
    fs::create_directories(docs / "new-carol.db" / "blocker");
    EXPECT_NE(app.dbFileEncrypName("carol.db"), 0);
    EXPECT_EQ(readAll(docs / "carol.db"), plain);
    EXPECT_EQ(Db(docs / "carol.db").people(), kRows);
}

TEST_F(CryptTest, LeftOverCopyFromAnEarlierAttemptIsReplaced) {
    const fs::path docs = env.documents();
    makePlainDatabase(docs / "dave.db");
    writeAll(docs / "new-dave.db", "half a file from a crash");
    ASSERT_EQ(app.dbFileEncrypName("dave.db"), 0);
    EXPECT_EQ(Db(docs / "dave.db", kPhrase).people(), kRows);
}

TEST_F(CryptTest, NamesThatLeaveTheFolderAreRefused) {
    const fs::path docs = env.documents();
    for (const std::string& name : {std::string("../outside.db"), std::string("a/b.db"),
                                    std::string(".."), std::string("x\0y.db", 6)}) {
        EXPECT_EQ(app.dbFileEncrypName(name), 1) << name;
        EXPECT_EQ(app.DecryptDbName(name), 1) << name;
    }
    EXPECT_FALSE(fs::exists(docs.parent_path() / "outside.db"));
    EXPECT_FALSE(fs::exists(docs.parent_path() / "new-outside.db"));
}

TEST_F(CryptTest, NameWithQuotesIsBoundNotSpliced) {
    const fs::path docs = env.documents();
    const std::string name = "o'neil'; DROP TABLE people; --.db";
    makePlainDatabase(docs / name);
    ASSERT_EQ(app.dbFileEncrypName(name), 0);
    EXPECT_EQ(Db(docs / name, kPhrase).people(), kRows);
}

}  // namespace
