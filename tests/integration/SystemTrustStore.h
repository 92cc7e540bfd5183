#pragma once
// The machine's trust store as a phone has it, for a test of what the app
// trusts by itself.

#include <cstdlib>
#include <string>

namespace integration {

// While alive, the machine's trust store is the system's own again: the
// program's own https clients trust the stack's CA through SSL_CERT_FILE,
// which no phone's store has, so a test of what the app trusts by itself
// puts that aside.
class SystemTrustStoreOnly {
  public:
    SystemTrustStoreOnly() {
        if (const char* file = std::getenv("SSL_CERT_FILE"))
            saved_ = file;
        ::unsetenv("SSL_CERT_FILE");
    }
    ~SystemTrustStoreOnly() {
        if (!saved_.empty())
            ::setenv("SSL_CERT_FILE", saved_.c_str(), 1);
    }
    SystemTrustStoreOnly(const SystemTrustStoreOnly&) = delete;
    SystemTrustStoreOnly& operator=(const SystemTrustStoreOnly&) = delete;

  private:
    std::string saved_;
};

}  // namespace integration
