// What switches the snap-in to another computer: the choice of a computer, an account and the
// account's password in protected form.
#pragma once

#include "connector/credentials.h"

#include <string>

namespace Util {

class ISetConnection {
public:
    // Switches to the computer (ignored when local) under the account when useCredentials is
    // set; password holds only protected bytes, empty for none.
    virtual void SetConnection(bool local, const std::wstring& computer, bool useCredentials,
                               const std::wstring& user,
                               const Orvex::ProtectedPassword& password) = 0;

protected:
    ~ISetConnection() = default;
};

}  // namespace Util
