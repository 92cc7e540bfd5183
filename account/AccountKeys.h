#pragma once
// Defaults keys that several screens of this folder write.

namespace account {

// "NO" once the password the user typed was accepted by the server.
inline constexpr const char* kIsServerPasswordKey = "Is_Server_Password";

// Registration that binds an account of another platform to the number:
// the process type and the keys of its binding dictionary.
inline constexpr const char* kBindingSignInProcess = "Binding_SignIn";
inline constexpr const char* kBindingAccountKey = "Binding_account";
inline constexpr const char* kBindingOptKey = "Binding_opt";

}  // namespace account
