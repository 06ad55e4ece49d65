// linkhost: the local server of RemoteConnector. "/RegServer" and "/UnregServer" write and
// remove its registration; COM starts it with "-Embedding" and it ends itself when idle.
#include "module.h"
#include "remote_connector_object.h"

#include "connector/remote_connector.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/security.h"
#include "kernel/debug.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/thread.h"
#include "user/message.h"

#include <string>

namespace {

std::wstring CommandLine(int argc, char** argv) {
    std::wstring line;
    for (int i = 0; i < argc; ++i) {
        if (i != 0) line += L' ';
        const std::string argument = argv[i];
        line.append(argument.begin(), argument.end());
    }
    return line;
}

HRESULT Register(linkhost::CExeModule& module) {
    HRESULT hr = module.UpdateRegistryFromResource(100, TRUE);
    if (SUCCEEDED(hr)) hr = module.UpdateRegistryFromResource(101, TRUE);
    if (SUCCEEDED(hr)) hr = module.RegisterTypeLib();
    return hr;
}

HRESULT Unregister(linkhost::CExeModule& module) {
    HRESULT hr = module.UpdateRegistryFromResource(100, FALSE);
    if (SUCCEEDED(hr)) hr = module.UpdateRegistryFromResource(101, FALSE);
    if (SUCCEEDED(hr)) hr = module.UnRegisterTypeLib();
    return hr;
}

int Serve(linkhost::CExeModule& module) {
    // The thread's queue exists before the monitor may post to it.
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    module.StartMonitor(linkhost::IdleMillisecondsFromEnvironment());
    // Activation requests of other users never reach this process: the local server's socket
    // and the peer check of every connection admit this user alone.
    OutputDebugStringW(L"linkhost: serving the calls of its own user only\n");

    const auto factory = platform::MakeRefCounted<linkhost::CRemoteConnectorFactory>();
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(Orvex::CLSID_RemoteConnector, factory.get(),
                                       CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie);
    if (SUCCEEDED(hr)) hr = CoResumeClassObjects();
    if (FAILED(hr)) return static_cast<int>(hr);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    CoRevokeClassObject(cookie);
    // Calls still running may finish.
    Sleep(1000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_DYNAMIC_CLOAKING, nullptr);
    int code = 0;
    {
        linkhost::CExeModule module;
        module.m_libid = Orvex::LIBID_RemoteConnectorLib;
        module.SetMainThread(GetCurrentThreadId());
        switch (linkhost::ScanCommandLine(CommandLine(argc, argv))) {
            case linkhost::Mode::kRegister:
                code = static_cast<int>(Register(module));
                break;
            case linkhost::Mode::kUnregister:
                code = static_cast<int>(Unregister(module));
                break;
            case linkhost::Mode::kServer:
                code = Serve(module);
                break;
        }
    }
    CoUninitialize();
    return code;
}
