// The console stream's reader and writer. Fields are little-endian and back to back; a reader
// checks every count against the bytes left before it makes anything.
#include "console_stream.h"

#include "ole/persist.h"

#include "com/guid.h"
#include "com/result.h"
#include "com/safearray.h"
#include "com/safearray_view.h"
#include "kernel/command_line.h"
#include "kernel/utf16.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace Orvex {

namespace {

// Bytes of a value of a fixed-size type, 0 for the types written otherwise.
ULONG FixedValueSize(VARTYPE vt) {
    // A 0 makes ReadVariant and WriteVariant store the value as text or handle it apart, so moving
    // a type in or out of these cases changes its bytes, and streams written before no longer read
    // back.
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_BOOL:
        case VT_UI2:
            return 2;
        case VT_I4:
        case VT_R4:
        case VT_ERROR:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
            return 4;
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_I8:
        case VT_UI8:
            return 8;
        default:
            return 0;
    }
}

// IStream::Read may succeed with fewer bytes than asked when the stream ends, so the count is
// compared as well; a short read becomes E_FAIL, by which time the stream has moved on.
HRESULT ReadExact(IStream* stream, void* bytes, ULONG size) {
    ULONG read = 0;
    RETURN_IF_FAILED(stream->Read(bytes, size, &read));
    return read == size ? S_OK : E_FAIL;
}

HRESULT WriteAll(IStream* stream, const void* bytes, ULONG size) {
    ULONG written = 0;
    RETURN_IF_FAILED(stream->Write(bytes, size, &written));
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// Put together byte by byte, low byte first, whatever the order of the host: 10 01 00 00 gives
// 0x110, which is 272. *value keeps its old content on failure, which is how LoadConsoleStream
// lets useCredentials stay at its default.
HRESULT ReadULong(IStream* stream, ULONG* value) {
    std::array<BYTE, 4> bytes{};
    RETURN_IF_FAILED(ReadExact(stream, bytes.data(), 4));
    *value = static_cast<ULONG>(bytes[0]) | static_cast<ULONG>(bytes[1]) << 8 |
             static_cast<ULONG>(bytes[2]) << 16 | static_cast<ULONG>(bytes[3]) << 24;
    return S_OK;
}

void AppendULong(std::vector<BYTE>& bytes, ULONG value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<BYTE>(value >> shift));
}

HRESULT WriteULong(IStream* stream, ULONG value) {
    std::vector<BYTE> bytes;
    AppendULong(bytes, value);
    return WriteAll(stream, bytes.data(), 4);
}

HRESULT Position(IStream* stream, ULARGE_INTEGER* position) {
    LARGE_INTEGER none{};
    return stream->Seek(none, STREAM_SEEK_CUR, position);
}

HRESULT MoveTo(IStream* stream, ULARGE_INTEGER position) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position.QuadPart);
    return stream->Seek(to, STREAM_SEEK_SET, nullptr);
}

// A position may lie past the end of a stream; the answer is then 0, since the unsigned difference
// would wrap to a huge count and defeat the checks of ReadStringField and ReadVariantArray.
HRESULT BytesLeft(IStream* stream, ULONGLONG* left) {
    STATSTG stat{};
    RETURN_IF_FAILED(stream->Stat(&stat, STATFLAG_NONAME));
    ULARGE_INTEGER position{};
    RETURN_IF_FAILED(Position(stream, &position));
    const ULONGLONG size = stat.cbSize.QuadPart;
    *left = size > position.QuadPart ? size - position.QuadPart : 0;
    return S_OK;
}

// The count covers the characters and the two-byte terminator: for two characters it is 6, of
// which 4 are read as text and 2 as the terminator, whose value is not looked at. A failure may
// leave the stream in the middle of the field; ReadStreamString moves it back.
HRESULT ReadStringField(IStream* stream, BSTR* target) {
    ULONG count = 0;
    RETURN_IF_FAILED(ReadULong(stream, &count));
    if (count == 0) return S_OK;
    if (count > kConsoleStringMaxBytes) return STG_E_DOCFILECORRUPT;
    if (count % 2 != 0) return E_FAIL;
    ULONGLONG left = 0;
    RETURN_IF_FAILED(BytesLeft(stream, &left));
    if (count > left) return E_FAIL;
    // The checks above leave an even count of at least 2, so the subtraction cannot wrap; a count
    // of 2 is the empty string, which skips the first read.
    std::vector<BYTE> bytes(count - 2);
    if (!bytes.empty()) RETURN_IF_FAILED(ReadExact(stream, bytes.data(), count - 2));
    std::array<BYTE, 2> terminator{};
    RETURN_IF_FAILED(ReadExact(stream, terminator.data(), 2));
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    const std::wstring text = platform::Utf16ToWide(units);
    *target = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *target != nullptr ? S_OK : E_OUTOFMEMORY;
}

// One element into *element, which is VT_EMPTY before and after a failure.
HRESULT ReadVariant(IStream* stream, VARIANT* element) {
    std::array<BYTE, 2> code{};
    RETURN_IF_FAILED(ReadExact(stream, code.data(), 2));
    const auto vt = static_cast<VARTYPE>(code[0] | code[1] << 8);
    // Objects are never made from what a file names.
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return E_INVALIDARG;
    if ((vt & (VT_BYREF | VT_ARRAY | VT_VECTOR | VT_RESERVED)) != 0) return DISP_E_BADVARTYPE;
    if (const ULONG size = FixedValueSize(vt); size != 0) {
        // The bytes go to the low end of a zeroed 64-bit value, and since the members of the union
        // share one address, a little-endian host finds a 2-byte VT_I2 in its own member with
        // nothing stale above it.
        LONGLONG value = 0;
        RETURN_IF_FAILED(ReadExact(stream, &value, size));
        element->llVal = value;
        element->vt = vt;
        return S_OK;
    }
    platform::unique_bstr text;
    RETURN_IF_FAILED(ReadStreamString(stream, text.put()));
    if (vt == VT_BSTR) {
        element->bstrVal = text.release();
        element->vt = VT_BSTR;
        return S_OK;
    }
    VARIANT written;
    VariantInit(&written);
    written.vt = VT_BSTR;
    written.bstrVal = text.get();
    platform::unique_variant converted;
    RETURN_IF_FAILED(VariantChangeType(converted.get(), &written, 0, vt));
    if (converted->vt != vt) return DISP_E_BADVARTYPE;
    *element = converted.release();
    return S_OK;
}

HRESULT WriteObject(IStream* stream, IUnknown* object) {
    CLSID clsid = GUID_NULL;
    platform::com_ptr<IPersistStream> persist;
    if (object != nullptr) {
        RETURN_IF_FAILED(object->QueryInterface(IID_IPersistStream, persist.put_void()));
        RETURN_IF_FAILED(persist->GetClassID(&clsid));
    }
    std::vector<BYTE> bytes;
    AppendULong(bytes, clsid.Data1);
    for (const USHORT part : {clsid.Data2, clsid.Data3}) {
        bytes.push_back(static_cast<BYTE>(part));
        bytes.push_back(static_cast<BYTE>(part >> 8));
    }
    bytes.insert(bytes.end(), std::begin(clsid.Data4), std::end(clsid.Data4));
    RETURN_IF_FAILED(WriteAll(stream, bytes.data(), static_cast<ULONG>(bytes.size())));
    return persist ? persist->Save(stream, TRUE) : S_OK;
}

HRESULT WriteVariant(IStream* stream, const VARIANT& element) {
    if (V_ISBYREF(&element)) {
        platform::unique_variant value;
        RETURN_IF_FAILED(VariantCopyInd(value.get(), &element));
        return WriteVariant(stream, *value.get());
    }
    const std::array<BYTE, 2> code = {static_cast<BYTE>(element.vt),
                                      static_cast<BYTE>(element.vt >> 8)};
    if (const ULONG size = FixedValueSize(element.vt); size != 0) {
        std::array<BYTE, 10> bytes{code[0], code[1]};
        std::memcpy(bytes.data() + 2, &element.llVal, size);
        return WriteAll(stream, bytes.data(), size + 2);
    }
    if (element.vt == VT_BSTR) {
        RETURN_IF_FAILED(WriteAll(stream, code.data(), 2));
        return WriteStreamString(stream, element.bstrVal);
    }
    if (element.vt == VT_DISPATCH || element.vt == VT_UNKNOWN) {
        RETURN_IF_FAILED(WriteAll(stream, code.data(), 2));
        return WriteObject(stream, element.punkVal);
    }
    platform::unique_variant text;
    // Converted before the type code is written: a value with no text form fails here with nothing
    // of it on the stream. The code written is the original type, to which ReadVariant converts
    // the text back.
    RETURN_IF_FAILED(VariantChangeType(text.get(), &element, 0, VT_BSTR));
    RETURN_IF_FAILED(WriteAll(stream, code.data(), 2));
    return WriteStreamString(stream, text->bstrVal);
}

}  // namespace

HRESULT ReadStreamString(IStream* stream, BSTR* target) noexcept {
    if (target == nullptr) return E_POINTER;
    SysFreeString(*target);
    *target = nullptr;
    if (stream == nullptr) return E_POINTER;
    try {
        ULARGE_INTEGER start{};
        RETURN_IF_FAILED(Position(stream, &start));
        const HRESULT hr = ReadStringField(stream, target);
        if (FAILED(hr)) {
            SysFreeString(*target);
            *target = nullptr;
            static_cast<void>(MoveTo(stream, start));
        }
        return hr;
    }
    CATCH_RETURN()
}

HRESULT WriteStreamString(IStream* stream, BSTR text) noexcept {
    if (stream == nullptr) return E_POINTER;
    try {
        // Null and empty stay apart: null is the count 0 alone, four bytes, while an empty string
        // is the count 2 and a terminator, six bytes.
        if (text == nullptr) return WriteULong(stream, 0);
        const std::optional<std::u16string> units =
            platform::WideToUtf16(std::wstring_view(text, SysStringLen(text)));
        if (!units) return E_INVALIDARG;
        std::vector<BYTE> bytes;
        bytes.reserve(4 + units->size() * 2 + 2);
        // Two characters make a count of 6 and a field of ten bytes, count included. The length
        // came from SysStringLen, so zeros inside the text are kept.
        AppendULong(bytes, static_cast<ULONG>(units->size() * 2 + 2));
        for (const char16_t unit : *units) {
            bytes.push_back(static_cast<BYTE>(unit));
            bytes.push_back(static_cast<BYTE>(unit >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return WriteAll(stream, bytes.data(), static_cast<ULONG>(bytes.size()));
    }
    CATCH_RETURN()
}

HRESULT ReadVariantArray(IStream* stream, VARIANT* target) noexcept {
    if (target == nullptr) return E_POINTER;
    RETURN_IF_FAILED(VariantClear(target));
    if (stream == nullptr) return E_POINTER;
    try {
        ULONG count = 0;
        RETURN_IF_FAILED(ReadULong(stream, &count));
        // Every element takes its two type bytes at least.
        ULONGLONG left = 0;
        RETURN_IF_FAILED(BytesLeft(stream, &left));
        // Dividing the bytes left keeps the test free of overflow, which count * 2 in 32 bits
        // would not be. With 10 bytes left, at most 5 elements are believed.
        if (count > left / 2) return E_FAIL;
        platform::safearray_builder array;
        RETURN_IF_FAILED(array.create(VT_VARIANT, count));
        auto* elements = array.data<VARIANT>();
        // The first bad element ends the reading before move_into, so *target stays VT_EMPTY from
        // the clear above. The stream is not moved back, unlike after a failed string.
        for (ULONG i = 0; i < count; ++i) RETURN_IF_FAILED(ReadVariant(stream, &elements[i]));
        return array.move_into(target);
    }
    CATCH_RETURN()
}

HRESULT WriteVariantArray(IStream* stream, const VARIANT& value) noexcept {
    if (stream == nullptr) return E_POINTER;
    try {
        platform::safearray_view view;
        if (value.vt != (VT_ARRAY | VT_VARIANT) ||
            FAILED(view.open(value.parray, 1, sizeof(VARIANT), VT_VARIANT))) {
            return WriteULong(stream, 0);
        }
        const ULONG count = view.count();
        RETURN_IF_FAILED(WriteULong(stream, count));
        const VARIANT* elements = view.data<VARIANT>();
        for (ULONG i = 0; i < count; ++i) RETURN_IF_FAILED(WriteVariant(stream, elements[i]));
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT LoadConsoleStream(IStream* stream, ConsoleStreamState* state, bool* filled) noexcept {
    if (filled != nullptr) *filled = false;
    if (stream == nullptr || state == nullptr) return E_INVALIDARG;
    try {
        STATSTG stat{};
        RETURN_IF_FAILED(stream->Stat(&stat, STATFLAG_NONAME));
        if (stat.cbSize.QuadPart < 8) return E_INVALIDARG;

        // Everything is read into a local state and moved to *state near the end, so an early
        // return leaves the caller's state whole.
        ConsoleStreamState loaded;
        loaded.displayMode = 1;
        RETURN_IF_FAILED(ReadULong(stream, &loaded.local));
        RETURN_IF_FAILED(ReadULong(stream, &loaded.displayMode));
        // A failed string is no reason to stop: it stays null and ReadStreamString has put the
        // stream back, so the next field is tried from the same place. A stream that ends after
        // the first two numbers thus gives null strings.
        static_cast<void>(ReadStreamString(stream, loaded.computer.put()));
        if (const auto computer = FindServerOverride(GetCommandLineW())) {
            loaded.computer.reset(
                SysAllocStringLen(computer->data(), static_cast<UINT>(computer->size())));
            if (!loaded.computer) return E_OUTOFMEMORY;
            loaded.local = 0;
        }
        static_cast<void>(ReadStreamString(stream, loaded.quarantineSorting.put()));
        static_cast<void>(ReadStreamString(stream, loaded.backupSorting.put()));
        // Kept for the return value while the reading goes on. The call can therefore return an
        // error with *state filled, and callers tell the cases apart by *filled.
        const HRESULT result = ReadStreamString(stream, loaded.lastFolder.put());

        // A failed array leaves the fields after it as a short stream would.
        bool arraysRead = true;
        for (platform::unique_variant& view : loaded.listViews) {
            // Since ReadVariantArray does not move back, the stream may stand anywhere in the
            // field after a failure, and numbers read from there would be meaningless.
            if (FAILED(ReadVariantArray(stream, view.get()))) {
                arraysRead = false;
                break;
            }
        }
        if (arraysRead && SUCCEEDED(ReadULong(stream, &loaded.useCredentials))) {
            static_cast<void>(ReadStreamString(stream, loaded.userName.put()));
        }
        *state = std::move(loaded);
        if (filled != nullptr) *filled = true;
        return result;
    }
    CATCH_RETURN()
}

HRESULT SaveConsoleStream(IStream* stream, const ConsoleStreamState& state) noexcept {
    if (stream == nullptr) return E_INVALIDARG;
    // The order must match LoadConsoleStream field for field, as the stream has no tags or version
    // to tell fields apart. Absent strings and arrays are still written, as count 0. An error
    // leaves the earlier fields on the stream.
    RETURN_IF_FAILED(WriteULong(stream, state.local));
    RETURN_IF_FAILED(WriteULong(stream, state.displayMode));
    RETURN_IF_FAILED(WriteStreamString(stream, state.computer.get()));
    RETURN_IF_FAILED(WriteStreamString(stream, state.quarantineSorting.get()));
    RETURN_IF_FAILED(WriteStreamString(stream, state.backupSorting.get()));
    RETURN_IF_FAILED(WriteStreamString(stream, state.lastFolder.get()));
    for (const platform::unique_variant& view : state.listViews) {
        RETURN_IF_FAILED(WriteVariantArray(stream, *view.get()));
    }
    RETURN_IF_FAILED(WriteULong(stream, state.useCredentials));
    return WriteStreamString(stream, state.userName.get());
}

ULARGE_INTEGER ConsoleStreamSizeMax(const ConsoleStreamState& state) noexcept {
    ULARGE_INTEGER size{};
    size.QuadPart = SysStringLen(state.computer.get()) + 10u;
    return size;
}

platform::unique_bstr PickListSorting(IListSortingSource* node, BSTR stored) {
    platform::unique_bstr sorting;
    // The control's answer is taken as it is, even when it is a null string; stored is copied when
    // there is no answer, and the caller keeps its own string.
    if (node != nullptr && node->GetCurrentSorting(&sorting)) return sorting;
    if (stored != nullptr) sorting.reset(SysAllocStringLen(stored, SysStringLen(stored)));
    return sorting;
}

std::optional<std::wstring> FindServerOverride(std::wstring_view commandLine) {
    constexpr std::wstring_view kOption = L"/avserver:";
    // The first match anywhere in the line counts: "scan /avserver:SRV1 /x" gives SRV1. Quotes are
    // not understood, so a name ends at its first blank. An option followed directly by a blank
    // gives an empty string, not none, and LoadConsoleStream then still replaces the computer and
    // clears the local flag.
    const std::size_t found = commandLine.find(kOption);
    if (found == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view rest = commandLine.substr(found + kOption.size());
    return std::wstring(rest.substr(0, rest.find(L' ')));
}

}  // namespace Orvex
