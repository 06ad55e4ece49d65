// The access-rights editor: the object's descriptor goes out as the question's text and the
// parts an answer changes come back through SetSecurity; a person edits the rights in the
// sheet, which stays open while the object refuses them.
#include "user/access_editor.h"

#include "idle_steps.h"

#include "ui_host/layer_dialogs.h"
#include "ui_host/modal_loop.h"
#include "ui_host/questions.h"

#include "com/ref_counted.h"
#include "controls/property_sheet.h"
#include "kernel/computer_name.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sddl.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/input.h"
#include "user/message.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;

// An object that hands out a descriptor and records what the editor does with it.
class Rights final : public platform::RefCounted<ISecurityInformation> {
public:
    // The SDDL text is kept as given and parsed anew on each GetSecurity, while the flags go out
    // unchanged in GetObjectInformation and decide what the editor offers.
    Rights(std::wstring sddl, DWORD flags) : sddl_(std::move(sddl)), flags_(flags) {}

    // The structure is cleared first, so the fields not set here reach the editor as null or zero.
    // The name is a pointer into name_, so this object must stay alive as long as the editor shows
    // it.
    HRESULT GetObjectInformation(PSI_OBJECT_INFO info) noexcept override {
        *info = SI_OBJECT_INFO{};
        info->dwFlags = flags_;
        info->pszObjectName = name_.data();
        return S_OK;
    }
    // A descriptor handed out here is allocated by the conversion and belongs to the caller, who
    // frees it with LocalFree. Text that does not parse gives E_FAIL.
    HRESULT GetSecurity(SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR* descriptor,
                        BOOL) noexcept override {
        // Logged before get_result is looked at, so a refused read leaves its entry too.
        calls.push_back(L"get " + std::to_wstring(parts));
        if (FAILED(get_result)) return get_result;
        return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl_.c_str(), SDDL_REVISION_1,
                                                                    descriptor, nullptr)
                   ? S_OK
                   : E_FAIL;
    }
    // The descriptor is written back as SDDL limited to the given parts, so a log entry shows both
    // which parts were set and what they held, such as "set 4 D:(A;;0xf03fe;;;BA)".
    HRESULT SetSecurity(SECURITY_INFORMATION parts,
                        PSECURITY_DESCRIPTOR descriptor) noexcept override {
        // Starts as null so that a failed conversion is logged as "?"; LocalFree accepts the null
        // afterwards.
        LPWSTR text = nullptr;
        ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                             &text, nullptr);
        calls.push_back(L"set " + std::to_wstring(parts) + L" " + (text ? text : L"?"));
        LocalFree(text);
        // Prepared results are used up from the front, one for each call, and once none are left
        // every save succeeds. A test for a refused save followed by a good one relies on this
        // order.
        if (set_results.empty()) return S_OK;
        const HRESULT hr = set_results.front();
        set_results.erase(set_results.begin());
        return hr;
    }
    // The order of this table fixes the check box ids the tests use. The sheet shows the entries
    // with SI_ACCESS_GENERAL, the first and the third, as boxes 0 and 1; the specific rights
    // dialog shows those with SI_ACCESS_SPECIFIC, the first and the second. Box 1 is therefore
    // 0x20288 in the sheet but 0x8 in the dialog, and moving a row changes the expected DACLs.
    HRESULT GetAccessRights(const GUID*, DWORD, PSI_ACCESS* access, ULONG* count,
                            ULONG* default_access) noexcept override {
        // Static because the caller receives a pointer to the table and reads it after this method
        // has returned. The first mask holds all bits of the other two, which lets the tests take
        // one right away from another.
        static SI_ACCESS rights[] = {
            {&GUID_NULL, 0xF03FE, L"Полный контроль", SI_ACCESS_GENERAL | SI_ACCESS_SPECIFIC},
            {&GUID_NULL, 0x8, L"Чтение параметров", SI_ACCESS_SPECIFIC},
            {&GUID_NULL, 0x20288, L"Чтение", SI_ACCESS_GENERAL},
        };
        *access = rights;
        *count = 3;
        *default_access = 0;
        return S_OK;
    }
    // Leaves the mask as it is: the rights above are specific and standard bits with nothing
    // generic to translate.
    HRESULT MapGeneric(const GUID*, UCHAR*, ACCESS_MASK*) noexcept override { return S_OK; }
    HRESULT GetInheritTypes(PSI_INHERIT_TYPE*, ULONG*) noexcept override { return E_NOTIMPL; }
    // Logs the message and the page type as numbers, in the form that kCreate, kInit and kRelease
    // are built in.
    HRESULT PropertySheetPageCallback(HWND, UINT message, SI_PAGE_TYPE page) noexcept override {
        calls.push_back(L"page " + std::to_wstring(message) + L" " + std::to_wstring(page));
        return S_OK;
    }

    // One log for reads, saves and page callbacks together, so comparing it whole also checks
    // their order.
    std::vector<std::wstring> calls;
    // A failure code here makes GetSecurity return it in place of a descriptor.
    HRESULT get_result = S_OK;
    // Results for the coming SetSecurity calls, first one first; a saved entry is logged whatever
    // its result.
    std::vector<HRESULT> set_results;

private:
    std::wstring sddl_;
    DWORD flags_;
    // A member, not a literal, because pszObjectName takes a pointer to writable characters.
    std::wstring name_ = L"Антивирус (server1)";
};

// Administrators own the object and have 0xf03fe, the whole first row of the rights table;
// authenticated users have 0x20288, its third row. In the trustee list they are index 0 and index
// 1.
constexpr const wchar_t* kRights = L"O:BAD:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)";
// The part's number as decimal text, since Rights logs the parts with to_wstring; the DACL alone
// is 4.
const std::wstring kDacl = std::to_wstring(DACL_SECURITY_INFORMATION);
// The trailing 0 is the page type of the permissions page, the one page the editor is expected to
// make.
const std::wstring kCreate = L"page " + std::to_wstring(PSPCB_CREATE) + L" 0";
const std::wstring kInit = L"page " + std::to_wstring(PSPCB_SI_INITDIALOG) + L" 0";
const std::wstring kRelease = L"page " + std::to_wstring(PSPCB_RELEASE) + L" 0";

// One scripted answer and the saves it should cause; the reads and page callbacks are common to
// all rows and added by the loop.
struct ScriptCase {
    const char* name;
    DWORD flags;
    INT_PTR button;
    // The SDDL that the script gives back as the edited text.
    const wchar_t* answer;
    std::vector<std::wstring> calls;  // between the page's made and its release
};

// What a script answers reaches the object as the parts it changes, and only those.
TEST(AccessEditor, ScriptedAnswersSetTheChangedParts) {
    // The owner is 1 and the DACL 4, so an editor that offers the owner reads both in one call,
    // logged as "get 5".
    const std::wstring owner_dacl =
        std::to_wstring(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    // The cancelled row carries a changed text and the read-only row an empty DACL, so a save in
    // either would show up in the log. In the unchanged row the answer repeats the DACL of
    // kRights, and equal parts must not be written. The owner row changes O:BA to O:SY but repeats
    // the DACL, so only the owner is set.
    const ScriptCase cases[] = {
        {"changed dacl",
         SI_ADVANCED,
         IDOK,
         L"D:(A;;0xf03fe;;;BA)",
         {L"set " + kDacl + L" D:(A;;0xf03fe;;;BA)"}},
        {"cancelled", SI_ADVANCED, IDCANCEL, L"D:(A;;0xf03fe;;;BA)", {}},
        {"unchanged", SI_ADVANCED, IDOK, L"D:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)", {}},
        {"read only", SI_ADVANCED | SI_READONLY, IDOK, L"D:", {}},
        {"owner edited",
         SI_EDIT_OWNER,
         IDOK,
         L"O:SYD:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)",
         {L"set " + std::to_wstring(OWNER_SECURITY_INFORMATION) + L" O:SY"}},
        // The owner is not offered without SI_EDIT_OWNER: a changed one is not given back.
        {"owner not edited",
         0,
         IDOK,
         L"O:SYD:(A;;0xf03fe;;;BA)",
         {L"set " + kDacl + L" D:(A;;0xf03fe;;;BA)"}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto rights = platform::MakeRefCounted<Rights>(kRights, c.flags);
        UiScript script;
        script.Answer(QuestionKind::kEditSecurity, {c.button, c.answer});
        // True is expected for every row, the cancelled one included: cancelling is not a failure.
        EXPECT_TRUE(EditSecurity(nullptr, rights.get()));
        // The one flag that changes both the parts read and the text of the question.
        const bool owner = (c.flags & SI_EDIT_OWNER) != 0;
        std::vector<std::wstring> want = {L"get " + (owner ? owner_dacl : kDacl), kCreate, kInit};
        want.insert(want.end(), c.calls.begin(), c.calls.end());
        want.push_back(kRelease);
        EXPECT_EQ(rights->calls, want);
        // An assertion, not an expectation, because the first entry is indexed below.
        ASSERT_EQ(script.asked().size(), 1u);
        // Without the owner flag the descriptor is asked without its O: part, although kRights has
        // one.
        const std::wstring text = owner ? L"O:BAD:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)"
                                        : L"D:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)";
        EXPECT_EQ(script.asked()[0], L"edit security: Антивирус (server1) | " + text);
    }
}

TEST(AccessEditor, FailuresComeBackAsTheLastError) {
    EXPECT_FALSE(EditSecurity(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The object refuses to hand its descriptor out: its text, and no editor.
    auto refused = platform::MakeRefCounted<Rights>(kRights, 0);
    refused->get_result = E_ACCESSDENIED;
    {
        // The block ends this script's life before the second script of the test is made.
        UiScript script;
        script.AnswerMessageBox(IDOK);
        EXPECT_FALSE(EditSecurity(nullptr, refused.get()));
        EXPECT_EQ(static_cast<HRESULT>(GetLastError()), E_ACCESSDENIED);
        ASSERT_EQ(script.asked().size(), 1U);
        // A search from the end limited to position 0 finds only a prefix, so the wording of the
        // error after the bar stays free.
        EXPECT_EQ(script.asked()[0].rfind(L"message box: Антивирус (server1) | ", 0), 0U);
    }

    // A scripted text that is not a descriptor, and a refused save.
    auto rights = platform::MakeRefCounted<Rights>(kRights, 0);
    // Meant for the second call below: the first one fails while its text is parsed and never
    // reaches SetSecurity, so this result is still unused by then.
    rights->set_results = {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)};
    UiScript script;
    // XY names no known account in SDDL, so the first answer cannot become a descriptor. The
    // second, an empty DACL, is valid and differs from the one read, so it goes on to the save.
    script.Answer(QuestionKind::kEditSecurity, {IDOK, L"D:(A;;GA;;;XY)"})
        .Answer(QuestionKind::kEditSecurity, {IDOK, L"D:"});
    EXPECT_FALSE(EditSecurity(nullptr, rights.get()));
    // The last error holds the whole HRESULT here, not the bare Win32 code, hence the cast before
    // comparing.
    EXPECT_EQ(static_cast<HRESULT>(GetLastError()), HRESULT_FROM_WIN32(ERROR_INVALID_SID));
    EXPECT_FALSE(EditSecurity(nullptr, rights.get()));
    EXPECT_EQ(static_cast<HRESULT>(GetLastError()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // The page is released even when the save was refused.
    EXPECT_EQ(rights->calls.back(), kRelease);
}

constexpr int kTrusteeList = 0x500;
constexpr int kRemoveTrustee = 0x502;
constexpr int kAdvanced = 0x503;
// The allow box of right number i has the id kAllowBox + i and its deny box kDenyBox + i, in the
// sheet and in the specific rights dialog alike.
constexpr int kAllowBox = 0x510;
constexpr int kDenyBox = 0x540;

// LB_GETTEXT is told no buffer size, so the entries must stay below 128 characters. A negative
// count, the list's error value, gives an empty result.
std::vector<std::wstring> ListTexts(HWND list) {
    std::vector<std::wstring> texts;
    const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

// A list box sends no LBN_SELCHANGE when its selection is set by a message, so the notification is
// sent by hand; without it the page would not learn that its boxes now stand for another trustee.
void SelectTrustee(HWND page, int index) {
    const HWND list = GetDlgItem(page, kTrusteeList);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kTrusteeList, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// A person edits the trustees' rights in the sheet: the title, the trustees by name, the boxes
// of the general rights; a refused save keeps the sheet with its reason, the next OK gives the
// object the canonical DACL (denies first).
TEST(AccessEditor, APersonEditsInTheSheet) {
    auto rights = platform::MakeRefCounted<Rights>(kRights, SI_ADVANCED);
    // The first OK is refused and the second accepted, which is why the script has two sheet steps
    // with a message box between them.
    rights->set_results = {E_ACCESSDENIED, S_OK};
    std::wstring title;
    std::vector<std::wstring> trustees;
    // Both flags start opposite to what is expected, so the test also fails if the sheet step does
    // not run.
    bool readChecked = false;
    bool fullChecked = true;
    UiScript script;
    script
        .WhenSheet([&](platform::testing::ui::SheetDriver& s) {
            wchar_t text[128] = {};
            GetWindowTextW(s.sheet(), text, 128);
            title = text;
            const HWND page = s.Page();
            trustees = ListTexts(GetDlgItem(page, kTrusteeList));
            SelectTrustee(page, 1);
            DialogDriver d(page);
            // The trustee's 0x20288 covers the second general right in full but only some bits of
            // the first, so box 1 is ticked and box 0 is not.
            readChecked = d.Checked(kAllowBox + 1);
            fullChecked = d.Checked(kAllowBox);
            // Full control allowed, reading denied to the second trustee.
            d.Click(kAllowBox).Click(kDenyBox + 1);
            d.Pump();
            s.Ok();
        })
        .AnswerMessageBox(IDOK)
        .WhenSheet([](platform::testing::ui::SheetDriver& s) { s.Ok(); });
    EXPECT_TRUE(EditSecurity(nullptr, rights.get()));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(title, L"Разрешения для Антивирус (server1)");
    EXPECT_EQ(trustees, (std::vector<std::wstring>{L"BUILTIN\\Administrators",
                                                   L"NT AUTHORITY\\Authenticated Users"}));
    EXPECT_TRUE(readChecked);
    EXPECT_FALSE(fullChecked);
    // The second trustee is denied 0x20288, and the bits left of full control are allowed: 0xf03fe
    // without 0x20288 is 0xd0176. Each of those bits has an SDDL letter pair, so they print as
    // letters, while masks containing 0x200 have no full spelling and stay in hex.
    const std::wstring set =
        L"set " + kDacl + L" D:(D;;0x20288;;;AU)(A;;0xf03fe;;;BA)(A;;SDWDWODCLCRPWPDTCR;;;AU)";
    // Both saves carry the same text, since the edits survive the refusal and the second step only
    // presses OK. One create and one release show that the sheet was not opened again.
    const std::vector<std::wstring> want = {L"get " + kDacl, kCreate, kInit, set, set, kRelease};
    EXPECT_EQ(rights->calls, want);
}

// Trustees show as DOMAIN\\name, or as their SID text when no account has it; "Добавить..."
// takes an account from the layer's picker with the default right.
TEST(AccessEditor, TrusteesByNameAndAddedFromThePicker) {
    // The current user's id is used because that account has to exist for its name to be shown;
    // the other trustee is there to appear as bare SID text.
    const std::wstring me = L"S-1-22-1-" + std::to_wstring(geteuid());
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    auto rights = platform::MakeRefCounted<Rights>(
        L"O:BAD:(A;;0x20288;;;S-1-5-21-1-2-3-500)(A;;0xf03fe;;;" + me + L")", 0);
    std::vector<std::wstring> before;
    std::vector<std::wstring> after;
    bool fullChecked = false;
    UiScript script;
    script
        .WhenSheet([&](platform::testing::ui::SheetDriver& s) {
            before = ListTexts(GetDlgItem(s.Page(), kTrusteeList));
            // The picker's step is listed after this one but runs inside it, while the sheet is
            // still open, so the list read below already has the new trustee.
            DialogDriver(s.Page()).Click(platform::ui_host::kAddTrusteeId);
            DialogDriver d(s.Page());
            d.Pump();
            after = ListTexts(GetDlgItem(s.Page(), kTrusteeList));
            // The first trustee has only 0x20288, so a ticked full control box cannot be its own.
            fullChecked = d.Checked(kAllowBox);
            s.Ok();
        })
        .WhenDialog(platform::ui_host::kObjectPickerDialog, [](DialogDriver& d) {
            d.Click(platform::ui_host::kPickerNamesEditId).Type(L"Everyone").Click(IDOK);
        });
    EXPECT_TRUE(EditSecurity(nullptr, rights.get()));
    EXPECT_TRUE(script.done());
    const std::wstring mine =
        std::wstring(computer) + L"\\" + *platform::Utf8ToWide(account->pw_name);
    EXPECT_EQ(before, (std::vector<std::wstring>{L"S-1-5-21-1-2-3-500", mine}));
    EXPECT_EQ(after, (std::vector<std::wstring>{L"S-1-5-21-1-2-3-500", mine, L"Everyone"}));
    EXPECT_TRUE(fullChecked);
    // The new entry follows the existing ones. Its 0xf03fe is row 0 of the rights table, the index
    // GetAccessRights gives as the default, and WD is the SDDL alias of Everyone.
    const std::wstring set = L"set " + kDacl +
                             L" D:(A;;0x20288;;;S-1-5-21-1-2-3-500)(A;;0xf03fe;;;" + me +
                             L")(A;;0xf03fe;;;WD)";
    EXPECT_EQ(rights->calls,
              (std::vector<std::wstring>{L"get " + kDacl, kCreate, kInit, set, kRelease}));
}

// "Дополнительно" opens the trustee's specific rights in the layer's dialog: a right denied
// there leaves the allowed ones; Отмена there changes nothing. Without SI_ADVANCED the page has
// no such button.
TEST(AccessEditor, SpecificRightsInTheirDialog) {
    for (const int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "ОК" : "Отмена");
        auto rights = platform::MakeRefCounted<Rights>(kRights, SI_ADVANCED);
        std::wstring heading;
        std::vector<std::wstring> boxes;
        bool readChecked = false;
        UiScript script;
        script
            .WhenSheet([&](platform::testing::ui::SheetDriver& s) {
                SelectTrustee(s.Page(), 1);
                DialogDriver(s.Page()).Click(kAdvanced);
            })
            .WhenDialog(platform::ui_host::kSpecificRightsDialog,
                        [&](DialogDriver& d) {
                            heading = d.Text(platform::ui_host::kSpecificTitleId);
                            // Walks the ids until no control is found, so a dialog with too many
                            // or too few rights gives a list of the wrong length. Allow and deny
                            // texts alternate in it.
                            for (int id = kAllowBox; GetDlgItem(d.dialog(), id) != nullptr; ++id) {
                                boxes.push_back(d.Text(id));
                                boxes.push_back(d.Text(kDenyBox + (id - kAllowBox)));
                            }
                            // 0x20288 contains 0x8, the second specific right, so its box starts
                            // ticked.
                            readChecked = d.Checked(kAllowBox + 1);
                            d.Click(kDenyBox + 1).Click(button);
                        })
            .WhenSheet([](platform::testing::ui::SheetDriver& s) { s.Ok(); });
        EXPECT_TRUE(EditSecurity(nullptr, rights.get()));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(heading, L"Разрешить для NT AUTHORITY\\Authenticated Users");
        EXPECT_EQ(boxes, (std::vector<std::wstring>{
                             L"Полный контроль", L"Запретить: Полный контроль",
                             L"Чтение параметров", L"Запретить: Чтение параметров"}));
        EXPECT_TRUE(readChecked);
        // Denying 0x8, written SW, takes that bit from the allowed mask: 0x20288 becomes 0x20280.
        // After a cancel the sheet's own OK still writes the DACL, with its content as read.
        const std::wstring set =
            button == IDOK ? L"set " + kDacl + L" D:(D;;SW;;;AU)(A;;0xf03fe;;;BA)(A;;0x20280;;;AU)"
                           : L"set " + kDacl + L" D:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)";
        EXPECT_EQ(rights->calls,
                  (std::vector<std::wstring>{L"get " + kDacl, kCreate, kInit, set, kRelease}));
    }

    auto plain = platform::MakeRefCounted<Rights>(kRights, 0);
    // Starts as true so that the check below needs the sheet step to have run.
    bool hasAdvanced = true;
    UiScript script;
    script.WhenSheet([&](platform::testing::ui::SheetDriver& s) {
        hasAdvanced = GetDlgItem(s.Page(), kAdvanced) != nullptr;
        s.Cancel();
    });
    EXPECT_TRUE(EditSecurity(nullptr, plain.get()));
    EXPECT_FALSE(hasAdvanced);
}

// Read-only: every control of the page is disabled and nothing is set.
TEST(AccessEditor, ReadOnlySheet) {
    // SI_ADVANCED is set as well, to show that it does not loosen the read-only flag.
    auto rights = platform::MakeRefCounted<Rights>(kRights, SI_READONLY | SI_ADVANCED);
    std::vector<bool> enabled;
    UiScript script;
    script.WhenSheet([&](platform::testing::ui::SheetDriver& s) {
        const HWND page = s.Page();
        for (const int id : {0x501, kRemoveTrustee, kAllowBox, kDenyBox, kAllowBox + 1}) {
            enabled.push_back(IsWindowEnabled(GetDlgItem(page, id)) != FALSE);
        }
        // OK rather than cancel, because it is the button that would save.
        s.Ok();
    });
    EXPECT_TRUE(EditSecurity(nullptr, rights.get()));
    EXPECT_EQ(enabled, std::vector<bool>(5, false));
    EXPECT_EQ(rights->calls,
              (std::vector<std::wstring>{L"get " + kDacl, kCreate, kInit, kRelease}));
}

}  // namespace
