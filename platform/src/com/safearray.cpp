/*
 * Implements the SAFEARRAY calls on heap blocks that hold 16 hidden bytes, the descriptor with its
 * bounds and, for created or copied arrays, the data as well. The creating functions share Create,
 * and element access goes through OffsetOf to find the element and through fFeatures to decide how
 * it is copied, counted or released. Data from SafeArrayAllocData or SafeArrayRedim lives in a
 * block of its own, so code that frees data first asks HasInlineData. The lock count in cLocks is
 * the shared state: while it is not zero, destroying and resizing are refused.
 */
#include "com/safearray.h"

#include "com/fail_hook.h"
#include "com/variant_types.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Room before each descriptor for the hidden element type (at -4), 16 bytes to keep alignment.
constexpr std::size_t kHiddenBytes = 16;
// Arrays with one of these flags live in memory that the caller provides. Their elements are still
// released on destruction, but neither descriptor nor data is freed, and SafeArrayRedim refuses
// them.
constexpr USHORT kNotOwned = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
// Data larger than a 32-bit byte count is refused as out of memory.
constexpr ULONGLONG kMaxDataBytes = std::numeric_limits<ULONG>::max();
// Windows keeps the 16-bit lock count limit of its first arrays.
constexpr ULONG kMaxLocks = 0xFFFF;

// cLocks is a plain field of a public structure, so it is wrapped for each access; locks and
// unlocks from several threads then do not lose counts.
std::atomic_ref<ULONG> Locks(SAFEARRAY* array) { return std::atomic_ref<ULONG>(array->cLocks); }
bool IsLocked(SAFEARRAY* array) { return Locks(array).load() != 0; }

// Meaningful only for descriptors from NewDescriptor. One in the caller's own memory has no hidden
// bytes in front, so callers test kNotOwned before they come here.
char* BlockOf(SAFEARRAY* array) { return reinterpret_cast<char*>(array) - kHiddenBytes; }
// The type sits at byte 12 of the block, clear of the inline data mark in byte 0. It is valid only
// while FADF_HAVEVARTYPE is set.
VARTYPE* HiddenVartype(SAFEARRAY* array) {
    return reinterpret_cast<VARTYPE*>(reinterpret_cast<char*>(array) - 4);
}

// The bound of dimension d counted from the left, 0-based.
SAFEARRAYBOUND& Bound(SAFEARRAY* array, UINT d) { return array->rgsabound[array->cDims - 1 - d]; }

// Total element count, or false when it does not fit the data size limit.
bool CountElements(const SAFEARRAYBOUND* bounds, UINT dims, ULONGLONG* count) {
    ULONGLONG total = 1;
    for (UINT d = 0; d < dims; ++d) {
        const ULONGLONG elements = bounds[d].cElements;
        // Dividing the limit avoids overflow in the product. For 65536 x 65536 the second round
        // compares 65536 with 4294967295 / 65536 = 65535 and refuses. A dimension of zero elements
        // skips the division and makes the total 0.
        if (elements != 0 && total > kMaxDataBytes / elements) return false;
        total *= elements;
    }
    *count = total;
    return true;
}

bool CountElements(const SAFEARRAY* array, ULONGLONG* count) {
    return CountElements(array->rgsabound, array->cDims, count);
}

// Bytes of count elements of size bytes each, or false above the data size limit.
bool BytesOf(ULONGLONG count, ULONG size, ULONGLONG* bytes) {
    // Same test by division: 536870912 elements of 8 bytes would need 4 GiB, and 4294967295 / 8 =
    // 536870911 refuses them. Size 0 passes and gives 0 bytes.
    if (size != 0 && count > kMaxDataBytes / size) return false;
    *bytes = count * size;
    return true;
}

bool DataBytes(const SAFEARRAY* array, ULONGLONG* bytes) {
    ULONGLONG count = 0;
    return CountElements(array, &count) && BytesOf(count, array->cbElements, bytes);
}

// The flag returned here later selects the branch in ReleaseElements, CopyElements, PutValue and
// GetValue. With 0 the elements are treated as plain bytes that own nothing.
USHORT KindFlag(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return FADF_BSTR;
        case VT_UNKNOWN:
            return FADF_UNKNOWN;
        case VT_DISPATCH:
            return FADF_DISPATCH;
        case VT_VARIANT:
            return FADF_VARIANT;
        default:
            return 0;
    }
}

std::size_t DescriptorBytes(UINT dims) {
    // Counting from offsetof leaves out the one bound declared in SAFEARRAY itself, so exactly
    // dims bounds are added. With 8-byte pointers two dimensions take 16 + 24 + 16 = 56 bytes, and
    // InlineDataOffset rounds that up to 64.
    return kHiddenBytes + offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
}

// Where data kept in the descriptor's own block starts: after the bounds, 16-byte aligned.
std::size_t InlineDataOffset(UINT dims) { return (DescriptorBytes(dims) + 15) / 16 * 16; }

// A zeroed descriptor of dims dimensions; with inline_bytes != 0 its block also holds that many
// zeroed data bytes, marked in the hidden bytes so that the data is freed with the block.
SAFEARRAY* NewDescriptor(UINT dims, ULONGLONG inline_bytes = 0) {
    // cDims has 16 bits, so a larger count would be cut off and the bounds no longer match it.
    if (dims == 0 || dims > std::numeric_limits<USHORT>::max()) return nullptr;
    // An injected fault takes the same path as a failed allocation, so callers see null in both
    // cases.
    if (platform::detail::SafeArrayCreateFault().ShouldFail()) return nullptr;
    const std::size_t size = inline_bytes == 0
                                 ? DescriptorBytes(dims)
                                 : InlineDataOffset(dims) + static_cast<std::size_t>(inline_bytes);
    auto* block = static_cast<char*>(std::calloc(1, size));
    if (block == nullptr) return nullptr;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kHiddenBytes);
    array->cDims = static_cast<USHORT>(dims);
    if (inline_bytes != 0) {
        // Byte 0 only records that the block was made with room for data. HasInlineData also
        // checks where pvData points.
        block[0] = 1;
        array->pvData = block + InlineDataOffset(dims);
    }
    return array;
}

// True when pvData is the data kept in the descriptor's block (never freed on its own).
bool HasInlineData(SAFEARRAY* array) {
    // The mark alone is not enough: SafeArrayRedim points pvData at a separate block and leaves
    // the mark set. Without the second comparison that block would never be freed.
    return BlockOf(array)[0] != 0 &&
           array->pvData == BlockOf(array) + InlineDataOffset(array->cDims);
}

// Sets the element type of a fresh descriptor; false for a type arrays cannot hold.
bool SetElementType(SAFEARRAY* array, VARTYPE vt) {
    if (vt == VT_EMPTY || vt == VT_NULL) return false;
    const std::size_t size = platform::detail::ElementSize(vt);
    if (size == 0) return false;
    array->cbElements = static_cast<ULONG>(size);
    // This assigns the flags rather than adding to them, so further features must be set
    // afterwards, as Create does.
    array->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | KindFlag(vt));
    *HiddenVartype(array) = vt;
    return true;
}

void FreeDescriptor(SAFEARRAY* array) {
    // The allocation starts at the hidden bytes, so that address goes to free, not the
    // descriptor's. Inline data disappears with it.
    if ((array->fFeatures & kNotOwned) == 0) std::free(BlockOf(array));
}

// Frees what `count` elements from `data` own and zeroes them.
void ReleaseElements(USHORT features, void* data, ULONGLONG count) {
    if ((features & FADF_BSTR) != 0) {
        auto* texts = static_cast<BSTR*>(data);
        // The slot is emptied as its string is freed, so a second pass over the same elements
        // finds null, which SysFreeString accepts.
        for (ULONGLONG i = 0; i < count; ++i) SysFreeString(std::exchange(texts[i], nullptr));
    } else if ((features & FADF_VARIANT) != 0) {
        auto* variants = static_cast<VARIANT*>(data);
        // A failure to clear one element is ignored so that the remaining ones are still released.
        for (ULONGLONG i = 0; i < count; ++i) static_cast<void>(VariantClear(&variants[i]));
    } else if ((features & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
        auto* objects = static_cast<void**>(data);
        for (ULONGLONG i = 0; i < count; ++i) {
            if (objects[i] != nullptr) platform::detail::AsUnknown(objects[i])->Release();
            objects[i] = nullptr;
        }
    }
}

// Copies count elements from source into zeroed target; on failure the elements copied so far
// stay in target for the caller to release.
HRESULT CopyElements(USHORT features, ULONG size, const void* source, void* target,
                     ULONGLONG count) {
    if ((features & FADF_BSTR) != 0) {
        const auto* from = static_cast<const BSTR*>(source);
        auto* to = static_cast<BSTR*>(target);
        // Copying by byte length keeps embedded nulls and odd byte counts, which a copy up to the
        // first null would lose. A null string stays null because the target starts zeroed.
        for (ULONGLONG i = 0; i < count; ++i) {
            if (from[i] == nullptr) continue;
            to[i] =
                SysAllocStringByteLen(reinterpret_cast<LPCSTR>(from[i]), SysStringByteLen(from[i]));
            if (to[i] == nullptr) return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    if ((features & FADF_VARIANT) != 0) {
        const auto* from = static_cast<const VARIANT*>(source);
        auto* to = static_cast<VARIANT*>(target);
        for (ULONGLONG i = 0; i < count; ++i) {
            // VariantCopy clears its destination first, so the target must already be a valid
            // VARIANT; zeroed memory is one, namely VT_EMPTY.
            const HRESULT hr = VariantCopy(&to[i], &from[i]);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    std::memcpy(target, source, static_cast<std::size_t>(count * size));
    if ((features & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
        auto* objects = static_cast<void**>(target);
        // The pointers were copied as bytes, so the copy owns no references until each object is
        // counted here.
        for (ULONGLONG i = 0; i < count; ++i) {
            if (objects[i] != nullptr) platform::detail::AsUnknown(objects[i])->AddRef();
        }
    }
    return S_OK;
}

HRESULT AllocateData(SAFEARRAY* array, ULONGLONG bytes) {
    // calloc may return null for zero bytes, which would look like a failure. One byte gives an
    // empty array a pvData that is not null.
    void* data = std::calloc(1, bytes == 0 ? 1 : static_cast<std::size_t>(bytes));
    if (data == nullptr) return E_OUTOFMEMORY;
    array->pvData = data;
    return S_OK;
}

// The descriptor and its data are one block.
SAFEARRAY* Create(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, USHORT extra_features) {
    if (bounds == nullptr) return nullptr;
    ULONGLONG count = 0;
    ULONGLONG bytes = 0;
    // A type without an element size gives 0 bytes and passes this test; SetElementType refuses it
    // further down. Zero dimensions count as one element and are refused by NewDescriptor.
    if (!CountElements(bounds, dims, &count) ||
        !BytesOf(count, static_cast<ULONG>(platform::detail::ElementSize(vt)), &bytes)) {
        return nullptr;
    }
    // NewDescriptor takes 0 to mean no data at all, so an array without elements asks for one byte
    // and still gets a pvData.
    SAFEARRAY* array = NewDescriptor(dims, bytes == 0 ? 1 : bytes);
    if (array == nullptr) return nullptr;
    // Stored rightmost dimension first.
    for (UINT d = 0; d < dims; ++d) Bound(array, d) = bounds[d];
    if (!SetElementType(array, vt)) {
        FreeDescriptor(array);
        return nullptr;
    }
    // Added only now because SetElementType overwrites fFeatures.
    array->fFeatures |= extra_features;
    return array;
}

// Byte offset of the element at indices, or false for an index out of bounds.
bool OffsetOf(SAFEARRAY* array, const LONG* indices, ULONGLONG* offset) {
    // The leftmost index varies fastest. With 3 elements from 0 and 4 from 1, indices {2, 3} give
    // 2 + (3 - 1) * 3 = 8, and the result is 8 times the element size.
    ULONGLONG element = 0;
    ULONGLONG stride = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = Bound(array, d);
        // The subtraction is done in 64 bits: index 2147483647 with lower bound -2147483648 would
        // overflow a LONG.
        const LONGLONG position = LONGLONG{indices[d]} - bound.lLbound;
        if (position < 0 || position >= LONGLONG{bound.cElements}) return false;
        element += static_cast<ULONGLONG>(position) * stride;
        stride *= bound.cElements;
    }
    *offset = element * array->cbElements;
    return true;
}

// Locks the array for one element access and finds the element; unlocks on failure.
HRESULT LockElement(SAFEARRAY* array, LONG* indices, void** element) {
    if (array == nullptr || indices == nullptr) return E_INVALIDARG;
    ULONGLONG offset = 0;
    // The index is checked before the lock is taken, so a bad index leaves nothing to undo. On
    // success the array stays locked and the caller must unlock it.
    if (!OffsetOf(array, indices, &offset)) return DISP_E_BADINDEX;
    const HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) return hr;
    *element = static_cast<char*>(array->pvData) + offset;
    return S_OK;
}

HRESULT PutValue(SAFEARRAY* array, void* element, void* value) {
    // For strings and interfaces, value is the BSTR or interface pointer itself. For other types
    // it points to the data to copy.
    if ((array->fFeatures & FADF_BSTR) != 0) {
        const auto text = static_cast<BSTR>(value);
        BSTR copy = nullptr;
        if (text != nullptr) {
            copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
            if (copy == nullptr) return E_OUTOFMEMORY;
        }
        // The old string goes only after the copy exists. A failed allocation therefore leaves the
        // element as it was, and an element can be given its own string.
        SysFreeString(std::exchange(*static_cast<BSTR*>(element), copy));
        return S_OK;
    }
    if ((array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
        // The new reference is taken before the old one is dropped; storing the same pointer again
        // could otherwise destroy the object in between.
        if (value != nullptr) platform::detail::AsUnknown(value)->AddRef();
        void* const old = std::exchange(*static_cast<void**>(element), value);
        if (old != nullptr) platform::detail::AsUnknown(old)->Release();
        return S_OK;
    }
    // Null is a valid string or interface, so it is refused only here, where value has to be read
    // through.
    if (value == nullptr) return E_INVALIDARG;
    if ((array->fFeatures & FADF_VARIANT) != 0) {
        return VariantCopy(static_cast<VARIANT*>(element), static_cast<VARIANT*>(value));
    }
    std::memcpy(element, value, array->cbElements);
    return S_OK;
}

HRESULT GetValue(SAFEARRAY* array, void* element, void* value) {
    if ((array->fFeatures & FADF_BSTR) != 0) {
        const BSTR text = *static_cast<BSTR*>(element);
        BSTR copy = nullptr;
        if (text != nullptr) {
            copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
            if (copy == nullptr) return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(value) = copy;
        return S_OK;
    }
    if ((array->fFeatures & FADF_VARIANT) != 0) {
        // The caller's VARIANT may be uninitialised, so it is never cleared. The copy is made in a
        // local and moved over as bytes, which also leaves value untouched on failure.
        VARIANT copy;
        VariantInit(&copy);
        const HRESULT hr = VariantCopy(&copy, static_cast<VARIANT*>(element));
        if (FAILED(hr)) return hr;
        std::memcpy(value, &copy, sizeof copy);
        return S_OK;
    }
    std::memcpy(value, element, array->cbElements);
    if ((array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
        void* const object = *static_cast<void**>(element);
        // The caller receives a reference of its own and must release it.
        if (object != nullptr) platform::detail::AsUnknown(object)->AddRef();
    }
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) noexcept {
    return Create(vt, dims, bounds, 0);
}

// The last argument is ignored, so the result is the same as from SafeArrayCreate.
SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds, PVOID) noexcept {
    return Create(vt, dims, bounds, 0);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements) noexcept {
    const SAFEARRAYBOUND bound = {elements, lower_bound};
    // FADF_FIXEDSIZE makes SafeArrayRedim refuse a vector.
    return Create(vt, 1, &bound, FADF_FIXEDSIZE);
}

HRESULT SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out) noexcept {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // Checked here as well as in NewDescriptor so that a bad dimension count gives E_INVALIDARG; a
    // null from NewDescriptor is then reported as lack of memory.
    if (dims == 0 || dims > std::numeric_limits<USHORT>::max()) return E_INVALIDARG;
    *out = NewDescriptor(dims);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT dims, SAFEARRAY** out) noexcept {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // The type is tested before anything is allocated, so this failure has nothing to free.
    if (platform::detail::ElementSize(vt) == 0) return E_INVALIDARG;
    SAFEARRAY* array = nullptr;
    const HRESULT hr = SafeArrayAllocDescriptor(dims, &array);
    if (FAILED(hr)) return hr;
    SetElementType(array, vt);
    *out = array;
    return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* array) noexcept {
    // Existing data is refused, since overwriting pvData would lose the block and whatever its
    // elements own.
    if (array == nullptr || array->pvData != nullptr) return E_INVALIDARG;
    ULONGLONG bytes = 0;
    if (!DataBytes(array, &bytes)) return E_OUTOFMEMORY;
    return AllocateData(array, bytes);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* array) noexcept {
    if (array == nullptr) return E_INVALIDARG;
    if (IsLocked(array)) return DISP_E_ARRAYISLOCKED;
    if (array->pvData == nullptr) return S_OK;
    ULONGLONG count = 0;
    // Elements are released even when the array's memory belongs to the caller; only the freeing
    // below depends on ownership.
    if (CountElements(array, &count)) ReleaseElements(array->fFeatures, array->pvData, count);
    if ((array->fFeatures & kNotOwned) == 0) {
        // Inline data keeps its place in the block until the descriptor is freed. With pvData
        // null, SafeArrayAllocData can then attach a separate block.
        if (!HasInlineData(array)) std::free(array->pvData);
        array->pvData = nullptr;
    }
    return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* array) noexcept {
    if (array == nullptr) return E_INVALIDARG;
    if (IsLocked(array)) return DISP_E_ARRAYISLOCKED;
    // Neither elements nor a separate data block are released here, so SafeArrayDestroyData has to
    // come first when the array has data.
    FreeDescriptor(array);
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) noexcept {
    if (array == nullptr) return S_OK;
    if (IsLocked(array)) return DISP_E_ARRAYISLOCKED;
    // The elements must be released before the block that may contain them is freed. The lock has
    // already been checked, so the result adds nothing.
    static_cast<void>(SafeArrayDestroyData(array));
    FreeDescriptor(array);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) noexcept { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) noexcept {
    return array == nullptr ? 0 : array->cbElements;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) noexcept {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    // Dimensions count from 1 in the public calls and from 0 in Bound.
    if (dimension < 1 || dimension > array->cDims) return DISP_E_BADINDEX;
    *bound = Bound(array, dimension - 1).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) noexcept {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims) return DISP_E_BADINDEX;
    // A dimension without elements ends one below its start: lower bound 0 with 0 elements gives
    // -1.
    const SAFEARRAYBOUND& found = Bound(array, dimension - 1);
    *bound = static_cast<LONG>(LONGLONG{found.lLbound} + found.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) noexcept {
    if (array == nullptr || vt == nullptr) return E_INVALIDARG;
    // The recorded type, else what the record and interface flags say; FADF_BSTR and
    // FADF_VARIANT alone do not name a type.
    const USHORT features = array->fFeatures;
    if ((features & FADF_HAVEVARTYPE) != 0) {
        *vt = *HiddenVartype(array);
    } else if ((features & FADF_RECORD) != 0) {
        *vt = VT_RECORD;
    } else if ((features & FADF_DISPATCH) != 0) {
        *vt = VT_DISPATCH;
    } else if ((features & FADF_UNKNOWN) != 0) {
        *vt = VT_UNKNOWN;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) noexcept {
    if (array == nullptr) return E_INVALIDARG;
    if (platform::detail::SafeArrayLockFault().ShouldFail()) return E_UNEXPECTED;
    auto locks = Locks(array);
    // The limit test and the increment act as one step. When another thread changes the count
    // first, the exchange fails, reloads count and the limit is tested again. A count of 65534 can
    // still rise to 65535; the next lock fails.
    ULONG count = locks.load();
    do {
        if (count >= kMaxLocks) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(count, count + 1));
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) noexcept {
    if (array == nullptr) return E_INVALIDARG;
    auto locks = Locks(array);
    ULONG count = locks.load();
    do {
        // An unlock without a lock is refused, as the count would wrap around and leave the array
        // locked.
        if (count == 0) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(count, count - 1));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) noexcept {
    if (array == nullptr || data == nullptr) return E_INVALIDARG;
    *data = nullptr;
    // The lock stays until SafeArrayUnaccessData and keeps the data from being freed or moved
    // meanwhile. An array without data succeeds with a null pointer.
    const HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) return hr;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) noexcept { return SafeArrayUnlock(array); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element) noexcept {
    if (array == nullptr || indices == nullptr || element == nullptr) return E_INVALIDARG;
    ULONGLONG offset = 0;
    // No lock is taken, so the caller must hold one for as long as it uses the pointer.
    if (!OffsetOf(array, indices, &offset)) return DISP_E_BADINDEX;
    *element = static_cast<char*>(array->pvData) + offset;
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) noexcept {
    void* element = nullptr;
    HRESULT hr = LockElement(array, indices, &element);
    if (FAILED(hr)) return hr;
    hr = PutValue(array, element, value);
    // Unlocked whether or not the value was stored; the result returned is that of the store.
    static_cast<void>(SafeArrayUnlock(array));
    return hr;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) noexcept {
    if (value == nullptr) return E_INVALIDARG;
    void* element = nullptr;
    HRESULT hr = LockElement(array, indices, &element);
    if (FAILED(hr)) return hr;
    hr = GetValue(array, element, value);
    static_cast<void>(SafeArrayUnlock(array));
    return hr;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out) noexcept {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (array == nullptr) return S_OK;
    // Elements of no size (a descriptor filled by hand) cannot be copied.
    if (array->cbElements == 0) return E_INVALIDARG;
    // A copy with data gets it in its own block, as a created array does.
    ULONGLONG count = 0;
    ULONGLONG bytes = 0;
    // Sizes are computed only for an array that has data. A bare descriptor is copied as a bare
    // descriptor.
    if (array->pvData != nullptr && (!CountElements(array, &count) || !DataBytes(array, &bytes))) {
        return E_OUTOFMEMORY;
    }
    SAFEARRAY* copy =
        NewDescriptor(array->cDims, array->pvData == nullptr ? 0 : (bytes == 0 ? 1 : bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    // The copy is always on the heap, so the ownership flags must go or it would never be freed.
    // Others, such as FADF_FIXEDSIZE, carry over.
    copy->fFeatures = static_cast<USHORT>(array->fFeatures & ~kNotOwned);
    copy->cbElements = array->cbElements;
    std::memcpy(copy->rgsabound, array->rgsabound, array->cDims * sizeof(SAFEARRAYBOUND));
    if ((array->fFeatures & FADF_HAVEVARTYPE) != 0) *HiddenVartype(copy) = *HiddenVartype(array);
    if (array->pvData != nullptr) {
        const HRESULT hr =
            CopyElements(array->fFeatures, array->cbElements, array->pvData, copy->pvData, count);
        if (FAILED(hr)) {
            // The elements not reached are still zero, so destroying the half-filled copy releases
            // just what was copied.
            static_cast<void>(SafeArrayDestroy(copy));
            return hr;
        }
    }
    *out = copy;
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound) noexcept {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (IsLocked(array)) return DISP_E_ARRAYISLOCKED;
    if ((array->fFeatures & (FADF_FIXEDSIZE | kNotOwned)) != 0) return E_INVALIDARG;
    ULONGLONG old_count = 0;
    if (!CountElements(array, &old_count)) return E_OUTOFMEMORY;
    // Entry 0 is the rightmost dimension, which varies slowest. Changing only that one leaves the
    // offsets of the remaining elements as they were.
    const SAFEARRAYBOUND old_bound = array->rgsabound[0];
    array->rgsabound[0] = *bound;
    ULONGLONG new_count = 0;
    ULONGLONG new_bytes = 0;
    void* data = nullptr;
    // The counts are taken with the new bound already in place. The old data has not been touched
    // yet, so putting the old bound back undoes everything on failure.
    if (!CountElements(array, &new_count) || !DataBytes(array, &new_bytes) ||
        (data = std::calloc(1, new_bytes == 0 ? 1 : static_cast<std::size_t>(new_bytes))) ==
            nullptr) {
        array->rgsabound[0] = old_bound;
        return E_OUTOFMEMORY;
    }
    if (array->pvData != nullptr) {
        // Shrinking 3 x 4 to 3 x 2 keeps the first 6 of 12 elements and releases the last 6.
        // Growing keeps all the old ones, and the new ones stay zeroed.
        const ULONGLONG kept = new_count < old_count ? new_count : old_count;
        // The kept elements move as bytes, and what they own moves with them, so they must not be
        // released from the old block.
        std::memcpy(data, array->pvData, static_cast<std::size_t>(kept * array->cbElements));
        if (old_count > kept) {
            ReleaseElements(array->fFeatures,
                            static_cast<char*>(array->pvData) + kept * array->cbElements,
                            old_count - kept);
        }
        if (!HasInlineData(array)) std::free(array->pvData);
    }
    array->pvData = data;
    return S_OK;
}
