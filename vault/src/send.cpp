// Send: a local file's backup records, security and attributes into a new stored object.
#include "copy_support.h"

#include "vault/object_copy.h"
#include "vault/privileges.h"
#include "vault/scramble.h"

#include "kernel/last_error.h"

#include <vector>

namespace Vault {

namespace {

using basalt::com::enhanced_com_ptr_t;
using BLGate::IFileTransferChannel;
using BLGate::IPipeData;

// Drives one BackupRead session over the file and copies what it yields to the pipe. The order is
// Records, Finish, then ClearContents if it is wanted. The file, pipe and progress are borrowed
// and must outlive their use here; only the backup context belongs to the object.
class Send {
public:
    Send(HANDLE file, IPipeData* pipe, IProgress* progress)
        : file_(file), pipe_(pipe), progress_(progress) {}
    ~Send() {
        // Frees the context BackupRead allocated when Records was left early. After Finish the
        // context is null, so this touches nothing even if the file handle has been closed by
        // then.
        if (context_ != nullptr) {
            DWORD read = 0;
            BackupRead(file_, nullptr, 0, &read, TRUE, TRUE, &context_);
        }
    }
    // A copy would hold the same backup context and end it a second time.
    Send(const Send&) = delete;
    Send& operator=(const Send&) = delete;

    // Every record but the security record through the pipe; the security record kept.
    HRESULT Records() {
        for (;;) {
            DWORD got = 0;
            // Cleared first, so that a code left by an earlier call is not reported as the cause
            // of this one.
            SetLastError(ERROR_SUCCESS);
            const BOOL ok = BackupRead(file_, record_, kHeaderSize, &got, FALSE, TRUE, &context_);
            // A failed read is a failure even when it delivered nothing, and a header cut short
            // is no record.
            if (!ok) return LastErrorResult();
            if (got == 0) return S_OK;
            if (got < kHeaderSize) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
            const detail::StreamHeader header = detail::ParseHeader(record_);
            // Body lengths are carried in 32 bits from here on, so a size of 4 GiB or more is
            // refused. The name limit keeps the read below inside record_, which has room for a
            // header and kMaxStreamNameSize bytes.
            if (header.size >> 32 != 0 || header.name_size > kMaxStreamNameSize) {
                return kFileTooLarge;
            }
            if (header.id == BACKUP_SECURITY_DATA) {
                HRESULT hr = ReadSecurity(header);
                if (FAILED(hr)) return hr;
                // Nothing of this record reaches the pipe; SendFile passes it to PutSecurityStream
                // once the other records are through.
                continue;
            }
            if (header.name_size != 0) {
                HRESULT hr = ReadExactly(record_ + kHeaderSize, header.name_size);
                if (FAILED(hr)) return hr;
            }
            // Header and name go out together and unscrambled; only bodies are scrambled.
            HRESULT hr = pipe_->Write(record_, kHeaderSize + header.name_size);
            if (FAILED(hr)) return hr;
            hr = Body(header.id, static_cast<std::uint32_t>(header.size),
                      [this](DWORD count) { return ReadExactly(data_, count); });
            // Tested against S_OK because a cancel comes back as S_FALSE, which FAILED would let
            // pass.
            if (hr != S_OK) return hr;
        }
    }

    HRESULT Finish() {
        DWORD read = 0;
        const BOOL ok = BackupRead(file_, nullptr, 0, &read, TRUE, TRUE, &context_);
        // Cleared whatever the result, so that the destructor does not end the same session again.
        context_ = nullptr;
        return ok ? S_OK : LastErrorResult();
    }

    // The clear contents of an encrypted file as one more data record.
    HRESULT ClearContents(HANDLE plain, std::uint64_t size) {
        if (size >> 32 != 0) return kFileTooLarge;
        detail::StreamHeader header;
        header.id = BACKUP_DATA;
        header.size = size;
        detail::PutHeader(header, record_);
        const HRESULT hr = pipe_->Write(record_, kHeaderSize);
        if (FAILED(hr)) return hr;
        return Body(BACKUP_DATA, static_cast<std::uint32_t>(size), [this, plain](DWORD count) {
            DWORD got = 0;
            SetLastError(ERROR_SUCCESS);
            if (!ReadFile(plain, data_, count, &got, nullptr) || got < count) {
                return LastErrorResult();
            }
            return S_OK;
        });
    }

    const std::vector<BYTE>& SecurityRecord() const { return security_; }

private:
    HRESULT ReadExactly(BYTE* buffer, DWORD count) {
        DWORD got = 0;
        SetLastError(ERROR_SUCCESS);
        if (!BackupRead(file_, buffer, count, &got, FALSE, TRUE, &context_) || got < count) {
            return LastErrorResult();
        }
        return S_OK;
    }

    HRESULT ReadSecurity(const detail::StreamHeader& header) {
        const auto size = static_cast<std::uint32_t>(header.size);
        // Header and body are kept as one complete record, so record_ must still hold this
        // record's header. A further security record would replace the one before it.
        security_.assign(record_, record_ + kHeaderSize);
        security_.resize(kHeaderSize + static_cast<std::size_t>(size));
        return size == 0 ? S_OK : ReadExactly(security_.data() + kHeaderSize, size);
    }

    // Sends size bytes in chunks of at most kChunkSize. For each chunk, fill must put exactly the
    // asked number of bytes at the start of data_ or return a failure. The result is S_OK when all
    // is sent, S_FALSE on cancel, or the first failure. A size of 0 writes and reports nothing.
    template <class Fill>
    HRESULT Body(DWORD id, std::uint32_t size, Fill fill) {
        std::uint32_t remaining = size;
        while (remaining != 0) {
            const DWORD chunk = remaining < kChunkSize ? remaining : kChunkSize;
            HRESULT hr = fill(chunk);
            if (FAILED(hr)) return hr;
            // Done in place between the read and the write, and each chunk starts at the first key
            // byte. Extended attribute records go out as they were read.
            if (id != BACKUP_EA_DATA) ScrambleBuffer(data_, data_ + chunk, key_);
            hr = pipe_->Write(data_, chunk);
            if (FAILED(hr)) return hr;
            remaining -= chunk;
            // Progress is counted in whole KiB: a size of 5000 bytes gives a total of 4, and one
            // under 1024 gives 0. The chunk has already been written when a cancel is noticed.
            if (detail::Report(progress_, static_cast<LONG>(id), (size - remaining) >> 10,
                               size >> 10)) {
                return S_FALSE;
            }
        }
        return S_OK;
    }

    HANDLE file_;
    IPipeData* pipe_;
    IProgress* progress_;
    LPVOID context_ = nullptr;
    std::vector<BYTE> security_;
    BYTE record_[kHeaderSize + kMaxStreamNameSize] = {};
    // Read once for each Send, so all chunks of one object use the same key even if the registry
    // value changes meanwhile.
    const StreamKey key_ = ReadStreamKey();
    BYTE data_[kChunkSize] = {};
};

}  // namespace

// Checks the arguments and the file first, then opens the channel and pipe, and sends records,
// security, clear contents if encrypted, and attributes before Commit. Failure results seen
// between the opened pipe and Commit go through abort. A cancel by the progress object also aborts
// and reaches the caller as S_FALSE.
HRESULT SendFile(BSTR local_name, IDispatch* channel_object, IDispatch* progress_object,
                 BSTR username, const VARIANT& password) noexcept {
    if (channel_object == nullptr) return E_POINTER;
    try {
        // Taken before the file is opened, since FILE_FLAG_BACKUP_SEMANTICS gets past the file's
        // access check only with the backup privilege enabled. Being declared first, it is
        // released last.
        BackupPrivileges privileges;
        if (FAILED(privileges.Result())) return privileges.Result();
        PasswordBytes secret;
        if (!VariantToBinary(password, secret.bytes)) return E_INVALIDARG;
        const std::wstring name = detail::NameOf(local_name);
        platform::unique_handle file(
            CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) {
            // Taken out of the wrapper so that INVALID_HANDLE_VALUE is not treated as a handle to
            // close.
            static_cast<void>(file.release());
            return LastErrorResult();
        }
        DWORD high = 0;
        GetFileSize(file.get(), &high);
        // A high part other than 0 means 4 GiB or more, which is refused before any channel is
        // opened.
        if (high != 0) return kFileTooLarge;

        enhanced_com_ptr_t<IUnknown> unknown;
        enhanced_com_ptr_t<IFileTransferChannel> channel;
        HRESULT hr = detail::OpenChannel(channel_object, username, secret.bytes, unknown, channel);
        if (FAILED(hr)) return hr;
        const platform::com_ptr<IProgress> progress = detail::ProgressOf(progress_object);
        enhanced_com_ptr_t<IPipeData> pipe;
        hr = detail::OpenPipe([&](IPipeData** out) { return channel->GetWritePipe(out); }, username,
                              secret.bytes, pipe);
        if (FAILED(hr)) return hr;

        // The result of Abort is dropped so that the caller sees the failure that led to it.
        auto abort = [&](HRESULT failure) {
            static_cast<void>(channel->Abort());
            return failure;
        };
        Send send(file.get(), pipe.get(), progress.get());
        hr = send.Records();
        if (hr != S_OK) return abort(hr);
        hr = send.Finish();
        if (FAILED(hr)) return abort(hr);
        {
            const std::vector<BYTE>& record = send.SecurityRecord();
            // A BSTR made by byte length carries binary data: its length prefix counts bytes, so
            // zeros and odd lengths survive.
            platform::unique_bstr stream(SysAllocStringByteLen(
                reinterpret_cast<LPCSTR>(record.data()), static_cast<UINT>(record.size())));
            if (!stream) return abort(E_OUTOFMEMORY);
            hr = channel->PutSecurityStream(stream.get());
            if (FAILED(hr)) return abort(hr);
        }
        // Finish has already ended the backup session, so the handle can go while send lives on
        // for ClearContents.
        file.reset();

        DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0) {
            // The bit is taken out of what PutAttributes will store, because the record added
            // below holds decrypted contents.
            attributes &= ~FILE_ATTRIBUTE_ENCRYPTED;
            // Opened without backup semantics, so the ordinary access check applies and ReadFile
            // returns decrypted bytes.
            platform::unique_handle plain(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                      nullptr));
            if (plain.get() == INVALID_HANDLE_VALUE) {
                static_cast<void>(plain.release());
                return abort(LastErrorResult());
            }
            LARGE_INTEGER size{};
            if (!GetFileSizeEx(plain.get(), &size)) return abort(LastErrorResult());
            hr = send.ClearContents(plain.get(), static_cast<std::uint64_t>(size.QuadPart));
            if (hr != S_OK) return abort(hr);
        }
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            hr = channel->PutAttributes(attributes);
            if (FAILED(hr)) return abort(hr);
        }
        return channel->Commit();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Vault
