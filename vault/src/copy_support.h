// What the three copies share: the channel set-up with its blankets and the progress reports.
#pragma once

#include "vault/channel_access.h"
#include "vault/interfaces.h"

#include "kernel/backup.h"
#include "kernel/file.h"
#include "kernel/owners.h"

#include <cstdint>
#include <cstring>

namespace Vault::detail {

// The channel object's IUnknown and channel interface I, each with its blanket. E_NOINTERFACE
// when the object lacks I.
template <class I>
HRESULT OpenChannel(IDispatch* object, BSTR username, const std::vector<BYTE>& password,
                    basalt::com::enhanced_com_ptr_t<IUnknown>& unknown,
                    basalt::com::enhanced_com_ptr_t<I>& channel) noexcept {
    HRESULT hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put()));
    if (FAILED(hr)) return hr;
    hr = SetChannelBlanket(unknown, username, password);
    if (FAILED(hr)) return hr;
    hr = unknown.Query(&channel);
    if (FAILED(hr)) return hr;
    if (!channel) return E_NOINTERFACE;
    return SetChannelBlanket(channel, username, password);
}

// A new file at create_path (name as given, for the check): S_FALSE when the name exists or
// appears meanwhile (a link included, which is never followed), else the error of creating it.
HRESULT CreateNewFile(const std::wstring& name, const std::wstring& create_path, DWORD access,
                      DWORD flags, platform::unique_handle& file) noexcept;

// The pipe a channel hands out through get (a call filling the pipe's address), with its
// blanket; E_POINTER when the channel gives none.
template <class Get>
HRESULT OpenPipe(Get get, BSTR username, const std::vector<BYTE>& password,
                 basalt::com::enhanced_com_ptr_t<BLGate::IPipeData>& pipe) noexcept {
    HRESULT hr = get(pipe.put());
    if (SUCCEEDED(hr) && !pipe) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = SetChannelBlanket(pipe, username, password);
    return hr;
}

// The caller's IProgress, or empty.
inline platform::com_ptr<IProgress> ProgressOf(IDispatch* progress) noexcept {
    platform::com_ptr<IProgress> result;
    if (progress != nullptr) {
        static_cast<void>(
            progress->QueryInterface(platform::uuid_of<IProgress>(), result.put_void()));
    }
    return result;
}

// One report; true when the user asked to cancel.
inline bool Report(IProgress* progress, LONG type, std::uint64_t done_kb,
                   std::uint64_t total_kb) noexcept {
    if (progress == nullptr) return false;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    static_cast<void>(progress->Step(type, static_cast<LONG>(static_cast<std::uint32_t>(done_kb)),
                                     static_cast<LONG>(static_cast<std::uint32_t>(total_kb)),
                                     &cancel));
    return cancel == VARIANT_TRUE;
}

// A stream header as it travels.
struct StreamHeader {
    DWORD id = 0;
    DWORD attributes = 0;
    std::uint64_t size = 0;
    DWORD name_size = 0;
};

inline StreamHeader ParseHeader(const BYTE* bytes) noexcept {
    auto word = [bytes](int at) {
        return static_cast<DWORD>(bytes[at]) | static_cast<DWORD>(bytes[at + 1]) << 8 |
               static_cast<DWORD>(bytes[at + 2]) << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
    };
    StreamHeader header;
    header.id = word(0);
    header.attributes = word(4);
    header.size = static_cast<std::uint64_t>(word(8)) | static_cast<std::uint64_t>(word(12)) << 32;
    header.name_size = word(16);
    return header;
}

inline void PutHeader(const StreamHeader& header, BYTE* bytes) noexcept {
    auto put = [bytes](int at, DWORD value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
    };
    put(0, header.id);
    put(4, header.attributes);
    put(8, static_cast<DWORD>(header.size));
    put(12, static_cast<DWORD>(header.size >> 32));
    put(16, header.name_size);
}

inline std::wstring NameOf(BSTR name) {
    return name != nullptr ? std::wstring(name, SysStringLen(name)) : std::wstring();
}

}  // namespace Vault::detail
