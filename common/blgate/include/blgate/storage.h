// The protection service's transfer channels: the channel of one stored object, the read
// channel of a packed object and the data pipe they hand out, in function table order.
#pragma once

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace BLGate {

// {582526B6-085F-4E16-B870-CB1205C9C4E9}
inline constexpr IID IID_IFileTransferChannel = {
    0x582526B6, 0x085F, 0x4E16, {0xB8, 0x70, 0xCB, 0x12, 0x05, 0xC9, 0xC4, 0xE9}};
// {38DB6C3E-5D63-4ED2-BC65-DC177FD90218}
inline constexpr IID IID_IFileReadChannel = {
    0x38DB6C3E, 0x5D63, 0x4ED2, {0xBC, 0x65, 0xDC, 0x17, 0x7F, 0xD9, 0x02, 0x18}};
// Never asked for: a pipe is only handed out by a channel.
// {3E0C5B71-9D2A-4F4B-8E61-6A1B2C3D4E5F}
inline constexpr IID IID_IPipeData = {
    0x3E0C5B71, 0x9D2A, 0x4F4B, {0x8E, 0x61, 0x6A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};

// The bytes of one transfer. Read fills up to count bytes; 0 bytes with success ends the data.
// Write takes the whole buffer or fails.
struct IPipeData : IUnknown {
    virtual HRESULT Read(BYTE* buffer, ULONG count, ULONG* read) noexcept = 0;  // 3
    virtual HRESULT Write(const BYTE* buffer, ULONG count) noexcept = 0;        // 4
};

// The channel of one stored object, read from (restore) or written to (a new object).
struct IFileTransferChannel : IDispatch {
    virtual HRESULT Abort() noexcept = 0;                           // 7
    virtual HRESULT GetReadPipe(IPipeData** pipe) noexcept = 0;     // 8
    virtual HRESULT GetWritePipe(IPipeData** pipe) noexcept = 0;    // 9
    virtual HRESULT GetSecurityStream(BSTR* stream) noexcept = 0;   // 10
    virtual HRESULT PutSecurityStream(BSTR stream) noexcept = 0;    // 11
    virtual HRESULT Commit() noexcept = 0;                          // 12
    virtual HRESULT GetAttributes(ULONG* attributes) noexcept = 0;  // 13
    virtual HRESULT PutAttributes(ULONG attributes) noexcept = 0;   // 14
};

// The read channel of a packed object.
struct IFileReadChannel : IDispatch {
    virtual HRESULT Abort() noexcept = 0;                    // 7
    virtual HRESULT GetPipe(IPipeData** pipe) noexcept = 0;  // 8
    virtual HRESULT GetSize(VARIANT* size) noexcept = 0;     // 9
    virtual HRESULT Close() noexcept = 0;                    // 10
};

}  // namespace BLGate

PLATFORM_INTERFACE(BLGate::IPipeData, IUnknown, BLGate::IID_IPipeData);
PLATFORM_INTERFACE(BLGate::IFileTransferChannel, IDispatch, BLGate::IID_IFileTransferChannel);
PLATFORM_INTERFACE(BLGate::IFileReadChannel, IDispatch, BLGate::IID_IFileReadChannel);
