// Restore: backup records from the channel's pipe into a new local file.
#include "copy_support.h"

#include "vault/object_copy.h"
#include "vault/privileges.h"
#include "vault/scramble.h"

#include "kernel/last_error.h"

#include <algorithm>
#include <vector>

namespace Vault {

std::wstring MakeLongPath(const std::wstring& path) {
    if (path.size() <= 259) return path;
    if (path.starts_with(L"\\\\?\\")) return path;
    if (path.size() > 1 && path[1] == L':') return L"\\\\?\\" + path;
    if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

platform::unique_variant EmptyPassword() noexcept {
    platform::unique_variant value;
    value->parray = SafeArrayCreateVector(VT_UI1, 0, 0);
    // The type is set only when there is an array. After a failed allocation the VARIANT stays
    // empty, and VariantToBinary refuses it.
    if (value->parray != nullptr) value->vt = VT_ARRAY | VT_UI1;
    return value;
}

namespace {

using basalt::com::enhanced_com_ptr_t;
using BLGate::IFileTransferChannel;
using BLGate::IPipeData;

// Feeds one file's backup stream to BackupWrite: Streams first, then Finish. The file, channel,
// pipe and progress pointers are borrowed and must outlive the object. context_ carries
// BackupWrite's position from call to call, so the pieces have to be written in stream order
// through the same context.
class Restore {
public:
    Restore(HANDLE file, IFileTransferChannel* channel, IPipeData* pipe, IProgress* progress,
            std::vector<BYTE> security)
        : file_(file),
          channel_(channel),
          pipe_(pipe),
          progress_(progress),
          security_(std::move(security)) {}
    ~Restore() {
        // Still set when Streams failed and Finish never ran; the aborting call frees what
        // BackupWrite allocated for it.
        if (context_ != nullptr) {
            DWORD written = 0;
            BackupWrite(file_, nullptr, 0, &written, TRUE, TRUE, &context_);
        }
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

    // Every record of the pipe; the first failure.
    HRESULT Streams() {
        for (;;) {
            ULONG got = 0;
            HRESULT hr = ReadAll(pipe_, record_, kHeaderSize, &got);
            if (FAILED(hr)) return hr;
            // The pipe may end only between records, so no bytes at all where a header would start
            // is the regular end.
            if (got == 0) return S_OK;
            if (got < kHeaderSize) return E_FAIL;  // a header cut short
            const detail::StreamHeader header = detail::ParseHeader(record_);
            // Accepts the ids 1 to 9.
            if (header.id == BACKUP_INVALID || header.id > BACKUP_SPARSE_BLOCK) return E_FAIL;
            // Bodies of 4 GiB or more and names beyond the record buffer are refused.
            if (header.size >> 32 != 0 || header.name_size > kMaxStreamNameSize) return E_FAIL;
            // Only an alternate data stream carries its name in the pipe; for any other stream
            // the name size is passed on with cleared bytes, which the backup write refuses.
            if (header.id == BACKUP_ALTERNATE_DATA && header.name_size != 0) {
                // The name lands right behind the header, so Body can write both in one piece. The
                // limit of 516 checked above is exactly the room that record_ has left after the
                // 20 header bytes.
                hr = ReadAll(pipe_, record_ + kHeaderSize, header.name_size, &got);
                if (FAILED(hr)) return hr;
                if (got < header.name_size) return E_FAIL;
            } else {
                std::fill_n(record_ + kHeaderSize, header.name_size, BYTE{0});
            }
            hr = header.id == BACKUP_SECURITY_DATA ? Security(header) : Body(header);
            if (FAILED(hr)) return hr;
        }
    }

    // Releases the backup context; 0x80070000 | the error when that fails.
    HRESULT Finish() {
        DWORD written = 0;
        const BOOL ok = BackupWrite(file_, nullptr, 0, &written, TRUE, TRUE, &context_);
        // Cleared even when the call failed, so that the destructor doesn't release the context
        // again.
        context_ = nullptr;
        return ok ? S_OK : LastErrorResult();
    }

private:
    HRESULT Write(BYTE* bytes, DWORD count) {
        DWORD written = 0;
        if (!BackupWrite(file_, bytes, count, &written, FALSE, TRUE, &context_)) {
            return LastErrorResult();
        }
        return S_OK;
    }

    HRESULT Body(const detail::StreamHeader& header) {
        HRESULT hr = Write(record_, kHeaderSize + header.name_size);
        if (FAILED(hr)) return hr;
        // Nothing is lost in the narrowing, because Streams has refused sizes with any of the
        // upper 32 bits set.
        const auto size = static_cast<std::uint32_t>(header.size);
        std::uint32_t remaining = size;
        while (remaining != 0) {
            const ULONG chunk = remaining < kChunkSize ? remaining : kChunkSize;
            ULONG got = 0;
            hr = ReadAll(pipe_, data_, chunk, &got);
            if (FAILED(hr)) return hr;
            if (got < chunk) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
            // XOR with the same key undoes itself, so the call that scrambles also restores. A
            // full chunk holds the 8-byte key 512 times, so only the last chunk of a body can end
            // inside the key. Extended attributes are written as they arrive.
            if (header.id != BACKUP_EA_DATA) ScrambleBuffer(data_, data_ + chunk, key_);
            hr = Write(data_, chunk);
            if (FAILED(hr)) return hr;
            remaining -= chunk;
            if (detail::Report(progress_, static_cast<LONG>(header.id), (size - remaining) >> 10,
                               size >> 10)) {
                return kRestoreCancelled;
            }
        }
        return S_OK;
    }

    // The pipe's descriptor is dropped; the channel's replacement is written in its place.
    HRESULT Security(const detail::StreamHeader& header) {
        // The bytes are unwanted but must still be read, or the next header would be looked for in
        // the middle of this body.
        std::uint32_t remaining = static_cast<std::uint32_t>(header.size);
        while (remaining != 0) {
            const ULONG chunk = remaining < kChunkSize ? remaining : kChunkSize;
            ULONG got = 0;
            const HRESULT hr = ReadAll(pipe_, data_, chunk, &got);
            if (FAILED(hr)) return hr;
            if (got < chunk) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
            remaining -= chunk;
        }
        // With no replacement the file keeps the descriptor it got on creation. Otherwise the
        // bytes go to BackupWrite without the header from the pipe, so security_ has to begin with
        // a stream header of its own.
        if (security_.empty()) return S_OK;
        return Write(security_.data(), static_cast<DWORD>(security_.size()));
    }

    HANDLE file_;
    IFileTransferChannel* channel_;
    IPipeData* pipe_;
    IProgress* progress_;
    std::vector<BYTE> security_;
    LPVOID context_ = nullptr;
    BYTE record_[kHeaderSize + kMaxStreamNameSize] = {};
    // Read once for each restore, so all bodies of a file are unscrambled with one key.
    const StreamKey key_ = ReadStreamKey();
    BYTE data_[kChunkSize] = {};
};

}  // namespace

HRESULT RestoreObject(BSTR local_name, IDispatch* channel_object, IDispatch* progress_object,
                      BSTR username, const VARIANT& password) noexcept {
    if (channel_object == nullptr) return E_POINTER;
    try {
        // Declared first and so destroyed last: the privileges stay on until the file handle and
        // the backup context are gone.
        BackupPrivileges privileges;
        if (FAILED(privileges.Result())) return privileges.Result();
        const std::wstring name = detail::NameOf(local_name);
        platform::unique_handle file;
        HRESULT hr =
            detail::CreateNewFile(name, MakeLongPath(name), GENERIC_WRITE | WRITE_DAC | WRITE_OWNER,
                                  FILE_FLAG_BACKUP_SEMANTICS, file);
        // Also leaves on S_FALSE, when the name is taken, before anything is asked of the channel.
        if (hr != S_OK) return hr;
        PasswordBytes secret;
        if (!VariantToBinary(password, secret.bytes)) return E_INVALIDARG;

        enhanced_com_ptr_t<IUnknown> unknown;
        enhanced_com_ptr_t<IFileTransferChannel> channel;
        hr = detail::OpenChannel(channel_object, username, secret.bytes, unknown, channel);
        if (FAILED(hr)) return hr;
        const platform::com_ptr<IProgress> progress = detail::ProgressOf(progress_object);

        std::vector<BYTE> security;
        {
            platform::unique_bstr stream;
            static_cast<void>(channel->GetSecurityStream(stream.put()));
            if (stream) {
                const auto* bytes = reinterpret_cast<const BYTE*>(stream.get());
                // The BSTR serves as a byte container, so its length is taken in bytes; the data
                // may hold zeros or have an odd length.
                security.assign(bytes, bytes + SysStringByteLen(stream.get()));
            }
        }
        ULONG attributes = 0;
        // Zero turns off the compression, encryption and attribute steps below, so a channel that
        // can't tell the attributes still gets its content restored.
        if (FAILED(channel->GetAttributes(&attributes))) attributes = 0;
        enhanced_com_ptr_t<IPipeData> pipe;
        hr = detail::OpenPipe([&](IPipeData** out) { return channel->GetReadPipe(out); }, username,
                              secret.bytes, pipe);
        if (FAILED(hr)) return hr;

        Restore restore(file.get(), channel.get(), pipe.get(), progress.get(), std::move(security));
        auto abort = [&](HRESULT failure) {
            static_cast<void>(channel->Abort());
            return failure;
        };
        hr = restore.Streams();
        if (FAILED(hr)) return abort(hr);
        // The result is held back and becomes the return value once the remaining steps have
        // succeeded.
        const HRESULT committed = channel->Commit();
        hr = restore.Finish();
        if (FAILED(hr)) return abort(hr);
        if ((attributes & FILE_ATTRIBUTE_COMPRESSED) != 0) {
            USHORT format = COMPRESSION_FORMAT_DEFAULT;
            DWORD returned = 0;
            if (!DeviceIoControl(file.get(), FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr,
                                 0, &returned, nullptr)) {
                return abort(LastErrorResult());
            }
        }
        // EncryptFileW needs the file to itself, so the handle has to be closed first.
        file.reset();
        // The file is complete; a failure to encrypt it or set its attributes is reported.
        if ((attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0 && !EncryptFileW(name.c_str())) {
            return LastErrorResult();
        }
        // Comes last because a read-only file can't be encrypted. SetFileAttributesW can't switch
        // compression or encryption on, which is why those two have steps of their own.
        if (attributes != 0 && !SetFileAttributesW(name.c_str(), attributes)) {
            return LastErrorResult();
        }
        return committed;
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so an exception that got past this point would end the host
        // process.
        return E_OUTOFMEMORY;
    }
}

}  // namespace Vault
