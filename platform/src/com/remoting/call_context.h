// The incoming call a pool thread serves, for CoGetCallContext and CoImpersonateClient.
#pragma once

#include <string>

namespace platform::remoting::detail {

// Marks the calling thread as serving a call from caller until the scope ends; an
// impersonation begun inside ends with it.
class CallScope {
public:
    explicit CallScope(const std::wstring& caller) noexcept;
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    const std::wstring* previous_;
};

}  // namespace platform::remoting::detail
