// The editor's object over the private-security holder: its information, its rights table, the
// empty-DACL question, read-only and title, access to the rights, and the error codes.
#include "permission_dialog.h"

#include "consolesnap/module.h"
#include "tool/system/authorization.h"

#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sddl.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "kernel/winerror.h"
#include "testing/ui/ui_script.h"
#include "user/access_editor.h"
#include "user/resource_loaders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Orvex::CPermissionDialog;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
namespace ui_host = platform::ui_host;

// SID of the effective user in the form for Unix accounts: uid 1000 gives S-1-22-1-1000.
// Descriptors built with it hold an entry for the account the test runs as.
std::wstring Me() { return L"S-1-22-1-" + std::to_wstring(geteuid()); }

// Gives owner, group and DACL as SDDL, the parts that the expected strings spell out; a SACL would
// not show. The conversion allocates the text, so it is copied and then freed with LocalFree.
std::wstring Sddl(PSECURITY_DESCRIPTOR descriptor) {
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1,
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &text, nullptr)) {
        // No descriptor converts to this text, so a failed conversion shows as a mismatch in the
        // comparison that called it.
        return L"?";
    }
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// A holder of the text's descriptor for this thread's impersonation token.
class Rights {
public:
    // EXPECT and not ASSERT throughout, because a fatal assertion returns from its function and
    // cannot be used in a constructor.
    explicit Rights(const std::wstring& text) {
        // OpenThreadToken fails on a thread that impersonates nobody, so the thread first takes on
        // a copy of the process's own token.
        EXPECT_TRUE(ImpersonateSelf(SecurityImpersonation));
        EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token_));
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            text.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
        // Built only now because it needs both the converted descriptor and the open token. The
        // conversion's memory belongs to the caller and goes on the next line; later reads go
        // through the holder.
        holder_.emplace(descriptor, token_, Orvex::ApplicationRightsMapping());
        LocalFree(descriptor);
    }
    // Undone in reverse order: the holder was given the token, so it goes before the handle is
    // closed, and the impersonation ends last.
    ~Rights() {
        holder_.reset();
        CloseHandle(token_);
        RevertToSelf();
    }
    // Borrowed pointer, valid only while this object lives. The tests declare the editor after the
    // Rights object, so the editor is released first.
    winapi::Authorization* holder() { return &*holder_; }
    HANDLE token() const { return token_; }

private:
    HANDLE token_ = nullptr;
    // Optional, since the constructor body has to produce its arguments first, and so that the
    // destructor can end it before the token is closed.
    std::optional<winapi::Authorization> holder_;
};

// Administrators have full control, 0xf03fe; the test's own user has 0x20288, which is 0x20000 |
// 0x200 | 0x80 | 0x8. The 0x20000 bit is READ_CONTROL, which lets this token read the descriptor.
// The entries are written as the conversion back to text prints them, since the tests compare
// strings.
const std::wstring kOriginal = L"O:SYG:SYD:(A;;0xf03fe;;;BA)(A;;0x20288;;;" + Me() + L")";

// Each row: what a person answers in the editor and at the question on an empty DACL, and the
// rights kept.
TEST(PermissionDialog, EditsThroughTheEditor) {
    struct Case {
        const char* name;
        const wchar_t* edited;
        int question;  // 0: none asked
        bool unchanged;
        std::wstring after;
    };
    // GR comes back as 0x20288, so generic rights are mapped before they are stored. The row
    // answered with No expects unchanged to be false although the rights stay kOriginal: the flag
    // does not say that the rights are equal. A null DACL grants access to everyone while an empty
    // one grants it to nobody, so only the empty one brings the question.
    const Case cases[] = {
        {"edited", L"O:SYG:SYD:(A;;GR;;;WD)", 0, false, L"O:SYG:SYD:(A;;0x20288;;;WD)"},
        {"not edited", nullptr, 0, true, kOriginal},
        {"empty, No keeps the rights", L"O:SYG:SYD:", IDNO, false, kOriginal},
        {"empty, Yes stores it", L"O:SYG:SYD:", IDYES, false, L"O:SYG:SYD:"},
        {"null DACL asks nothing", L"O:SYG:SYD:NO_ACCESS_CONTROL", 0, false,
         L"O:SYG:SYD:NO_ACCESS_CONTROL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rights rights(kOriginal);
        platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
        ASSERT_EQ(editor->Init(false, rights.holder(), L"", L"Антивирус Велтроны", rights.token()),
                  S_OK);
        UiScript script;
        // The scripted person presses OK with this text as the new descriptor; a null edited hands
        // the original text back.
        script.Answer(ui_host::QuestionKind::kEditSecurity,
                      {IDOK, c.edited != nullptr ? c.edited : kOriginal.c_str()});
        if (c.question != 0) script.AnswerMessageBox(c.question);
        EXPECT_TRUE(EditSecurity(nullptr, editor.get()));
        // The editor itself counts as the first question here, so the message box, when there is
        // one, is asked()[1].
        ASSERT_EQ(script.asked().size(), c.question != 0 ? 2U : 1U);
        if (c.question != 0) {
            EXPECT_NE(script.asked()[1].find(L"Вы запрещаете доступ к приложению всем"),
                      std::wstring::npos);
            EXPECT_NE(script.asked()[1].find(L"Корвейн"), std::wstring::npos);
        }
        EXPECT_EQ(editor->IsUnchanged(), c.unchanged);
        EXPECT_EQ(Sddl(rights.holder()->Descriptor()), c.after);
    }
}

// Each row: the Init arguments and what the editor is told.
TEST(PermissionDialog, ObjectInformation) {
    struct Case {
        bool readOnly;
        const wchar_t* server;
        DWORD flags;
        const wchar_t* title;
    };
    // 0x610 is SI_ADVANCED (0x10) | SI_NO_ACL_PROTECT (0x200) | SI_NO_TREE_APPLY (0x400);
    // read-only adds SI_READONLY (0x8) and gives 0x618. An empty server name and a null one count
    // alike: no suffix in the title and a null pszServerName.
    const Case cases[] = {
        {false, L"srv1", 0x610, L"Антивирус Велтроны (srv1)"},
        {true, L"", 0x618, L"Антивирус Велтроны"},
        {false, nullptr, 0x610, L"Антивирус Велтроны"},
    };
    for (const Case& c : cases) {
        Rights rights(kOriginal);
        platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
        editor->Init(c.readOnly, rights.holder(), c.server, L"Антивирус Велтроны", rights.token());
        SI_OBJECT_INFO info{};
        ASSERT_EQ(editor->GetObjectInformation(&info), S_OK);
        EXPECT_EQ(info.dwFlags, c.flags);
        EXPECT_EQ(info.hInstance, GetResourceInstance());
        EXPECT_STREQ(info.pszObjectName, c.title);
        if (c.server != nullptr && *c.server != L'\0') {
            EXPECT_STREQ(info.pszServerName, c.server);
        } else {
            EXPECT_EQ(info.pszServerName, nullptr);
        }
    }
}

// The thirteen rights by their names' string numbers, Full control first and the default.
TEST(PermissionDialog, RightsTable) {
    Rights rights(kOriginal);
    platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
    editor->Init(false, rights.holder(), nullptr, L"x", rights.token());
    PSI_ACCESS access = nullptr;
    ULONG count = 0;
    // Starts at a value other than the expected 0, so the check below proves that the call wrote
    // it. It is an index into the table, not a mask.
    ULONG defaultAccess = 7;
    ASSERT_EQ(editor->GetAccessRights(nullptr, 0, &access, &count, &defaultAccess), S_OK);
    struct Row {
        ACCESS_MASK mask;
        const wchar_t* name;
        DWORD flags;
    };
    // Flag 0x10000 (SI_ACCESS_SPECIFIC) lists a right on the advanced page, 0x20000
    // (SI_ACCESS_GENERAL) on the first page; Full control has both. The composite masks follow
    // from the single ones: 0x203FE is Full control without 0xD0000. Bit 0x100 is in both wide
    // masks but has no row of its own.
    const Row rows[] = {
        {0xF03FE, L"Полный контроль", 0x30000},   {0x2, L"Управление состоянием задачи", 0x10000},
        {0x10, L"Управление задачами", 0x10000},  {0x4, L"Изменение параметров", 0x10000},
        {0x8, L"Чтение параметров", 0x10000},     {0x20, L"Управление хранилищами", 0x10000},
        {0x40, L"Управление журналами", 0x10000}, {0x80, L"Чтение журналов", 0x10000},
        {0x200, L"Чтение статистики", 0x10000},   {0x20000, L"Чтение прав", 0x10000},
        {0x40000, L"Изменение прав", 0x10000},    {0x20288, L"Чтение", 0x20000},
        {0x203FE, L"Изменение", 0x20000},
    };
    // Fatal, because the loop below indexes rows by count.
    ASSERT_EQ(count, std::size(rows));
    EXPECT_EQ(defaultAccess, 0U);
    for (ULONG i = 0; i < count; ++i) {
        EXPECT_EQ(access[i].mask, rows[i].mask) << i;
        EXPECT_EQ(access[i].dwFlags, rows[i].flags) << i;
        EXPECT_EQ(*access[i].pguid, GUID_NULL) << i;
        // The name has to be a string number packed into the pointer; a real pointer cut down to
        // UINT below would load some other string.
        ASSERT_TRUE(IS_INTRESOURCE(access[i].pszName)) << i;
        wchar_t name[64] = {};
        LoadStringW(GetResourceInstance(),
                    static_cast<UINT>(reinterpret_cast<ULONG_PTR>(access[i].pszName)), name, 64);
        EXPECT_STREQ(name, rows[i].name) << i;
    }
    // Both generic bits are replaced by specific ones. Execute adds nothing to what read alone
    // maps to, 0x20288.
    ACCESS_MASK mask = GENERIC_READ | GENERIC_EXECUTE;
    EXPECT_EQ(editor->MapGeneric(nullptr, nullptr, &mask), S_OK);
    EXPECT_EQ(mask, 0x20288U);
    PSI_INHERIT_TYPE types = nullptr;
    ULONG typeCount = 3;
    EXPECT_EQ(editor->GetInheritTypes(&types, &typeCount), E_NOTIMPL);
}

// A token that may not read the rights gets E_ACCESSDENIED, and the editor fails with it.
TEST(PermissionDialog, TokenWithoutReadControl) {
    // 0x8 lacks READ_CONTROL, and the owner is SYSTEM: an owner would be granted that right
    // without any entry.
    Rights rights(L"O:SYG:SYD:(A;;0x8;;;" + Me() + L")");
    platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
    editor->Init(false, rights.holder(), nullptr, L"x", rights.token());
    // A non-null start value shows that the failing call clears the pointer and leaves the caller
    // nothing to free.
    PSECURITY_DESCRIPTOR descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
    EXPECT_EQ(editor->GetSecurity(DACL_SECURITY_INFORMATION, &descriptor, FALSE), E_ACCESSDENIED);
    EXPECT_EQ(descriptor, nullptr);
}

// A descriptor without a DACL has no list to count: nothing is asked and its parts are merged.
TEST(PermissionDialog, AbsentDaclAsksNothing) {
    Rights rights(kOriginal);
    platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
    editor->Init(false, rights.holder(), nullptr, L"x", rights.token());
    PSECURITY_DESCRIPTOR group = nullptr;
    // Only a group, with no DACL part at all, which differs from the present but empty list that
    // brings the question.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"G:BA", SDDL_REVISION_1,
                                                                     &group, nullptr));
    UiScript script;
    EXPECT_EQ(editor->SetSecurity(GROUP_SECURITY_INFORMATION, group), S_OK);
    LocalFree(group);
    EXPECT_TRUE(script.asked().empty());
    EXPECT_FALSE(editor->IsUnchanged());
    // Only the group moved, from SY to BA; owner and DACL come from the rights held before.
    EXPECT_EQ(Sddl(rights.holder()->Descriptor()),
              L"O:SYG:BAD:(A;;0xf03fe;;;BA)(A;;0x20288;;;" + Me() + L")");
}

// The holder's codes: positive as Windows errors, negative unchanged, 0 a failure.
TEST(PermissionDialog, ErrorCodes) {
    // ERROR_INVALID_OWNER is 1307, 0x51B, and gets the 0x8007 prefix. 0x80004005 is negative as a
    // signed number and passes through. A 0 has to become E_FAIL, since as an HRESULT it would
    // read as success.
    EXPECT_EQ(Orvex::detail::HresultOfErrorCode(ERROR_INVALID_OWNER),
              static_cast<HRESULT>(0x8007051B));
    EXPECT_EQ(Orvex::detail::HresultOfErrorCode(0x80004005), static_cast<HRESULT>(0x80004005));
    EXPECT_EQ(Orvex::detail::HresultOfErrorCode(0), E_FAIL);
}

}  // namespace

namespace {

using platform::testing::ui::SheetDriver;

constexpr int kTrusteeList = 0x500;
constexpr int kRemoveTrustee = 0x502;
// The first of consecutive ids, one box for each general right.
constexpr int kAllowBox = 0x510;

// Removing every trustee in the sheet asks text 440: Нет keeps the sheet and the rights, Да
// stores the empty DACL.
TEST(PermissionSheet, EmptyDaclAsksFirst) {
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Да" : "Нет");
        Rights rights(kOriginal);
        platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
        editor->Init(false, rights.holder(), nullptr, L"Антивирус Велтроны", rights.token());
        std::wstring title;
        std::vector<std::wstring> names;
        UiScript script;
        script.WhenSheet([&](SheetDriver& s) {
            wchar_t text[128] = {};
            GetWindowTextW(s.sheet(), text, 128);
            title = text;
            DialogDriver d(s.Page());
            // The general rights by the names the resource module gives their numbers.
            for (int id = kAllowBox; GetDlgItem(s.Page(), id) != nullptr; ++id) {
                names.push_back(d.Text(id));
            }
            // Two clicks, one for each of the two trustees in kOriginal, leave the list empty
            // before OK.
            d.Click(kRemoveTrustee).Click(kRemoveTrustee);
            d.Pump();
            s.Ok();
        });
        script.AnswerMessageBox(answer);
        // After No the sheet is still open, so a second step has to close it; after Yes it is gone
        // and a step left over would fail script.done().
        if (answer == IDNO) script.WhenSheet([](SheetDriver& s) { s.Cancel(); });
        EXPECT_TRUE(EditSecurity(nullptr, editor.get()));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(title, L"Разрешения для Антивирус Велтроны");
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Полный контроль", L"Чтение", L"Изменение"}));
        // Steps that drive the sheet do not count as questions here, so the message box is the
        // only entry.
        ASSERT_EQ(script.asked().size(), 1U);
        EXPECT_NE(script.asked()[0].find(L"Вы запрещаете доступ к приложению всем"),
                  std::wstring::npos);
        // False after No as well, although the rights are then still kOriginal.
        EXPECT_FALSE(editor->IsUnchanged());
        EXPECT_EQ(Sddl(rights.holder()->Descriptor()),
                  answer == IDYES ? std::wstring(L"O:SYG:SYD:") : kOriginal);
    }
}

// With SI_READONLY the sheet's controls are disabled and the rights stay.
TEST(PermissionSheet, ReadOnly) {
    Rights rights(kOriginal);
    platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
    editor->Init(true, rights.holder(), L"srv1", L"Антивирус Велтроны", rights.token());
    std::wstring title;
    // Starts as true so that the test fails if the sheet never opens and the step below does not
    // run.
    bool anyEnabled = true;
    UiScript script;
    script.WhenSheet([&](SheetDriver& s) {
        wchar_t text[128] = {};
        GetWindowTextW(s.sheet(), text, 128);
        title = text;
        anyEnabled = false;
        for (const int id : {0x501, kRemoveTrustee, kAllowBox, kAllowBox + 1, 0x540}) {
            anyEnabled = anyEnabled || IsWindowEnabled(GetDlgItem(s.Page(), id)) != FALSE;
        }
        s.Ok();
    });
    EXPECT_TRUE(EditSecurity(nullptr, editor.get()));
    EXPECT_EQ(title, L"Разрешения для Антивирус Велтроны (srv1)");
    EXPECT_FALSE(anyEnabled);
    EXPECT_TRUE(editor->IsUnchanged());
    EXPECT_EQ(Sddl(rights.holder()->Descriptor()), kOriginal);
}

// A token that may not read the rights: the editor tells why and opens nothing.
TEST(PermissionSheet, AccessDeniedIsTold) {
    Rights rights(L"O:SYG:SYD:(A;;0x8;;;" + Me() + L")");
    platform::com_ptr<CPermissionDialog> editor = platform::MakeRefCounted<CPermissionDialog>();
    editor->Init(false, rights.holder(), nullptr, L"Антивирус Велтроны", rights.token());
    UiScript script;
    script.AnswerMessageBox(IDOK);
    EXPECT_FALSE(EditSecurity(nullptr, editor.get()));
    // The last error holds the whole HRESULT, 0x80070005, and not the bare Windows code 5.
    EXPECT_EQ(static_cast<HRESULT>(GetLastError()), E_ACCESSDENIED);
    ASSERT_EQ(script.asked().size(), 1U);
    // rfind from position 0 matches only at the start, so the box has to carry the object's name
    // as its title.
    EXPECT_EQ(script.asked()[0].rfind(L"message box: Антивирус Велтроны | ", 0), 0U);
    (void)kTrusteeList;
}

}  // namespace
