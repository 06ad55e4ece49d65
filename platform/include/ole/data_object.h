// Data transfer between objects: FORMATETC, STGMEDIUM, IDataObject and IEnumFORMATETC.
#pragma once

#include "ole/stream.h"

#include "com/unknwn.h"
#include "kernel/global_memory.h"
#include "kernel/types.h"

struct IStorage;
struct IAdviseSink;
struct IEnumSTATDATA;
struct HBITMAP__;

using CLIPFORMAT = WORD;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069);
inline constexpr HRESULT DV_E_LINDEX = static_cast<HRESULT>(0x80040068);
inline constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006B);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003);

struct DVTARGETDEVICE {
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
};

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP__* hBitmap;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

// {00000103-0000-0000-C000-000000000046}
inline constexpr IID IID_IEnumFORMATETC = {
    0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010E-0000-0000-C000-000000000046}
inline constexpr IID IID_IDataObject = {
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IEnumFORMATETC : IUnknown {
    virtual HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) noexcept = 0;
    virtual HRESULT Skip(ULONG celt) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumFORMATETC** ppenum) noexcept = 0;

protected:
    ~IEnumFORMATETC() = default;
};
PLATFORM_INTERFACE(IEnumFORMATETC, IUnknown, IID_IEnumFORMATETC);

struct IDataObject : IUnknown {
    // The data of the format in a medium the callee allocates (the caller releases it with
    // ReleaseStgMedium).
    virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) noexcept = 0;
    // The data of the format written into the caller's medium (a stream or global memory).
    virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) noexcept = 0;
    // S_OK when GetData would give the format; DV_E_FORMATETC otherwise.
    virtual HRESULT QueryGetData(FORMATETC* pformatetc) noexcept = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn,
                                          FORMATETC* pformatetcOut) noexcept = 0;
    virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) noexcept = 0;
    virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) noexcept = 0;
    virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                            DWORD* pdwConnection) noexcept = 0;
    virtual HRESULT DUnadvise(DWORD dwConnection) noexcept = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) noexcept = 0;

protected:
    ~IDataObject() = default;
};
PLATFORM_INTERFACE(IDataObject, IUnknown, IID_IDataObject);

using LPDATAOBJECT = IDataObject*;

// Frees what a medium holds (global memory, a stream's reference) unless pUnkForRelease is set,
// which is released instead; the medium is left TYMED_NULL. Null is ignored.
void ReleaseStgMedium(STGMEDIUM* pmedium) noexcept;
