// Persistence interfaces: IPersist, IPersistStream, IPersistStreamInit and IPersistStorage.
#pragma once

#include "ole/stream.h"

#include "com/unknwn.h"
#include "kernel/types.h"

// Defines the contracts by which a container asks an object to save and restore its state, either
// in a byte stream or in a storage. IPersist supplies the class identifier that tells the
// container what to create before loading, and three sibling interfaces derive from it. They are
// pure virtual, so the state and its format belong to the implementer.
struct IStorage;

// {0000010C-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersist = {
    0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000109-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistStream = {
    0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {7FD52380-4E07-101B-AE2D-08002B2EC713}
inline constexpr IID IID_IPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
// {0000010A-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistStorage = {
    0x0000010A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* pClassID) noexcept = 0;

protected:
    // Protected and non-virtual: deleting through an interface pointer does not compile, so
    // lifetime goes through Release.
    ~IPersist() = default;
};
PLATFORM_INTERFACE(IPersist, IUnknown, IID_IPersist);

struct IPersistStream : IPersist {
    // S_OK when there are changes since the last Save, S_FALSE otherwise.
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT Load(IStream* pStm) noexcept = 0;
    // Pass FALSE when writing a mere copy: the changes then still count as unsaved and IsDirty
    // keeps answering S_OK.
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) noexcept = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) noexcept = 0;

protected:
    ~IPersistStream() = default;
};
PLATFORM_INTERFACE(IPersistStream, IPersist, IID_IPersistStream);

using LPPERSISTSTREAM = IPersistStream*;

// Repeats the IPersistStream methods instead of deriving from it, so a pointer to one cannot be
// converted to the other; use QueryInterface.
struct IPersistStreamInit : IPersist {
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT Load(IStream* pStm) noexcept = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) noexcept = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) noexcept = 0;
    // Starts the object in its default state, in place of Load.
    virtual HRESULT InitNew() noexcept = 0;

protected:
    ~IPersistStreamInit() = default;
};
PLATFORM_INTERFACE(IPersistStreamInit, IPersist, IID_IPersistStreamInit);

struct IPersistStorage : IPersist {
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT InitNew(IStorage* pStg) noexcept = 0;
    virtual HRESULT Load(IStorage* pStg) noexcept = 0;
    virtual HRESULT Save(IStorage* pStgSave, BOOL fSameAsLoad) noexcept = 0;
    // Ends the period after Save or HandsOffStorage in which the object must not write to its
    // storage; a non-null pStgNew replaces the storage it held.
    virtual HRESULT SaveCompleted(IStorage* pStgNew) noexcept = 0;
    virtual HRESULT HandsOffStorage() noexcept = 0;

protected:
    ~IPersistStorage() = default;
};
PLATFORM_INTERFACE(IPersistStorage, IPersist, IID_IPersistStorage);
