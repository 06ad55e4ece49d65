// Remotable interfaces for the tests of COM calls between processes, with their proxies and
// table entries: ITestCalls (served by the remote_calls_server program) and ISink (a client's
// callback object).
#pragma once

#include "com/remoting.h"
#include "kernel/types.h"

struct ISink : IUnknown {
    virtual HRESULT Notify(BSTR text) noexcept = 0;
};
PLATFORM_INTERFACE(ISink, IUnknown,
                   {0x71117650, 0xd477, 0x46ad, {0xaa, 0x9f, 0x9b, 0x8a, 0x5d, 0x4b, 0x33, 0x84}});

struct ITestCalls : IUnknown {
    // sum = a + b, upper = text in upper case, next = id with Data1 + 1, echoed = value.
    virtual HRESULT Mix(LONG a, ULONGLONG b, BSTR text, REFGUID id, VARIANT value, LONG* sum,
                        BSTR* upper, GUID* next, VARIANT* echoed) noexcept = 0;
    // Reverses text in place (in-out).
    virtual HRESULT Reverse(BSTR* text) noexcept = 0;
    // Sets *touched to 1 and returns code.
    virtual HRESULT Fail(LONG code, LONG* touched) noexcept = 0;
    // A new object of the server's.
    virtual HRESULT Create(ITestCalls** made) noexcept = 0;
    // The number of the server's objects alive.
    virtual HRESULT Live(LONG* count) noexcept = 0;
    // Calls sink->Notify("advised") before returning, and keeps the sink.
    virtual HRESULT Advise(ISink* sink) noexcept = 0;
    // Calls the kept sink with text; releases it when text is null.
    virtual HRESULT Fire(BSTR text) noexcept = 0;
    // Waits until Unblock, at most ms milliseconds.
    virtual HRESULT Block(LONG ms) noexcept = 0;
    virtual HRESULT Unblock() noexcept = 0;
    // Ends the server process at once.
    virtual HRESULT Quit() noexcept = 0;
    // The server's process id.
    virtual HRESULT Pid(LONG* pid) noexcept = 0;
    // The caller's name from the call context, and GetUserNameW while impersonating it.
    virtual HRESULT Caller(BSTR* context, BSTR* impersonated) noexcept = 0;
};

// The class of the server's ITestCalls objects, when it runs as a local server.
// {5c3f0d4e-2a61-4b8e-9d17-3e8a6f0b9c21}
inline constexpr CLSID CLSID_TestCalls = {
    0x5c3f0d4e, 0x2a61, 0x4b8e, {0x9d, 0x17, 0x3e, 0x8a, 0x6f, 0x0b, 0x9c, 0x21}};
PLATFORM_INTERFACE(ITestCalls, IUnknown,
                   {0xbf34f167, 0x11a3, 0x4924, {0x91, 0x55, 0x11, 0x55, 0xdf, 0x42, 0x6f, 0x44}});

namespace test {

class SinkProxy final : public platform::remoting::Proxy<ISink> {
public:
    using Proxy::Proxy;
    HRESULT Notify(BSTR text) noexcept override { return Forward(0, text); }
};

class TestCallsProxy final : public platform::remoting::Proxy<ITestCalls> {
public:
    using Proxy::Proxy;
    HRESULT Mix(LONG a, ULONGLONG b, BSTR text, REFGUID id, VARIANT value, LONG* sum, BSTR* upper,
                GUID* next, VARIANT* echoed) noexcept override {
        return Forward<LONG, ULONGLONG, BSTR, const GUID&, VARIANT, LONG*, BSTR*, GUID*, VARIANT*>(
            0, a, b, text, id, value, sum, upper, next, echoed);
    }
    HRESULT Reverse(BSTR* text) noexcept override { return Forward(1, text); }
    HRESULT Fail(LONG code, LONG* touched) noexcept override { return Forward(2, code, touched); }
    HRESULT Create(ITestCalls** made) noexcept override { return Forward(3, made); }
    HRESULT Live(LONG* count) noexcept override { return Forward(4, count); }
    HRESULT Advise(ISink* sink) noexcept override { return Forward(5, sink); }
    HRESULT Fire(BSTR text) noexcept override { return Forward(6, text); }
    HRESULT Block(LONG ms) noexcept override { return Forward(7, ms); }
    HRESULT Unblock() noexcept override { return Forward(8); }
    HRESULT Quit() noexcept override { return Forward(9); }
    HRESULT Pid(LONG* pid) noexcept override { return Forward(10, pid); }
    HRESULT Caller(BSTR* context, BSTR* impersonated) noexcept override {
        return Forward(11, context, impersonated);
    }
};

}  // namespace test

PLATFORM_REMOTE_INTERFACE(ISink, test::SinkProxy, platform::remoting::Method<&ISink::Notify>());
PLATFORM_REMOTE_INTERFACE(
    ITestCalls, test::TestCallsProxy, platform::remoting::Method<&ITestCalls::Mix>(),
    platform::remoting::Method<&ITestCalls::Reverse>({platform::remoting::Direction::kInOut}),
    platform::remoting::Method<&ITestCalls::Fail>(),
    platform::remoting::Method<&ITestCalls::Create>(),
    platform::remoting::Method<&ITestCalls::Live>(),
    platform::remoting::Method<&ITestCalls::Advise>(),
    platform::remoting::Method<&ITestCalls::Fire>(),
    platform::remoting::Method<&ITestCalls::Block>(),
    platform::remoting::Method<&ITestCalls::Unblock>(),
    platform::remoting::Method<&ITestCalls::Quit>(), platform::remoting::Method<&ITestCalls::Pid>(),
    platform::remoting::Method<&ITestCalls::Caller>());
