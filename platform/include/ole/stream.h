// Byte streams as COM interfaces (ISequentialStream, IStream) and a stream over a copy of bytes
// in memory.
#pragma once

#include "com/unknwn.h"
#include "kernel/filetime.h"
#include "kernel/types.h"

inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = static_cast<HRESULT>(0x80030109);

// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
inline constexpr IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;
inline constexpr DWORD STGTY_STREAM = 2;

struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    GUID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    // Up to cb bytes into pv, the count in *pcbRead (may be null); S_FALSE when fewer came.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept = 0;

protected:
    ~ISequentialStream() = default;
};
PLATFORM_INTERFACE(ISequentialStream, IUnknown, IID_ISequentialStream);

struct IStream : ISequentialStream {
    // Moves the position; STG_E_INVALIDFUNCTION for a position before the start.
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                         ULARGE_INTEGER* plibNewPosition) noexcept = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) noexcept = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                           ULARGE_INTEGER* pcbWritten) noexcept = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) noexcept = 0;
    virtual HRESULT Revert() noexcept = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                               DWORD dwLockType) noexcept = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                 DWORD dwLockType) noexcept = 0;
    // The size (and no name with STATFLAG_NONAME; the name is always null here).
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept = 0;
    virtual HRESULT Clone(IStream** ppstm) noexcept = 0;

protected:
    ~IStream() = default;
};
PLATFORM_INTERFACE(IStream, ISequentialStream, IID_IStream);

using LPSTREAM = IStream*;

// A stream over a copy of cbInit bytes (none when pInit is null), readable and writable; null
// when memory runs out. The caller releases it.
IStream* SHCreateMemStream(const BYTE* pInit, UINT cbInit) noexcept;
