// The directory object picker of the layer: what a script answers becomes a selection list in
// one block (its layout as golden bytes, the texts' pointers as offsets into the block), with
// SID paths for users and groups when asked and WinNT paths for well-known principals.
#include "com/activation.h"
#include "com/owners.h"
#include "kernel/computer_name.h"
#include "kernel/global_memory.h"
#include "shell/objsel.h"
#include "testing/ui/ui_script.h"
#include "user/clipboard_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;

struct Picked {
    HRESULT hr = E_UNEXPECTED;
    std::vector<BYTE> block;  // pointers replaced by their offsets into the block
    std::vector<std::vector<std::wstring>> items;  // name, path, class, UPN
};

// Picks the names (separated by NUL) with the scope's filters and flags.
Picked Pick(const std::wstring& names, ULONG scope_flags, ULONG uplevel, ULONG downlevel,
            ULONG options) {
    Picked picked;
    platform::com_ptr<IDsObjectPicker> picker;
    void* made = nullptr;
    picked.hr = CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IDsObjectPicker, &made);
    if (FAILED(picked.hr)) return picked;
    picker.attach(static_cast<IDsObjectPicker*>(made));
    DSOP_SCOPE_INIT_INFO scope{};
    scope.cbSize = sizeof scope;
    scope.flType = 7;
    scope.flScope = scope_flags;
    scope.FilterFlags.Uplevel.flBothModes = uplevel;
    scope.FilterFlags.flDownlevel = downlevel;
    DSOP_INIT_INFO info{};
    info.cbSize = sizeof info;
    info.cDsScopeInfos = 1;
    info.aDsScopeInfos = &scope;
    info.flOptions = options;
    picked.hr = picker->Initialize(&info);
    if (FAILED(picked.hr)) return picked;
    UiScript script;
    script.Answer(QuestionKind::kObjectPicker, {IDOK, names});
    IDataObject* raw = nullptr;
    picked.hr = picker->InvokeDialog(nullptr, &raw);
    if (picked.hr != S_OK) return picked;
    platform::com_ptr<IDataObject> data;
    data.attach(raw);
    FORMATETC format{
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_DSOP_DS_SELECTION_LIST)), nullptr,
        DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    picked.hr = data->GetData(&format, &medium);
    if (FAILED(picked.hr)) return picked;
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(medium.hGlobal));
    const SIZE_T size = GlobalSize(medium.hGlobal);
    picked.block.assign(bytes, bytes + size);
    const auto* list = reinterpret_cast<const DS_SELECTION_LIST*>(bytes);
    for (ULONG i = 0; i < list->cItems; ++i) {
        const DS_SELECTION& item = list->aDsSelection[i];
        picked.items.push_back({item.pwzName, item.pwzADsPath, item.pwzClass, item.pwzUPN});
        const std::size_t at = reinterpret_cast<const BYTE*>(&item) - bytes;
        for (std::size_t f = 0; f < 4; ++f) {
            std::uint64_t pointer = 0;
            std::memcpy(&pointer, picked.block.data() + at + f * sizeof(void*), sizeof pointer);
            const std::uint64_t offset = pointer - reinterpret_cast<std::uintptr_t>(bytes);
            std::memcpy(picked.block.data() + at + f * sizeof(void*), &offset, sizeof offset);
        }
    }
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return picked;
}

std::string Hex(const std::vector<BYTE>& bytes, std::size_t count) {
    std::string text;
    char pair[4];
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::wstring Computer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    return name;
}

// Two objects: the list's header and items as bytes (the count, no fetched attributes, the
// four text offsets, no attributes, the scope type), the texts one after another.
TEST(DsObjectPicker, SelectionListLayout) {
    const Picked picked =
        Pick(std::wstring(L"root\0Everyone", 13), 0x12, 0x30E, 0x80020007, DSOP_FLAG_MULTISELECT);
    ASSERT_EQ(picked.hr, S_OK);
    // cItems 2, cFetchedAttributes 0; item 0 at 8: name at 0x68 (after two 48-byte items),
    // path after "root" (texts of 4-byte characters), class, UPN, null attributes, the target
    // computer's scope; item 1 the same after item 0's texts.
    const std::string want =
        "0200000000000000"
        "6800000000000000"
        "7c00000000000000"
        "3401000000000000"
        "4801000000000000"
        "0000000000000000"
        "0100000000000000"
        "4c01000000000000"
        "7001000000000000"
        "e801000000000000"
        "0002000000000000"
        "0000000000000000"
        "01000000";
    EXPECT_EQ(Hex(picked.block, want.size() / 2), want);
    ASSERT_EQ(picked.items.size(), 2U);
    EXPECT_EQ(picked.items[0],
              (std::vector<std::wstring>{L"root", L"LDAP://<SID=01020000000000160100000000000000>",
                                         L"user", L""}));
    EXPECT_EQ(picked.items[1], (std::vector<std::wstring>{
                                   L"Everyone", L"WinNT://NT AUTHORITY/Everyone", L"group", L""}));
}

// Each row: a name answered, the options, and the item it gives.
TEST(DsObjectPicker, PathsByOptions) {
    const std::wstring computer = Computer();
    struct Case {
        const wchar_t* name;
        ULONG scope;
        ULONG uplevel;
        ULONG downlevel;
        std::vector<std::wstring> item;
    };
    const Case cases[] = {
        {L"root", 0x2, 0x2, 0x80000001, {L"root", L"WinNT://" + computer + L"/root", L"user", L""}},
        {L"SYSTEM",
         0x12,
         0x30E,
         0x80020007,
         {L"SYSTEM", L"WinNT://NT AUTHORITY/SYSTEM", L"group", L""}},
        {L"Administrators",
         0x12,
         0x30E,
         0x80020007,
         {L"Administrators", L"LDAP://<SID=01020000000000052000000020020000>", L"group", L""}},
        // A name without an account comes back as the script wrote it.
        {L"DOMAIN\\operator",
         0x2,
         0x2,
         0x80000001,
         {L"operator", L"WinNT://DOMAIN/operator", L"user", L""}},
        {L"SRV-07", 0x2, 0x800, 0x80000008, {L"SRV-07", L"WinNT://SRV-07", L"computer", L""}},
    };
    for (const Case& c : cases) {
        const Picked picked = Pick(c.name, c.scope, c.uplevel, c.downlevel, 0);
        ASSERT_EQ(picked.hr, S_OK) << c.name;
        ASSERT_EQ(picked.items.size(), 1U) << c.name;
        EXPECT_EQ(picked.items[0], c.item) << c.name;
    }
    // Cancel: S_FALSE and no data object.
    EXPECT_EQ(Pick(L"", 0x2, 0x2, 0x80000001, 0).hr, S_FALSE);
}

TEST(DsObjectPicker, RefusesBadOptions) {
    platform::com_ptr<IDsObjectPicker> picker;
    void* made = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IDsObjectPicker, &made),
              S_OK);
    picker.attach(static_cast<IDsObjectPicker*>(made));
    IDataObject* data = reinterpret_cast<IDataObject*>(1);
    EXPECT_EQ(picker->InvokeDialog(nullptr, &data), E_UNEXPECTED);
    EXPECT_EQ(data, nullptr);
    DSOP_INIT_INFO info{};
    EXPECT_EQ(picker->Initialize(&info), E_INVALIDARG);
    info.cbSize = sizeof info;
    EXPECT_EQ(picker->Initialize(&info), E_INVALIDARG) << "no scope";
    DSOP_SCOPE_INIT_INFO scope{};
    scope.cbSize = 40;
    info.cDsScopeInfos = 1;
    info.aDsScopeInfos = &scope;
    EXPECT_EQ(picker->Initialize(&info), E_INVALIDARG) << "a scope of another size";
    EXPECT_EQ(picker->Initialize(nullptr), E_INVALIDARG);
}

}  // namespace
