// What switches the whole snap-in to another computer: the choice of a computer, an account and
// the account's password in protected form (the snap-in object implements it).
#pragma once

#include "connector/credentials.h"

#include "kernel/winerror.h"

#include <string>

namespace Orvex::Util {

class ISetConnection {
public:
    // Switches to the computer (ignored when local) under the account when useCredentials is
    // set; password holds only protected bytes, empty for none.
    virtual HRESULT SetConnection(bool local, const std::wstring& computer, bool useCredentials,
                                  const std::wstring& user, const ProtectedPassword& password) = 0;

protected:
    ~ISetConnection() = default;
};

}  // namespace Orvex::Util
