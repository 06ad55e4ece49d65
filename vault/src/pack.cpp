// The packed form of a stored object, byte for byte into a new local file.
#include "copy_support.h"

#include "vault/object_copy.h"

#include "kernel/last_error.h"

#include <vector>

namespace Vault {

// Creates the local file before it touches the channel, so a name that already exists ends the
// call with S_FALSE and the service sees nothing of it.
HRESULT CopyPackedObject(BSTR local_name, IDispatch* channel_object, IDispatch* progress_object,
                         BSTR username, const VARIANT& password) noexcept {
    using basalt::com::enhanced_com_ptr_t;
    using BLGate::IFileReadChannel;
    using BLGate::IPipeData;
    if (channel_object == nullptr) return E_POINTER;
    try {
        const std::wstring name = detail::NameOf(local_name);
        platform::unique_handle file;
        HRESULT hr =
            detail::CreateNewFile(name, name, GENERIC_READ | GENERIC_WRITE | WRITE_OWNER, 0, file);
        if (hr != S_OK) return hr;
        PasswordBytes secret;
        if (!VariantToBinary(password, secret.bytes)) return E_INVALIDARG;
        enhanced_com_ptr_t<IUnknown> unknown;
        enhanced_com_ptr_t<IFileReadChannel> channel;
        hr = detail::OpenChannel(channel_object, username, secret.bytes, unknown, channel);
        if (FAILED(hr)) return hr;
        const platform::com_ptr<IProgress> progress = detail::ProgressOf(progress_object);
        enhanced_com_ptr_t<IPipeData> pipe;
        hr = detail::OpenPipe([&](IPipeData** out) { return channel->GetPipe(out); }, username,
                              secret.bytes, pipe);
        if (FAILED(hr)) return hr;

        // Tells the channel that the copy is given up, then hands the given result through
        // unchanged, whatever Abort itself returns.
        auto abort = [&](HRESULT failure) {
            static_cast<void>(channel->Abort());
            return failure;
        };
        std::uint64_t size = 0;
        {
            platform::unique_variant value;
            static_cast<void>(channel->GetSize(value.put()));
            // The VARIANT's content decides, not the result of GetSize: without a 64-bit number in
            // it there is no length to copy by.
            if (!VariantToRow(*value.get(), size)) return abort(E_UNEXPECTED);
        }
        std::vector<BYTE> buffer(kChunkSize);
        std::uint64_t remaining = size;
        while (remaining != 0) {
            // A size of 10000 is copied as 4096, 4096 and 1808 bytes and reported as 4, 8 and 9 of
            // 9 KB. Size 0 skips the loop and leaves an empty file.
            const ULONG chunk = remaining < kChunkSize ? static_cast<ULONG>(remaining) : kChunkSize;
            ULONG got = 0;
            hr = ReadAll(pipe.get(), buffer.data(), chunk, &got);
            if (FAILED(hr)) return abort(hr);
            // ReadAll reports an early end of the pipe as success with a smaller count; without
            // this test a truncated object would pass for a complete one.
            if (got < chunk) return abort(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
            DWORD written = 0;
            if (!WriteFile(file.get(), buffer.data(), got, &written, nullptr)) {
                return abort(LastErrorResult());
            }
            remaining -= got;
            if (detail::Report(progress.get(), 1, (size - remaining) >> 10, size >> 10)) {
                // A cancel returns the same S_FALSE as a name that already exists.
                return abort(S_FALSE);
            }
        }
        static_cast<void>(channel->Close());
        // Closed by hand so that an error on closing reaches the caller; release keeps the owner
        // from closing the handle a second time.
        if (!CloseHandle(file.release())) return abort(LastErrorResult());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Vault
