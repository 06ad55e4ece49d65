// The access-rights editor: the object's descriptor goes out as the question's text and the
// parts an answer changes come back through SetSecurity; a person edits the text in our own
// dialog, which stays open while the object refuses it.
#include "user/access_editor.h"

#include "idle_steps.h"

#include "ui_host/modal_loop.h"
#include "ui_host/questions.h"

#include "com/ref_counted.h"
#include "controls/property_sheet.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sddl.h"
#include "kernel/winerror.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/dialog.h"
#include "user/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;

constexpr int kPathEdit = 0x480;

// An object that hands out a descriptor and records what the editor does with it.
class Rights final : public platform::RefCounted<ISecurityInformation> {
public:
    Rights(std::wstring sddl, DWORD flags) : sddl_(std::move(sddl)), flags_(flags) {}

    HRESULT GetObjectInformation(PSI_OBJECT_INFO info) noexcept override {
        *info = SI_OBJECT_INFO{};
        info->dwFlags = flags_;
        info->pszObjectName = name_.data();
        return S_OK;
    }
    HRESULT GetSecurity(SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR* descriptor,
                        BOOL) noexcept override {
        calls.push_back(L"get " + std::to_wstring(parts));
        if (FAILED(get_result)) return get_result;
        return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl_.c_str(), SDDL_REVISION_1,
                                                                    descriptor, nullptr)
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT SetSecurity(SECURITY_INFORMATION parts,
                        PSECURITY_DESCRIPTOR descriptor) noexcept override {
        LPWSTR text = nullptr;
        ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                             &text, nullptr);
        calls.push_back(L"set " + std::to_wstring(parts) + L" " + (text ? text : L"?"));
        LocalFree(text);
        if (set_results.empty()) return S_OK;
        const HRESULT hr = set_results.front();
        set_results.erase(set_results.begin());
        return hr;
    }
    HRESULT GetAccessRights(const GUID*, DWORD, PSI_ACCESS*, ULONG*, ULONG*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT MapGeneric(const GUID*, UCHAR*, ACCESS_MASK*) noexcept override { return S_OK; }
    HRESULT GetInheritTypes(PSI_INHERIT_TYPE*, ULONG*) noexcept override { return E_NOTIMPL; }
    HRESULT PropertySheetPageCallback(HWND, UINT message, SI_PAGE_TYPE page) noexcept override {
        calls.push_back(L"page " + std::to_wstring(message) + L" " + std::to_wstring(page));
        return S_OK;
    }

    std::vector<std::wstring> calls;
    HRESULT get_result = S_OK;
    std::vector<HRESULT> set_results;

private:
    std::wstring sddl_;
    DWORD flags_;
    std::wstring name_ = L"Антивирус (server1)";
};

constexpr const wchar_t* kRights = L"O:BAD:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)";
const std::wstring kDacl = std::to_wstring(DACL_SECURITY_INFORMATION);
const std::wstring kCreate = L"page " + std::to_wstring(PSPCB_CREATE) + L" 0";
const std::wstring kInit = L"page " + std::to_wstring(PSPCB_SI_INITDIALOG) + L" 0";
const std::wstring kRelease = L"page " + std::to_wstring(PSPCB_RELEASE) + L" 0";

struct ScriptCase {
    const char* name;
    DWORD flags;
    INT_PTR button;
    const wchar_t* answer;
    std::vector<std::wstring> calls;  // between the page's made and its release
};

// What a script answers reaches the object as the parts it changes, and only those.
TEST(AccessEditor, ScriptedAnswersSetTheChangedParts) {
    const std::wstring owner_dacl =
        std::to_wstring(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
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
        EXPECT_TRUE(EditSecurity(nullptr, rights.get()));
        const bool owner = (c.flags & SI_EDIT_OWNER) != 0;
        std::vector<std::wstring> want = {L"get " + (owner ? owner_dacl : kDacl), kCreate, kInit};
        want.insert(want.end(), c.calls.begin(), c.calls.end());
        want.push_back(kRelease);
        EXPECT_EQ(rights->calls, want);
        ASSERT_EQ(script.asked().size(), 1u);
        const std::wstring text = owner ? L"O:BAD:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)"
                                        : L"D:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)";
        EXPECT_EQ(script.asked()[0], L"edit security: Антивирус (server1) | " + text);
    }
}

TEST(AccessEditor, FailuresComeBackAsTheLastError) {
    EXPECT_FALSE(EditSecurity(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The object refuses to hand its descriptor out: nothing is asked.
    auto refused = platform::MakeRefCounted<Rights>(kRights, 0);
    refused->get_result = E_ACCESSDENIED;
    {
        UiScript script;
        EXPECT_FALSE(EditSecurity(nullptr, refused.get()));
        EXPECT_EQ(static_cast<HRESULT>(GetLastError()), E_ACCESSDENIED);
        EXPECT_TRUE(script.asked().empty());
    }

    // A scripted text that is not a descriptor, and a refused save.
    auto rights = platform::MakeRefCounted<Rights>(kRights, 0);
    rights->set_results = {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)};
    UiScript script;
    script.Answer(QuestionKind::kEditSecurity, {IDOK, L"D:(A;;GA;;;XY)"})
        .Answer(QuestionKind::kEditSecurity, {IDOK, L"D:"});
    EXPECT_FALSE(EditSecurity(nullptr, rights.get()));
    EXPECT_EQ(static_cast<HRESULT>(GetLastError()), HRESULT_FROM_WIN32(ERROR_INVALID_SID));
    EXPECT_FALSE(EditSecurity(nullptr, rights.get()));
    EXPECT_EQ(static_cast<HRESULT>(GetLastError()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(rights->calls.back(), kRelease);
}

// Leaves the editor to our own dialog and answers its message boxes with OK.
class PersonAnswers {
public:
    PersonAnswers() {
        before_ = platform::ui_host::SetQuestionHandler(
            [this](
                const platform::ui_host::Question& q) -> std::optional<platform::ui_host::Answer> {
                if (q.kind != QuestionKind::kMessageBox) return std::nullopt;
                boxes.push_back(q.text);
                return platform::ui_host::Answer{IDOK, L""};
            });
    }
    ~PersonAnswers() { platform::ui_host::SetQuestionHandler(std::move(before_)); }
    std::vector<std::wstring> boxes;

private:
    platform::ui_host::QuestionHandler before_;
};

std::function<void()> Enter(std::wstring text, std::wstring* shown = nullptr) {
    return [text = std::move(text), shown] {
        const HWND dialog = FindWindowW(L"#32770", L"Антивирус (server1)");
        ASSERT_NE(dialog, nullptr);
        if (shown != nullptr) {
            wchar_t current[256] = {};
            GetDlgItemTextW(dialog, kPathEdit, current, 256);
            *shown = current;
        }
        SetDlgItemTextW(dialog, kPathEdit, text.c_str());
        DialogDriver(dialog).Press(VK_RETURN);
    };
}

// A person sees the descriptor's text; a bad text and a refused save keep the dialog open with
// the reason, and the next good one is given to the object.
TEST(AccessEditor, APersonEditsTheText) {
    auto rights = platform::MakeRefCounted<Rights>(kRights, 0);
    rights->set_results = {E_ACCESSDENIED, S_OK};
    PersonAnswers person;
    std::wstring shown;
    {
        IdleSteps steps(
            {Enter(L"D:(A;;GA;;;XY)", &shown), Enter(L"D:(A;;GA;;;BA)"), Enter(L"D:(A;;GR;;;BA)")});
        EXPECT_TRUE(EditSecurity(nullptr, rights.get()));
    }
    EXPECT_EQ(shown, L"D:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)");
    ASSERT_EQ(person.boxes.size(), 2u);
    EXPECT_NE(person.boxes[0], person.boxes[1]);
    const std::vector<std::wstring> want = {L"get " + kDacl,
                                            kCreate,
                                            kInit,
                                            L"set " + kDacl + L" D:(A;;GA;;;BA)",
                                            L"set " + kDacl + L" D:(A;;GR;;;BA)",
                                            kRelease};
    EXPECT_EQ(rights->calls, want);
}

}  // namespace
