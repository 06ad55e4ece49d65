// The object file commands: a local file sent into the quarantine (32), a stored object
// restored into a local file (33) and a packed object saved (45), each copied by an object
// server that the worker creates and drives with the connection's credentials.
#include "basalt/opl/qb_objects.h"
#include "blgate/object_servers.h"
#include "blgate/storage.h"
#include "connector/connector.h"
#include "connector/messages.h"
#include "datastruct/variant_helpers.h"
#include "logging/log_manager.h"
#include "logging/logger.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/owners.h"
#include "com/security.h"
#include "kernel/file.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <string>
#include <vector>

namespace Orvex {

namespace {

// Storage slot operations.
constexpr int kOperationObtainFailed = 1;
constexpr int kOperationRestored = 5;
constexpr int kOperationUploaded = 6;
constexpr int kOperationPackedFailed = 7;
constexpr int kQuarantine = 1;
// Equals 0x80070002, and is stored when a restore or a packed save is asked for without a target
// path.
constexpr HRESULT kEmptyPath = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

void LogToGui(const char* text) {
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
    if (gui.enabled(300)) gui.stream(300) << text;
}

platform::unique_bstr Bstr(const std::wstring& text) {
    platform::unique_bstr bstr(SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())));
    // SysAllocStringLen reports lack of memory with null; throwing here means that callers never
    // pass on a null string by mistake.
    if (!bstr) throw std::bad_alloc();
    return bstr;
}

platform::unique_variant TextValue(const std::wstring& text) {
    platform::unique_variant value;
    // The type is set only after the string exists. If Bstr throws, the variant is still empty and
    // its destructor has nothing to free.
    value->bstrVal = Bstr(text).release();
    value->vt = VT_BSTR;
    return value;
}

// The blanket every channel (and the storage object of a restore) gets; its result is not
// looked at.
void ChannelBlanket(IUnknown* proxy) noexcept {
    if (proxy == nullptr) return;
    // With no identity given and dynamic cloaking on, calls go out under the calling thread's
    // current token, not under the connection's stored user.
    static_cast<void>(CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                        RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                                        nullptr, EOAC_DYNAMIC_CLOAKING));
}

// What the servers are passed of the connection: the user name (null when empty) and the
// protected password as a byte array.
struct ServerCredentials {
    platform::unique_bstr user;
    platform::unique_variant password;

    explicit ServerCredentials(const CConnectionCredentials& credentials) {
        if (!credentials.UserName().empty()) user.reset(credentials.GetUserName());
        if (!BinaryToVariant(credentials.GetPassword().Bytes(), password.put())) {
            throw std::bad_alloc();
        }
    }
};

// The file server by its ProgID.
HRESULT CreateVaultFile(platform::com_ptr<Vault::IVaultFile2>& server) {
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(Vault::kVaultFileProgId, &clsid);
    // An unregistered ProgID ends here, and its error reaches the storage slot through the caller.
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, platform::uuid_of<Vault::IVaultFile2>(),
                            server.put_void());
}

bool EndsWithSeparator(const std::wstring& path) {
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

}  // namespace

// Obtains the quarantine storage, opens an upload channel on it and lets the file server copy the
// local file into that channel. A failure to obtain the storage is stored as operation 1; after
// that, the result is stored as operation 6, success or not.
void CBLConnectorImpl::UploadFileCommand(const BLCommand& command) {
    // One copy serves the whole command, so the blankets and the file server get the same user and
    // password even if the connection's credentials change meanwhile.
    const CConnectionCredentials credentials = GetCredentials();
    platform::unique_variant empty;
    // The quarantine storage, asked for with an empty text.
    enhanced_com_ptr_t<BLGate::IQBStorage> storage;
    {
        platform::com_ptr<IUnknown> object;
        // Stays E_FAIL when there is no controller, so a missing connection is stored as a
        // failure.
        HRESULT hr = E_FAIL;
        {
            // Held only while the storage is requested; the long copy below runs without it.
            ScopedLock lock(serviceLock_);
            if (controller_) {
                const platform::unique_bstr text = Bstr(L"");
                hr = controller_->GetStorage(kQuarantine, text.get(), object.put());
            }
        }
        enhanced_com_ptr_t<IUnknown> unknown(std::move(object));
        if (SUCCEEDED(hr) && !unknown) hr = E_FAIL;
        // Set before QueryInterface, which may itself be a remote call and needs the credentials.
        if (SUCCEEDED(hr)) hr = credentials.SetBlanket(unknown);
        if (SUCCEEDED(hr)) {
            platform::com_ptr<BLGate::IQBStorage> queried;
            hr = unknown->QueryInterface(BLGate::IID_IQBStorage, queried.put_void());
            if (hr == E_NOINTERFACE) hr = E_FAIL;
            storage = enhanced_com_ptr_t<BLGate::IQBStorage>(std::move(queried));
        }
        // A blanket belongs to one interface proxy, so the one set on the IUnknown does not carry
        // over to the storage interface.
        if (SUCCEEDED(hr)) hr = credentials.SetBlanket(storage);
        if (FAILED(hr)) {
            serviceStateCache_.SetStorageSlot(kQuarantine, kOperationObtainFailed, hr,
                                              *empty.get());
            return;
        }
    }
    const platform::unique_bstr path = Bstr(command.s1);
    platform::com_ptr<IDispatch> channel;
    HRESULT hr = storage->CreateUploadChannel(path.get(), channel.put());
    // Success without an object becomes an error, so the code below can rely on having a channel.
    if (SUCCEEDED(hr) && !channel) hr = E_POINTER;
    if (FAILED(hr)) {
        serviceStateCache_.SetStorageSlot(kQuarantine, kOperationUploaded, hr, *empty.get());
        return;
    }
    ChannelBlanket(channel.get());
    platform::com_ptr<Vault::IVaultFile2> server;
    hr = CreateVaultFile(server);
    if (SUCCEEDED(hr)) {
        ServerCredentials passed(credentials);
        platform::com_ptr<IDispatch> progress;
        if (command.object) {
            // Progress is optional: if the object has no IDispatch, the server is passed null.
            static_cast<void>(command.object->QueryInterface(IID_IDispatch, progress.put_void()));
        }
        hr = server->Write(path.get(), channel.get(), progress.get(), passed.user.get(),
                           *passed.password.get());
    }
    // Holds the error of creating the server if that failed, otherwise the result of the copy.
    serviceStateCache_.SetStorageSlot(kQuarantine, kOperationUploaded, hr, *empty.get());
}

// Works on what the slot of this kind already holds: a storage object, the request that selects
// the stored object, and a mode. In mode 2, s1 is the complete file path; otherwise it is a folder
// to which the object's own name is added. Modes 1 and 2 delete an existing target first, and mode
// 3 adds s2 to the name. The final result is stored together with the path used.
void CBLConnectorImpl::RestoreToFileCommand(const BLCommand& command) {
    const int kind = command.p1;
    platform::unique_variant empty;
    if (command.s1.empty()) {
        LogToGui("An attempt to restore QB object to an empty path");
        serviceStateCache_.SetStorageSlot(kind, kOperationRestored, kEmptyPath, *empty.get());
        return;
    }
    int operation = 0;
    int mode = 0;
    platform::unique_variant request;
    platform::com_ptr<IUnknown> object;
    serviceStateCache_.GetStorageSlot(kind, &operation, &mode, request.put(), object.put());
    platform::com_ptr<BLGate::IQBStorage> storage;
    if (object) {
        static_cast<void>(object->QueryInterface(BLGate::IID_IQBStorage, storage.put_void()));
    }
    if (!storage) {
        // The value read as the mode goes back in together with the request, whereas
        // SavePackedCommand stores E_FAIL at this point.
        serviceStateCache_.SetStorageSlot(kind, kOperationObtainFailed, mode, *request.get());
        return;
    }
    ChannelBlanket(storage.get());

    std::wstring target = command.s1;
    // Captures target by reference, so each call stores the path as it stands then, including a
    // name or suffix added later.
    auto store = [&](HRESULT hr) {
        serviceStateCache_.SetStorageSlot(kind, kOperationRestored, hr, *TextValue(target).get());
    };
    if (mode != 2) {
        // The object's own name under the target folder.
        platform::unique_variant records;
        HRESULT hr = storage->GetData(*request.get(), records.put());
        std::vector<qb::object> objects;
        // An empty list counts as a failure, which keeps objects.front() below valid.
        if (SUCCEEDED(hr) && (!qb::ExtractObjects(*records.get(), objects) || objects.empty())) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) {
            // The final path is not known yet, so an empty value is stored instead of the target.
            serviceStateCache_.SetStorageSlot(kind, kOperationRestored, hr, *empty.get());
            return;
        }
        // A name from the service is one file name: no folder of its own, no way up.
        const std::wstring& name = objects.front().name;
        if (name.empty() || name == L"." || name == L".." ||
            name.find_first_of(L"\\/") != std::wstring::npos) {
            serviceStateCache_.SetStorageSlot(kind, kOperationRestored, E_INVALIDARG, *empty.get());
            return;
        }
        // With s1 D:\out and the name a.txt the target becomes D:\out\a.txt; in mode 3 with s2
        // .bak it ends as D:\out\a.txt.bak.
        if (!EndsWithSeparator(target)) target += L'\\';
        target += name;
    }
    if (mode == 1 || mode == 2) {
        // Clears a read-only attribute, which would make DeleteFileW fail. The result is ignored
        // because the file may not exist.
        static_cast<void>(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE));
        if (!DeleteFileW(target.c_str())) {
            const DWORD error = GetLastError();
            // Having no file to delete is fine. Anything else ends the restore before a channel is
            // opened: a missing folder, error 3, is stored as 0x80070003.
            if (error != ERROR_FILE_NOT_FOUND) {
                store(HRESULT_FROM_WIN32(error));
                return;
            }
        }
    } else if (mode == 3) {
        target += command.s2;
    }

    platform::com_ptr<IDispatch> channel;
    HRESULT hr = storage->OpenObjectChannel(*request.get(), channel.put());
    if (SUCCEEDED(hr) && !channel) hr = E_POINTER;
    if (FAILED(hr)) {
        store(hr);
        return;
    }
    ChannelBlanket(channel.get());
    platform::com_ptr<Vault::IVaultFile2> server;
    hr = CreateVaultFile(server);
    if (SUCCEEDED(hr)) {
        // The protected password is passed on as it is stored; this code does not decrypt it.
        ServerCredentials passed(GetCredentials());
        platform::com_ptr<IDispatch> progress;
        if (command.object) {
            static_cast<void>(command.object->QueryInterface(IID_IDispatch, progress.put_void()));
        }
        const platform::unique_bstr local = Bstr(target);
        hr = server->Read(local.get(), channel.get(), progress.get(), passed.user.get(),
                          *passed.password.get());
    }
    store(hr);
}

// Uses the storage and request held in the quarantine slot, so that slot must have been filled
// before. Here s1 is the complete file path in every case: no object name is added, and this code
// does not delete an existing file.
void CBLConnectorImpl::SavePackedCommand(const BLCommand& command) {
    platform::unique_variant empty;
    if (command.s1.empty()) {
        LogToGui("An attempt to get the packed QB object to an empty path");
        serviceStateCache_.SetStorageSlot(kQuarantine, kOperationPackedFailed, kEmptyPath,
                                          *empty.get());
        return;
    }
    int operation = 0;
    int mode = 0;
    platform::unique_variant request;
    platform::com_ptr<IUnknown> object;
    serviceStateCache_.GetStorageSlot(kQuarantine, &operation, &mode, request.put(), object.put());
    platform::com_ptr<BLGate::IQBStorage> storage;
    if (object) {
        static_cast<void>(object->QueryInterface(BLGate::IID_IQBStorage, storage.put_void()));
    }
    if (!storage) {
        serviceStateCache_.SetStorageSlot(kQuarantine, kOperationObtainFailed, E_FAIL,
                                          *request.get());
        return;
    }
    platform::com_ptr<IDispatch> channel;
    HRESULT hr = storage->OpenPackedChannel(*request.get(), channel.put());
    if (SUCCEEDED(hr) && !channel) hr = E_POINTER;
    if (FAILED(hr)) {
        serviceStateCache_.SetStorageSlot(kQuarantine, kOperationPackedFailed, hr, *empty.get());
        return;
    }
    ChannelBlanket(channel.get());
    platform::com_ptr<Vault::IVaultPack2> server;
    // Created directly by its class id, with no ProgID lookup as in CreateVaultFile.
    hr = CoCreateInstance(Vault::CLSID_VaultPack, nullptr, CLSCTX_ALL,
                          platform::uuid_of<Vault::IVaultPack2>(), server.put_void());
    if (FAILED(hr)) {
        serviceStateCache_.SetStorageSlot(kQuarantine, kOperationPackedFailed, hr, *empty.get());
        return;
    }
    ServerCredentials passed(GetCredentials());
    platform::com_ptr<IDispatch> progress;
    if (command.object) {
        static_cast<void>(command.object->QueryInterface(IID_IDispatch, progress.put_void()));
    }
    const platform::unique_bstr local = Bstr(command.s1);
    hr = server->Read(local.get(), channel.get(), progress.get(), passed.user.get(),
                      *passed.password.get());
    serviceStateCache_.SetStorageSlot(kQuarantine, kOperationUploaded, hr, *empty.get());
}

namespace {

// Fills in what the three requests share. A null path becomes an empty one, which the restore and
// save commands later store as a file-not-found error.
BLCommand TransferRequest(int code, HWND window, const wchar_t* s1, IDispatch* progress) {
    BLCommand command;
    command.code = code;
    command.replyWindow = window;
    command.replyMessage = WM_BL_OBJECTS_RESTORED;
    command.s1 = s1 != nullptr ? s1 : L"";
    if (progress != nullptr) {
        // The command keeps its own reference, so the progress object lives until the command has
        // been handled, when IDispatch is queried from it again.
        static_cast<void>(progress->QueryInterface(IID_IUnknown, command.object.put_void()));
    }
    return command;
}

}  // namespace

// Only queues the request; the copying is done later by UploadFileCommand.
void CBLConnector::UploadFileToQuarantine(HWND window, const wchar_t* localPath, const wchar_t* s2,
                                          IDispatch* progress) {
    BLCommand command = TransferRequest(32, window, localPath, progress);
    command.s2 = s2 != nullptr ? s2 : L"";
    Push(command, false);
}

// Whether target is a folder or a complete file path depends on the mode in the slot of this kind
// when the command runs; suffix matters only in mode 3.
void CBLConnector::RestoreStorageObjectToFile(HWND window, int kind, const wchar_t* target,
                                              const wchar_t* suffix, IDispatch* progress) {
    BLCommand command = TransferRequest(33, window, target, progress);
    command.p1 = kind;
    command.s2 = suffix != nullptr ? suffix : L"";
    Push(command, false);
}

// Takes no kind, because SavePackedCommand works on the quarantine slot only.
void CBLConnector::SavePackedStorageObject(HWND window, const wchar_t* target,
                                           IDispatch* progress) {
    Push(TransferRequest(45, window, target, progress), false);
}

}  // namespace Orvex
