// linkhost: the local server of RemoteConnector. "/RegServer" and "/UnregServer" write and
// remove its registration; COM starts it with "-Embedding" and it ends itself when idle.
#include "module.h"
#include "remote_connector_object.h"

#include "connector/remote_connector.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/security.h"
#include "com/type_library.h"
#include "kernel/debug.h"
#include "kernel/module_resources.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/thread.h"
#include "user/message.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The program's own path.
std::wstring ProgramPath() {
    std::wstring path(4096, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// The type library of TYPELIB resource 1. A program cannot be loaded as a module by its path,
// so the library is read from a private copy of the resource's bytes.
HRESULT LoadOwnTypeLib(linkhost::CExeModule& module, ITypeLib** library) {
    const HMODULE self = module.GetModuleInstance();
    const HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), L"TYPELIB");
    if (found == nullptr) return TYPE_E_CANTLOADLIBRARY;
    const auto* data = static_cast<const char*>(LockResource(LoadResource(self, found)));
    const DWORD size = SizeofResource(self, found);
    if (data == nullptr) return TYPE_E_CANTLOADLIBRARY;
    std::string pattern = (std::filesystem::temp_directory_path() / "linkhost.tlb.XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    HRESULT hr = TYPE_E_CANTLOADLIBRARY;
    if (written) {
        const std::wstring path(pattern.begin(), pattern.end());
        hr = LoadTypeLib(path.c_str(), library);
    }
    unlink(pattern.c_str());
    return hr;
}

HRESULT RegisterOwnTypeLib(linkhost::CExeModule& module, bool add) {
    platform::com_ptr<ITypeLib> library;
    HRESULT hr = LoadOwnTypeLib(module, library.put());
    if (FAILED(hr)) return hr;
    if (add) return RegisterTypeLib(library.get(), ProgramPath().c_str(), nullptr);
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) return hr;
    hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                           attributes->lcid, attributes->syskind);
    library->ReleaseTLibAttr(attributes);
    // Nothing registered is nothing to remove.
    return hr == TYPE_E_LIBNOTREGISTERED ? S_OK : hr;
}

HRESULT Register(linkhost::CExeModule& module) {
    HRESULT hr = module.UpdateRegistryFromResource(100, TRUE);
    if (SUCCEEDED(hr)) hr = module.UpdateRegistryFromResource(101, TRUE);
    if (SUCCEEDED(hr)) hr = RegisterOwnTypeLib(module, true);
    return hr;
}

HRESULT Unregister(linkhost::CExeModule& module) {
    HRESULT hr = module.UpdateRegistryFromResource(100, FALSE);
    if (SUCCEEDED(hr)) hr = module.UpdateRegistryFromResource(101, FALSE);
    if (SUCCEEDED(hr)) hr = RegisterOwnTypeLib(module, false);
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
    HRESULT hr =
        CoRegisterClassObject(Orvex::CLSID_RemoteConnector, factory.get(), CLSCTX_LOCAL_SERVER,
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
        const linkhost::Mode mode = linkhost::ScanCommandLine(CommandLine(argc, argv));
        switch (mode) {
            case linkhost::Mode::kRegister:
            case linkhost::Mode::kUnregister: {
                const bool add = mode == linkhost::Mode::kRegister;
                const HRESULT hr = add ? Register(module) : Unregister(module);
                if (FAILED(hr)) {
                    std::fprintf(stderr, "linkhost: %s failed (0x%08X)\n",
                                 add ? "registration" : "removal of the registration",
                                 static_cast<unsigned>(hr));
                }
                code = static_cast<int>(hr);
                break;
            }
            case linkhost::Mode::kServer:
                code = Serve(module);
                break;
        }
    }
    CoUninitialize();
    return code;
}
