// The console stream: its bytes, the reader over cut, damaged and hostile streams, the writer
// that stops at a failed write, the "/avserver:" option and a round trip through a console file.
#include "console_stream.h"

#include "consolesnap/class_ids.h"
#include "ole/persist.h"
#include "ole/stream.h"

#include "com/activation.h"
#include "com/guid.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "com/safearray_view.h"
#include "mmc/console_file.h"
#include "testing/command_line.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Orvex::ConsoleStreamState;
using platform::com_ptr;
using platform::unique_bstr;
using platform::unique_variant;

// Bytes written as hex pairs; blanks are for the reader.
Bytes Hex(const char* text) {
    Bytes bytes;
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        unsigned value = 0;
        std::sscanf(p, "%2x", &value);
        bytes.push_back(static_cast<BYTE>(value));
        p += 2;
    }
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

com_ptr<IStream> StreamOf(const Bytes& bytes) {
    com_ptr<IStream> stream;
    stream.attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
    return stream;
}

Bytes BytesOf(IStream* stream) {
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    Bytes bytes(stat.cbSize.QuadPart);
    if (bytes.empty()) return bytes;
    LARGE_INTEGER start{};
    EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    return bytes;
}

ULONGLONG PositionOf(IStream* stream) {
    LARGE_INTEGER none{};
    ULARGE_INTEGER position{};
    EXPECT_EQ(stream->Seek(none, STREAM_SEEK_CUR, &position), S_OK);
    return position.QuadPart;
}

unique_bstr Bstr(const wchar_t* text) { return unique_bstr(SysAllocString(text)); }

// An array of VARIANT with the elements, each taken over.
unique_variant ArrayOf(std::vector<unique_variant> elements) {
    platform::safearray_builder array;
    EXPECT_EQ(array.create(VT_VARIANT, elements.size()), S_OK);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        array.data<VARIANT>()[i] = elements[i].release();
    }
    unique_variant value;
    EXPECT_EQ(array.move_into(value.get()), S_OK);
    return value;
}

unique_variant Value(VARTYPE vt, LONGLONG raw) {
    unique_variant value;
    value->vt = vt;
    value->llVal = raw;
    return value;
}

unique_variant Text(const wchar_t* text) {
    unique_variant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(text);
    return value;
}

std::wstring TextOf(BSTR text) {
    if (text == nullptr) return L"null";
    return L"\"" + std::wstring(text, SysStringLen(text)) + L"\"";
}

std::wstring ElementText(const VARIANT& element) {
    if (element.vt == VT_EMPTY) return L"0";
    if (element.vt == VT_BSTR) return L"8:" + TextOf(element.bstrVal);
    return std::to_wstring(element.vt) + L":" + std::to_wstring(element.llVal);
}

std::wstring ViewText(const VARIANT& view) {
    if (view.vt == VT_EMPTY) return L"empty";
    if (view.vt != (VT_ARRAY | VT_VARIANT)) return L"vt " + std::to_wstring(view.vt);
    LONG lower = -1;
    EXPECT_EQ(SafeArrayGetLBound(view.parray, 1, &lower), S_OK);
    platform::safearray_view elements;
    EXPECT_EQ(elements.open(view.parray, 1, sizeof(VARIANT), VT_VARIANT), S_OK);
    std::wstring text = L"from " + std::to_wstring(lower) + L" [";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        text += (i == 0 ? L"" : L", ") + ElementText(elements.data<VARIANT>()[i]);
    }
    return text + L"]";
}

// The twelve fields as texts, in stream order.
std::vector<std::wstring> Fields(const ConsoleStreamState& state) {
    std::vector<std::wstring> fields = {
        std::to_wstring(state.local),      std::to_wstring(state.displayMode),
        TextOf(state.computer.get()),      TextOf(state.quarantineSorting.get()),
        TextOf(state.backupSorting.get()), TextOf(state.lastFolder.get())};
    for (const unique_variant& view : state.listViews) fields.push_back(ViewText(*view.get()));
    fields.push_back(std::to_wstring(state.useCredentials));
    fields.push_back(TextOf(state.userName.get()));
    return fields;
}

std::string Narrow(const std::vector<std::wstring>& fields) {
    std::string text;
    for (const std::wstring& field : fields) {
        for (const wchar_t c : field) text += c < 0x80 ? static_cast<char>(c) : '?';
        text += " | ";
    }
    return text;
}

// Remote, with an account and every kind of field value, and the bytes it is written as.
ConsoleStreamState RemoteState() {
    ConsoleStreamState state;
    state.local = 0;
    state.displayMode = 1;
    state.computer = Bstr(L"server1");
    state.quarantineSorting = Bstr(L"Name");
    state.backupSorting = Bstr(L"");
    std::vector<unique_variant> quarantine;
    quarantine.push_back(Value(VT_I4, 7));
    quarantine.push_back(Text(L"Тип"));
    quarantine.push_back(Value(VT_BOOL, 0xFFFF));
    state.listViews[0] = ArrayOf(std::move(quarantine));
    state.listViews[2] = ArrayOf({});
    std::vector<unique_variant> audit;
    audit.push_back(Value(VT_R8, 0x3FF8000000000000));  // 1.5
    state.listViews[3] = ArrayOf(std::move(audit));
    state.useCredentials = 1;
    state.userName = Bstr(L"admin");
    return state;
}

// The fields of RemoteState one by one.
const std::vector<Bytes>& RemoteFields() {
    static const std::vector<Bytes> fields = {
        Hex("00000000"),
        Hex("01000000"),
        Hex("10000000 7300 6500 7200 7600 6500 7200 3100 0000"),
        Hex("0a000000 4e00 6100 6d00 6500 0000"),
        Hex("02000000 0000"),
        Hex("00000000"),
        Hex("03000000 0300 07000000 0800 08000000 2204 3804 3f04 0000 0b00 ffff"),
        Hex("00000000"),
        Hex("00000000"),
        Hex("01000000 0500 000000000000f83f"),
        Hex("01000000"),
        Hex("0c000000 6100 6400 6d00 6900 6e00 0000"),
    };
    return fields;
}

Bytes RemoteBytes() {
    Bytes all;
    for (const Bytes& field : RemoteFields()) all.insert(all.end(), field.begin(), field.end());
    return all;
}

// What a load leaves in fields it cannot read.
std::vector<std::wstring> LoadDefaults() {
    ConsoleStreamState state;
    state.displayMode = 1;
    return Fields(state);
}

ConsoleStreamState Load(const Bytes& bytes, HRESULT* hr) {
    ConsoleStreamState state;
    *hr = Orvex::LoadConsoleStream(StreamOf(bytes).get(), &state);
    return state;
}

// The golden forms: a local console of a new document, and a remote one with an account whose
// list views were partly never shown (count 0) and partly shown with no columns (count 0 too).
TEST(ConsoleStream, GoldenBytes) {
    com_ptr<IStream> local = StreamOf({});
    ASSERT_EQ(Orvex::SaveConsoleStream(local.get(), ConsoleStreamState{}), S_OK);
    EXPECT_EQ(BytesOf(local.get()), Hex("01000000 02000000 00000000 00000000 00000000 00000000"
                                        "00000000 00000000 00000000 00000000 00000000 00000000"));

    com_ptr<IStream> remote = StreamOf({});
    ASSERT_EQ(Orvex::SaveConsoleStream(remote.get(), RemoteState()), S_OK);
    EXPECT_EQ(BytesOf(remote.get()), RemoteBytes());
    EXPECT_EQ(Orvex::ConsoleStreamSizeMax(RemoteState()).QuadPart, 17u);
    EXPECT_EQ(Orvex::ConsoleStreamSizeMax(ConsoleStreamState{}).QuadPart, 10u);
}

// Null and empty texts stay apart (count 0 against 2); a list view never shown comes back as an
// empty array from 0, not as nothing.
TEST(ConsoleStream, LoadsWhatWasSaved) {
    HRESULT hr = E_UNEXPECTED;
    const ConsoleStreamState loaded = Load(RemoteBytes(), &hr);
    ASSERT_EQ(hr, S_OK);
    std::vector<std::wstring> expected = Fields(RemoteState());
    expected[7] = L"from 0 []";
    EXPECT_EQ(Fields(loaded), expected) << Narrow(Fields(loaded));
    EXPECT_EQ(expected[3], L"\"Name\"");
    EXPECT_EQ(expected[4], L"\"\"");
    EXPECT_EQ(expected[5], L"null");
    EXPECT_EQ(expected[6], L"from 0 [3:7, 8:\"Тип\", 11:65535]");
}

// Each element type comes back with its type and value; what has no fixed form goes as text.
TEST(ConsoleStream, ElementTypesRoundTrip) {
    std::vector<unique_variant> elements;
    for (const VARTYPE vt : {VT_I1, VT_UI1, VT_I2, VT_BOOL, VT_UI2}) {
        elements.push_back(Value(vt, 0x81));
    }
    for (const VARTYPE vt : {VT_I4, VT_R4, VT_ERROR, VT_UI4, VT_INT, VT_UINT}) {
        elements.push_back(Value(vt, 0x80000001));
    }
    for (const VARTYPE vt : {VT_R8, VT_CY, VT_DATE, VT_I8, VT_UI8}) {
        elements.push_back(Value(vt, 0x4010000000000001));
    }
    elements.push_back(Text(L"a\U0001F600b"));
    elements.push_back(Text(L""));
    elements.push_back(unique_variant());
    const unique_variant array = ArrayOf(std::move(elements));
    const std::wstring written = ViewText(*array.get());

    com_ptr<IStream> stream = StreamOf({});
    ASSERT_EQ(Orvex::WriteVariantArray(stream.get(), *array.get()), S_OK);
    const Bytes bytes = BytesOf(stream.get());
    // The character above U+FFFF as its surrogate pair, then the terminator.
    const Bytes pair = Hex("0800 0a000000 6100 3dd8 00de 6200 0000");
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), pair.begin(), pair.end()), bytes.end());

    unique_variant loaded;
    ASSERT_EQ(Orvex::ReadVariantArray(StreamOf(bytes).get(), loaded.get()), S_OK);
    EXPECT_EQ(ViewText(*loaded.get()), written);
}

// A stream cut anywhere keeps what came before the cut and the defaults after it; the last
// folder decides the result.
TEST(ConsoleStream, LoadOfCutStreams) {
    const Bytes all = RemoteBytes();
    const std::vector<std::wstring> full = Fields(RemoteState());
    std::vector<std::size_t> ends;
    std::size_t end = 0;
    for (const Bytes& field : RemoteFields()) ends.push_back(end += field.size());
    for (std::size_t cut = 0; cut < all.size(); ++cut) {
        SCOPED_TRACE(cut);
        HRESULT hr = E_UNEXPECTED;
        const ConsoleStreamState loaded = Load(Bytes(all.begin(), all.begin() + cut), &hr);
        if (cut < 8) {
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_EQ(Fields(loaded), Fields(ConsoleStreamState{})) << "untouched";
            continue;
        }
        std::size_t whole = 0;
        while (ends[whole] <= cut) ++whole;
        EXPECT_EQ(hr, whole >= 6 ? S_OK : E_FAIL);
        std::vector<std::wstring> expected = LoadDefaults();
        for (std::size_t i = 0; i < whole; ++i) expected[i] = full[i];
        if (whole > 7) expected[7] = L"from 0 []";
        EXPECT_EQ(Fields(loaded), expected) << Narrow(Fields(loaded));
    }
}

// The 8-byte stream: the flag and the display mode, nothing else, and the failure of the folder.
TEST(ConsoleStream, EightByteStream) {
    HRESULT hr = S_OK;
    const ConsoleStreamState loaded = Load(Hex("00000000 03000000"), &hr);
    EXPECT_EQ(hr, E_FAIL);
    std::vector<std::wstring> expected = LoadDefaults();
    expected[0] = L"0";
    expected[1] = L"3";
    EXPECT_EQ(Fields(loaded), expected);
}

std::atomic<int> g_objectsAsked{0};

// {5A0C35F2-61B8-4E0B-9A53-7F3C3F6C1A11}: a class the process knows, so that making it counts.
constexpr CLSID kCountedClass = {
    0x5A0C35F2, 0x61B8, 0x4E0B, {0x9A, 0x53, 0x7F, 0x3C, 0x3F, 0x6C, 0x1A, 0x11}};

HRESULT CountedClassObject(REFIID, void** object) noexcept {
    ++g_objectsAsked;
    *object = nullptr;
    return E_NOINTERFACE;
}

// Damaged and hostile list views: the array that fails is empty and every field after it keeps
// its default, though its bytes are there; no object is ever made from the class a file names.
TEST(ConsoleStream, LoadOfBadArrays) {
    platform::RegisterInprocClass(kCountedClass, &CountedClassObject);
    const std::vector<Bytes>& f = RemoteFields();
    const Bytes head = Join({f[0], f[1], f[2], f[3], f[4], f[5]});
    const Bytes tail = Join({f[7], f[8], f[9], f[10], f[11]});
    struct Case {
        const char* name;
        Bytes quarantineView;
    };
    const Case cases[] = {
        {"odd string count in an element",
         Hex("03000000 0300 07000000 0800 07000000 2204 3804 3f04 0000 0b00 ffff")},
        {"element of an unknown type", Hex("01000000 ff00 02000000 0000")},
        {"element by reference", Hex("01000000 0340 07000000")},
        {"nested array element", Hex("01000000 0c20 00000000")},
        {"object element of a known class",
         Hex("01000000 0d00 f2350c5a b861 0b4e 9a537f3c3f6c1a11 00000000")},
        {"dispatch element with no class", Hex("01000000 0900 00000000000000000000000000000000")},
        {"huge count", Hex("ffffffff 0300 07000000")},
        // 103 bytes are left after the count: room for 51 elements at most.
        {"count beyond the bytes left", Join({Hex("34000000"), Bytes(61, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = E_UNEXPECTED;
        const ConsoleStreamState loaded = Load(Join({head, c.quarantineView, tail}), &hr);
        EXPECT_EQ(hr, S_OK);
        std::vector<std::wstring> expected = LoadDefaults();
        const std::vector<std::wstring> full = Fields(RemoteState());
        for (std::size_t i = 0; i < 6; ++i) expected[i] = full[i];
        EXPECT_EQ(Fields(loaded), expected) << Narrow(Fields(loaded));
    }
    EXPECT_EQ(g_objectsAsked.load(), 0);
}

// An array read on its own gives the error of the element that stopped it, an object's
// included, and leaves nothing behind.
TEST(ConsoleStream, ArrayFieldErrors) {
    platform::RegisterInprocClass(kCountedClass, &CountedClassObject);
    struct Case {
        const char* name;
        Bytes bytes;
        HRESULT hr;
    };
    const Case cases[] = {
        {"object of a known class",
         Hex("01000000 0d00 f2350c5a b861 0b4e 9a537f3c3f6c1a11 00000000"), E_INVALIDARG},
        {"dispatch with no class", Hex("01000000 0900 00000000000000000000000000000000"),
         E_INVALIDARG},
        {"object after a number", Hex("02000000 0300 07000000 0d00 00000000"), E_INVALIDARG},
        {"string above 1 MiB", Hex("01000000 0800 02001000 0000"), STG_E_DOCFILECORRUPT},
        {"by reference", Hex("01000000 0340 07000000"), DISP_E_BADVARTYPE},
        {"count beyond the bytes left", Hex("05000000 0300"), E_FAIL},
        {"two numbers", Hex("02000000 0300 07000000 0200 0900"), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        com_ptr<IStream> stream = StreamOf(c.bytes);
        platform::unique_variant array;
        EXPECT_EQ(Orvex::ReadVariantArray(stream.get(), array.put()), c.hr);
        EXPECT_EQ(array->vt, SUCCEEDED(c.hr) ? VT_ARRAY | VT_VARIANT : VT_EMPTY);
    }
    EXPECT_EQ(g_objectsAsked.load(), 0);
}

// String fields as a table: null, empty, cut, odd and oversized counts; a failure frees the old
// value, leaves null and goes back to where the field began.
TEST(ConsoleStream, StringField) {
    struct Case {
        const char* name;
        Bytes bytes;
        HRESULT hr;
        const wchar_t* text;  // null: a null string
        ULONGLONG position;
    };
    Bytes atLimit = Hex("00001000");
    atLimit.resize(4 + 0x100000, 0x41);
    atLimit[atLimit.size() - 2] = 0;
    atLimit[atLimit.size() - 1] = 0;
    Bytes aboveLimit = Hex("02001000");
    aboveLimit.resize(4 + 0x100002, 0x41);
    const Case cases[] = {
        {"null", Hex("00000000 4100"), S_OK, nullptr, 4},
        {"empty", Hex("02000000 0000 4100"), S_OK, L"", 6},
        {"text", Hex("06000000 4100 0404 0000"), S_OK, L"AЄ", 10},
        {"surrogate pair", Hex("06000000 3dd8 00de 0000"), S_OK, L"\U0001F600", 10},
        {"count cut", Hex("020000"), E_FAIL, nullptr, 0},
        {"count of 1", Hex("01000000 0000"), E_FAIL, nullptr, 0},
        {"odd count", Hex("05000000 41004200 00"), E_FAIL, nullptr, 0},
        {"terminator cut", Hex("04000000 4100 00"), E_FAIL, nullptr, 0},
        {"characters cut", Hex("08000000 4100"), E_FAIL, nullptr, 0},
        {"above 1 MiB", aboveLimit, STG_E_DOCFILECORRUPT, nullptr, 0},
        {"huge count", Hex("ffffffff 0000"), STG_E_DOCFILECORRUPT, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        com_ptr<IStream> stream = StreamOf(c.bytes);
        BSTR text = SysAllocString(L"before");
        EXPECT_EQ(Orvex::ReadStreamString(stream.get(), &text), c.hr);
        EXPECT_EQ(TextOf(text), c.text == nullptr ? L"null" : TextOf(Bstr(c.text).get()));
        EXPECT_EQ(PositionOf(stream.get()), c.position);
        SysFreeString(text);
    }
    com_ptr<IStream> stream = StreamOf(atLimit);
    unique_bstr text;
    EXPECT_EQ(Orvex::ReadStreamString(stream.get(), text.put()), S_OK);
    EXPECT_EQ(SysStringLen(text.get()), 0x100000u / 2 - 1);
}

// Oversized and odd counts in the fields of the stream: the folder's failure is Load's.
TEST(ConsoleStream, LoadOfBadStrings) {
    const std::vector<Bytes>& f = RemoteFields();
    Bytes bigFolder = Hex("02001000");
    bigFolder.resize(4 + 0x100002, 0x41);
    struct Case {
        const char* name;
        Bytes bytes;
        HRESULT hr;
        std::size_t nullField;
    };
    const Case cases[] = {
        {"folder above 1 MiB", Join({f[0], f[1], f[2], f[3], f[4], bigFolder}),
         STG_E_DOCFILECORRUPT, 5},
        {"odd folder count", Join({f[0], f[1], f[2], f[3], f[4], Hex("03000000 410000")}), E_FAIL,
         5},
        {"huge computer count", Join({f[0], f[1], Hex("fffffff0"), Bytes(40, 0)}),
         STG_E_DOCFILECORRUPT, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = S_OK;
        const ConsoleStreamState loaded = Load(c.bytes, &hr);
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(Fields(loaded)[c.nullField], L"null");
    }
}

// A stream that takes budget bytes, then fails every write; it counts writes tried after that.
class FullStream final : public platform::RefCounted<IStream> {
public:
    explicit FullStream(std::size_t budget) : budget_(budget) {
        inner_.attach(SHCreateMemStream(nullptr, 0));
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* read) noexcept override {
        return inner_->Read(pv, cb, read);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* written) noexcept override {
        if (failed_ || written_ + cb > budget_) {
            if (failed_) ++afterFailure;
            failed_ = true;
            if (written != nullptr) *written = 0;
            return STG_E_MEDIUMFULL;
        }
        written_ += cb;
        return inner_->Write(pv, cb, written);
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept override {
        return inner_->Seek(move, origin, position);
    }
    HRESULT SetSize(ULARGE_INTEGER size) noexcept override { return inner_->SetSize(size); }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) noexcept override { return inner_->Stat(stat, flags); }
    HRESULT Clone(IStream**) noexcept override { return E_NOTIMPL; }

    IStream* inner() { return inner_.get(); }
    int afterFailure = 0;

private:
    std::size_t budget_;
    std::size_t written_ = 0;
    bool failed_ = false;
    com_ptr<IStream> inner_;
};

// A write that fails anywhere, the last field included, is Save's result, and nothing is
// written after it.
TEST(ConsoleStream, SaveStopsAtFailedWrite) {
    const Bytes all = RemoteBytes();
    for (std::size_t budget = 0; budget < all.size(); ++budget) {
        SCOPED_TRACE(budget);
        com_ptr<FullStream> stream = platform::MakeRefCounted<FullStream>(budget);
        EXPECT_EQ(Orvex::SaveConsoleStream(stream.get(), RemoteState()), STG_E_MEDIUMFULL);
        EXPECT_EQ(stream->afterFailure, 0);
        const Bytes written = BytesOf(stream->inner());
        EXPECT_LE(written.size(), budget);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), all.begin()));
    }
}

// A value that is not an array of VARIANT is written as count 0, so the fields after it keep
// their places.
TEST(ConsoleStream, OtherViewValuesAsCountZero) {
    unique_variant number = Value(VT_I4, 5);
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    unique_variant square;
    square->vt = VT_ARRAY | VT_VARIANT;
    square->parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (const unique_variant* value : {&number, &square}) {
        com_ptr<IStream> stream = StreamOf({});
        ASSERT_EQ(Orvex::WriteVariantArray(stream.get(), *value->get()), S_OK);
        EXPECT_EQ(BytesOf(stream.get()), Hex("00000000"));
    }
}

// An object that saves itself as three bytes, under kCountedClass.
class SavedObject final : public platform::RefCounted<IPersistStream> {
public:
    HRESULT GetClassID(CLSID* clsid) noexcept override {
        *clsid = kCountedClass;
        return S_OK;
    }
    HRESULT IsDirty() noexcept override { return S_FALSE; }
    HRESULT Load(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream* stream, BOOL) noexcept override {
        return stream->Write("abc", 3, nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
};

// Objects are written as the persistence of objects has them: the null class id for none, the
// class id and the object's own bytes; one that cannot save itself fails the write.
TEST(ConsoleStream, ObjectElementsAsWritten) {
    com_ptr<SavedObject> saved = platform::MakeRefCounted<SavedObject>();
    com_ptr<IStream> notPersistable = StreamOf({});
    struct Case {
        const char* name;
        VARTYPE vt;
        IUnknown* object;
        HRESULT hr;
        Bytes bytes;
    };
    const Case cases[] = {
        {"no object", VT_UNKNOWN, nullptr, S_OK,
         Hex("01000000 0d00 00000000000000000000000000000000")},
        {"no dispatch", VT_DISPATCH, nullptr, S_OK,
         Hex("01000000 0900 00000000000000000000000000000000")},
        {"saved object", VT_UNKNOWN, saved.get(), S_OK,
         Hex("01000000 0d00 f2350c5a b861 0b4e 9a537f3c3f6c1a11 616263")},
        {"object that cannot save itself", VT_UNKNOWN, notPersistable.get(), E_NOINTERFACE,
         Hex("01000000 0d00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unique_variant element;
        element->vt = c.vt;
        element->punkVal = c.object;
        if (c.object != nullptr) c.object->AddRef();
        std::vector<unique_variant> elements;
        elements.push_back(std::move(element));
        const unique_variant array = ArrayOf(std::move(elements));
        com_ptr<IStream> stream = StreamOf({});
        EXPECT_EQ(Orvex::WriteVariantArray(stream.get(), *array.get()), c.hr);
        EXPECT_EQ(BytesOf(stream.get()), c.bytes);
    }
}

// "/avserver:" puts its computer in place of the saved one and makes the console remote.
TEST(ConsoleStream, ServerOptionOnTheCommandLine) {
    struct Case {
        const wchar_t* line;
        const wchar_t* computer;  // as loaded
        const wchar_t* local;
    };
    const Case cases[] = {
        {L"mmc.exe /avserver:server2", L"\"server2\"", L"0"},
        {L"mmc.exe /avserver:server2 console.msc", L"\"server2\"", L"0"},
        {L"mmc.exe /avserver: server2", L"\"\"", L"0"},
        {L"mmc.exe /avserver:", L"\"\"", L"0"},
        {L"mmc.exe /AVSERVER:server2", L"\"server1\"", L"0"},
        {L"mmc.exe /Avserver:server2", L"\"server1\"", L"0"},
        {L"\"c:\\a b\\mmc.exe\" c.msc -x/avserver:srv3/x -y", L"\"srv3/x\"", L"0"},
        {L"mmc.exe /avserver:a\tb \"c\"", L"\"a\tb\"", L"0"},
        {L"mmc.exe /avserver:\"srv 4\"", L"\"\"srv\"", L"0"},
        {L"mmc.exe console.msc", L"\"server1\"", L"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow({c.line}));
        platform::testing::CommandLineOverride line(c.line);
        HRESULT hr = E_UNEXPECTED;
        const ConsoleStreamState loaded = Load(RemoteBytes(), &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(Fields(loaded)[2], c.computer);
        EXPECT_EQ(Fields(loaded)[0], c.local);
    }
    // A local console becomes remote; with no saved computer the option still applies.
    platform::testing::CommandLineOverride line(L"mmc.exe /avserver:server9");
    HRESULT hr = E_UNEXPECTED;
    const ConsoleStreamState loaded = Load(Hex("01000000 02000000"), &hr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(Fields(loaded)[0], L"0");
    EXPECT_EQ(Fields(loaded)[2], L"\"server9\"");
}

class Node final : public Orvex::IListSortingSource {
public:
    explicit Node(const wchar_t* sorting) : sorting_(sorting) {}
    bool GetCurrentSorting(unique_bstr* sorting) override {
        if (sorting_ == nullptr) return false;
        sorting->reset(SysAllocString(sorting_));
        return true;
    }

private:
    const wchar_t* sorting_;
};

// The live list control's sorting wins over the one the connector keeps.
TEST(ConsoleStream, SortingOfLiveControl) {
    struct Case {
        const wchar_t* control;  // null: no control
        bool node;
        const wchar_t* stored;
        const wchar_t* saved;
    };
    const Case cases[] = {
        {L"Date desc", true, L"Name", L"\"Date desc\""},
        {L"", true, L"Name", L"\"\""},
        {nullptr, true, L"Name", L"\"Name\""},
        {nullptr, false, L"Name", L"\"Name\""},
        {nullptr, true, nullptr, L"null"},
    };
    for (const Case& c : cases) {
        Node node(c.control);
        unique_bstr stored = c.stored ? Bstr(c.stored) : unique_bstr();
        EXPECT_EQ(TextOf(Orvex::PickListSorting(c.node ? &node : nullptr, stored.get()).get()),
                  c.saved);
    }
}

class ConsoleFileRoundTrip : public platform::testing::TempFolderTest {};

// Saved into a console file on disk and read back from it, the state is the same.
TEST_F(ConsoleFileRoundTrip, ThroughAFile) {
    com_ptr<IStream> saved = StreamOf({});
    ASSERT_EQ(Orvex::SaveConsoleStream(saved.get(), RemoteState()), S_OK);
    platform::mmc::ConsoleFile file;
    file.snapin = CLSID_OrvexSnapIn;
    file.snapin_state = BytesOf(saved.get());
    Bytes bytes;
    ASSERT_EQ(platform::mmc::WriteConsoleFile(file, &bytes), S_OK);
    const std::filesystem::path path = root() / "console.msc";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::mmc::ConsoleFile opened;
    ASSERT_EQ(platform::mmc::ReadConsoleFile(read.data(), read.size(), &opened).hr, S_OK);
    HRESULT hr = E_UNEXPECTED;
    const ConsoleStreamState loaded = Load(opened.snapin_state, &hr);
    ASSERT_EQ(hr, S_OK);
    std::vector<std::wstring> expected = Fields(RemoteState());
    expected[7] = L"from 0 []";
    EXPECT_EQ(Fields(loaded), expected);

    com_ptr<IStream> again = StreamOf({});
    ASSERT_EQ(Orvex::SaveConsoleStream(again.get(), loaded), S_OK);
    EXPECT_EQ(BytesOf(again.get()), opened.snapin_state) << "saved again, the same bytes";
}

// Null arguments are refused without touching anything.
TEST(ConsoleStream, NullArguments) {
    ConsoleStreamState state;
    EXPECT_EQ(Orvex::LoadConsoleStream(nullptr, &state), E_INVALIDARG);
    EXPECT_EQ(Orvex::LoadConsoleStream(StreamOf(RemoteBytes()).get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(Orvex::SaveConsoleStream(nullptr, state), E_INVALIDARG);
    EXPECT_EQ(Orvex::ReadStreamString(StreamOf({}).get(), nullptr), E_POINTER);
    EXPECT_EQ(Orvex::ReadVariantArray(StreamOf({}).get(), nullptr), E_POINTER);
}

}  // namespace
