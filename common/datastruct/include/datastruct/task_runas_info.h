// The account a task of the service runs under.
#pragma once

#include <string>
#include <vector>

namespace Orvex::Settings {

struct TaskRunAsInfo {
    // The flag, the login, and the password bytes by length and then byte by byte.
    bool operator==(const TaskRunAsInfo&) const = default;

    bool Enable = false;
    std::wstring ImpersonationLogin;
    // Already encrypted with the service's public key; opaque, never the password in the clear.
    std::vector<unsigned char> ImpersonationPassword;
};

}  // namespace Orvex::Settings
