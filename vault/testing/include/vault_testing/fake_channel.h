// In-process stand-ins for a service channel, its pipe and the caller's progress object, which
// record what the servers did to them (calls, blankets, bytes).
#pragma once

#include "blgate/storage.h"
#include "vault/interfaces.h"

#include "com/ref_counted.h"
#include "com/security.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vault_test {

// A folder of the process's own below the temporary folder, made on first use; empty when it
// cannot be made.
inline const std::string& ScratchFolder() {
    // The static is initialised once even with several threads, so all callers in the process
    // share one folder.
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vault.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern holds the real name when it is
        // returned.
        return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }();
    return folder;
}

// One blanket as a proxy was given it.
struct Blanket {
    // Stored without a reference, so it serves for comparison and does not keep the proxy alive.
    IUnknown* proxy = nullptr;
    DWORD authn = 0;
    DWORD level = 0;
    DWORD impersonation = 0;
    DWORD capabilities = 0;
    // True when authentication information was passed. This tells a call without an identity from
    // one whose user name is empty.
    bool identity = false;
    std::u16string user, domain, password;
};

// Answers the IDispatch methods for the fakes, which then write only their own interface's
// methods. There is no type information and no call by name, so code under test must call through
// the interface itself.
template <class... I>
class Dispatching : public platform::RefCounted<I...> {
public:
    HRESULT GetTypeInfoCount(UINT* count) noexcept override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   UINT*) noexcept override {
        return E_NOTIMPL;
    }
};

// Records the blankets set through it; the answer of SetBlanket can be chosen.
class SecurityLog {
public:
    HRESULT Set(IUnknown* proxy, DWORD authn, DWORD level, DWORD imp, void* info, DWORD caps) {
        // The lock covers this method only. Tests read the vectors directly, so they must do so
        // after the calls have finished.
        std::scoped_lock lock(mutex);
        Blanket blanket{proxy, authn, level, imp, caps, info != nullptr, {}, {}, {}};
        if (info != nullptr) {
            auto* identity = static_cast<COAUTHIDENTITY*>(info);
            auto text = [](USHORT* units, ULONG length) {
                return std::u16string(reinterpret_cast<char16_t*>(units), length);
            };
            // Texts are copied by their length in UTF-16 units during the call, so they survive if
            // the caller wipes its buffers afterwards.
            blanket.user = text(identity->User, identity->UserLength);
            blanket.domain = text(identity->Domain, identity->DomainLength);
            blanket.password = text(identity->Password, identity->PasswordLength);
            // The bare pointer lets a test look at the structure after the call. It is valid only
            // as long as the code under test keeps the identity.
            identities.push_back(identity);
        }
        // Recorded even when blanket_result is a failure, so a refused attempt shows up too.
        blankets.push_back(blanket);
        return blanket_result;
    }
    std::mutex mutex;
    std::vector<Blanket> blankets;
    std::vector<COAUTHIDENTITY*> identities;
    HRESULT blanket_result = S_OK;
};

// Serves reads from input, starting at the position at, and appends writes to output. Failures are
// chosen by call number. The log is borrowed and must outlive the pipe.
class FakePipe final : public platform::RefCounted<BLGate::IPipeData, IClientSecurity> {
public:
    explicit FakePipe(SecurityLog* log) : log_(log) {}
    HRESULT Read(BYTE* buffer, ULONG count, ULONG* read) noexcept override {
        // Counted before the test, so fail_at_read counts from 1 and its default of 0 matches no
        // call. A refused read leaves the position and the caller's count alone.
        ++reads;
        if (reads == fail_at_read) return E_ACCESSDENIED;
        // With 3000 bytes of input and at at 2500, a request for 1000 gives 500. At the end it
        // gives 0 with S_OK. at must not pass the size of input, or the unsigned difference wraps.
        ULONG n = std::min<ULONG>(count, static_cast<ULONG>(input.size() - at));
        if (max_read != 0) n = std::min(n, max_read);
        std::memcpy(buffer, input.data() + at, n);
        // Moves by the bytes delivered; extra_claimed affects only the count told to the caller.
        at += n;
        *read = n + extra_claimed;
        return S_OK;
    }
    HRESULT Write(const BYTE* buffer, ULONG count) noexcept override {
        ++writes;
        // A refused write is counted but adds nothing to output.
        if (writes == fail_at_write) return E_ACCESSDENIED;
        output.append(reinterpret_cast<const char*>(buffer), count);
        return S_OK;
    }
    HRESULT QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                         DWORD*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT SetBlanket(IUnknown* proxy, DWORD authn, DWORD, OLECHAR*, DWORD level, DWORD imp,
                       void* info, DWORD caps) noexcept override {
        // The authorization service and the principal name are not recorded, so tests cannot check
        // them.
        return log_->Set(proxy, authn, level, imp, info, caps);
    }
    HRESULT CopyProxy(IUnknown*, IUnknown**) noexcept override { return E_NOTIMPL; }

    std::string input;
    std::size_t at = 0;
    ULONG max_read = 0;       // 0: as much as asked
    ULONG extra_claimed = 0;  // bytes claimed beyond those delivered
    int reads = 0;
    int fail_at_read = 0;
    std::string output;
    int writes = 0;
    int fail_at_write = 0;

private:
    SecurityLog* log_;
};

// The channel of one stored object, and the read channel of a packed one.
class FakeChannel final
    : public Dispatching<BLGate::IFileTransferChannel, BLGate::IFileReadChannel, IClientSecurity> {
public:
    // The pipe gets the address of this channel's log, so a pipe kept beyond the channel must not
    // have a blanket set on it.
    FakeChannel() : pipe(platform::MakeRefCounted<FakePipe>(&log)) {}
    // The cast names the interface whose IDispatch base is handed out. No reference is added.
    IDispatch* Disp() { return static_cast<BLGate::IFileTransferChannel*>(this); }
    // IFileTransferChannel
    HRESULT Abort() noexcept override {
        // Calls are collected in order in one string, so a test can compare a whole sequence, such
        // as "GetWritePipe;PutSecurityStream;Commit;".
        calls += "Abort;";
        return S_OK;
    }
    HRESULT GetReadPipe(BLGate::IPipeData** out) noexcept override {
        calls += "GetReadPipe;";
        *out = read_pipe ? read_pipe.get() : pipe.get();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT GetWritePipe(BLGate::IPipeData** out) noexcept override {
        calls += "GetWritePipe;";
        *out = pipe.get();
        // This reference is the caller's; without it, the caller's release would use up the one
        // the channel holds.
        pipe->AddRef();
        return S_OK;
    }
    // Makes a new string for the caller to free. Like GetAttributes and GetSize, it leaves no
    // entry in calls.
    HRESULT GetSecurityStream(BSTR* out) noexcept override {
        *out = SysAllocStringByteLen(security.data(), static_cast<UINT>(security.size()));
        return S_OK;
    }
    HRESULT PutSecurityStream(BSTR stream) noexcept override {
        calls += "PutSecurityStream;";
        // Copied by byte length, so zeros inside the record are kept. The bytes are stored even
        // when put_security_result is a failure.
        security.assign(reinterpret_cast<const char*>(stream), SysStringByteLen(stream));
        return put_security_result;
    }
    HRESULT Commit() noexcept override {
        calls += "Commit;";
        return commit_result;
    }
    HRESULT GetAttributes(ULONG* out) noexcept override {
        *out = attributes;
        return S_OK;
    }
    HRESULT PutAttributes(ULONG value) noexcept override {
        calls += "PutAttributes;";
        attributes = value;
        return put_attributes_result;
    }
    // IFileReadChannel
    HRESULT GetPipe(BLGate::IPipeData** out) noexcept override { return GetReadPipe(out); }
    // A plain structure copy: a size that holds a string or another pointer would be shared with
    // the caller, not duplicated.
    HRESULT GetSize(VARIANT* out) noexcept override {
        *out = size;
        return S_OK;
    }
    HRESULT Close() noexcept override {
        calls += "Close;";
        return S_OK;
    }
    // IClientSecurity
    HRESULT QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                         DWORD*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT SetBlanket(IUnknown* proxy, DWORD authn, DWORD, OLECHAR*, DWORD level, DWORD imp,
                       void* info, DWORD caps) noexcept override {
        return log.Set(proxy, authn, level, imp, info, caps);
    }
    HRESULT CopyProxy(IUnknown*, IUnknown**) noexcept override { return E_NOTIMPL; }

    SecurityLog log;
    platform::com_ptr<FakePipe> pipe;
    platform::com_ptr<BLGate::IPipeData> read_pipe;  // handed out for reads instead, when set
    std::string calls;
    std::string security;
    ULONG attributes = 0;
    VARIANT size{};
    HRESULT commit_result = S_OK;
    HRESULT put_security_result = S_OK;
    HRESULT put_attributes_result = S_OK;
};

// Reports every step; answers cancel at the step numbered cancel_at (from 1).
class FakeProgress final : public Dispatching<Vault::IProgress> {
public:
    HRESULT Step(LONG type, LONG done, LONG total, VARIANT_BOOL* cancel) noexcept override {
        steps.push_back({type, done, total});
        // The step is stored first, so a cancel_at of 1 cancels the first step and 0 matches none.
        // Otherwise the flag is left untouched, so the caller must set it beforehand.
        if (static_cast<int>(steps.size()) == cancel_at) *cancel = VARIANT_TRUE;
        return S_OK;
    }
    struct Report {
        LONG type, done, total;
        // Lets a test compare the list of steps with an expected one.
        bool operator==(const Report&) const = default;
    };
    std::vector<Report> steps;
    int cancel_at = 0;
};

}  // namespace vault_test
