#pragma once
// Defaults keys that several screens of this folder write.

namespace account {

// "NO" once the password the user typed was accepted by the server.
inline constexpr const char* kIsServerPasswordKey = "Is_Server_Password";

}  // namespace account
