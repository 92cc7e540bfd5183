#pragma once
// Certificates for tests of what the app trusts: a CA of the test's own,
// server certificates it signs for the names a case gives, and ones it did
// not sign. Made with the openssl command in a folder the caller owns.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace foundation::testing {

struct TestCertificate {
    std::string cert;  // PEM files
    std::string key;
};

class TestCertificates {
  public:
    // What a test says when ok() is false: it fails, never skips, for want of
    // its tool.
    static constexpr const char* kMissingTool =
        "the openssl command could not make the test's certificates (scripts/bootstrap "
        "installs it)";

    // Makes the CA in `folder`; ok() says whether the openssl command could.
    explicit TestCertificates(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        ok_ =
            run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                "-days 2 -subj '/CN=Test CA' -keyout '" +
                path("ca.key") + "' -out '" + path("ca.pem") + "'");
    }

    bool ok() const { return ok_; }
    std::string caFile() const { return path("ca.pem"); }

    // A server certificate the CA signs, for `altNames` ("DNS:kovara.test",
    // "IP:127.0.0.1", comma-separated).
    std::optional<TestCertificate> issue(const std::string& file, const std::string& commonName,
                                         const std::string& altNames) const {
        const std::string ext = path(file + ".ext"), csr = path(file + ".csr");
        std::ofstream(ext) << "basicConstraints=CA:FALSE\nsubjectAltName=" << altNames << "\n";
        TestCertificate made{path(file + ".pem"), path(file + ".key")};
        if (!run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                 "-subj '/CN=" +
                 commonName + "' -keyout '" + made.key + "' -out '" + csr + "'") ||
            !run("openssl x509 -req -days 1 -in '" + csr + "' -CA '" + caFile() + "' -CAkey '" +
                 path("ca.key") + "' -CAcreateserial -extfile '" + ext + "' -out '" + made.cert +
                 "'"))
            return std::nullopt;
        return made;
    }

    // A certificate for the same names that no CA of the test signed.
    std::optional<TestCertificate> selfSigned(const std::string& file,
                                              const std::string& commonName,
                                              const std::string& altNames) const {
        TestCertificate made{path(file + ".pem"), path(file + ".key")};
        if (!run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                 "-days 1 -subj '/CN=" +
                 commonName + "' -addext 'subjectAltName=" + altNames + "' -keyout '" + made.key +
                 "' -out '" + made.cert + "'"))
            return std::nullopt;
        return made;
    }

  private:
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::filesystem::path folder_;
    bool ok_ = false;
};

}  // namespace foundation::testing
