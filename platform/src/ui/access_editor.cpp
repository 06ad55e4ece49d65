// The access-rights editor over the question seam, with the security sheet as the person's
// editor.
#include "user/access_editor.h"

#include "ui/dialog_box.h"
#include "ui/security_sheet.h"
#include "ui_host/questions.h"

#include "controls/property_sheet.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sddl.h"
#include "kernel/winerror.h"
#include "user/control_messages.h"
#include "user/message_box.h"

#include <cwchar>
#include <optional>
#include <string>

namespace {

// Sets the last error and yields FALSE, so a failing path can be a single return statement.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// The parts of the descriptor as text; nullopt with the last error set when it cannot be read.
std::optional<std::wstring> TextOf(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION parts) {
    LPWSTR text = nullptr;
    // The conversion allocates the text, so it is copied into a string and then released with
    // LocalFree.
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                              &text, nullptr)) {
        return std::nullopt;
    }
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// A code without a system message is shown as hex, for example 0x80070005: 10 characters and a
// terminator, which fit the 16.
std::wstring ErrorText(HRESULT hr) {
    std::wstring text = platform::ui::SystemErrorText(hr);
    if (!text.empty()) return text;
    wchar_t number[16];
    std::swprintf(number, 16, L"0x%08X", static_cast<unsigned>(hr));
    return number;
}

// Remembers the text the edit started from, so Apply can tell which parts really changed. The
// object pointer is borrowed and must outlive the editor.
class Editor {
public:
    Editor(ISecurityInformation* object, SECURITY_INFORMATION parts, bool read_only,
           std::wstring original)
        : object_(object), parts_(parts), read_only_(read_only), original_(std::move(original)) {}

    // Gives the object the parts that the text changes; S_OK when there are none.
    HRESULT Apply(const std::wstring& text) {
        PSECURITY_DESCRIPTOR edited = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                  &edited, nullptr)) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        PSECURITY_DESCRIPTOR original = nullptr;
        // The original text is parsed as well, so both sides are compared in the form the
        // converter writes and a mere difference in spelling does not count as a change.
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                original_.c_str(), SDDL_REVISION_1, &original, nullptr)) {
            LocalFree(edited);
            return HRESULT_FROM_WIN32(GetLastError());
        }
        SECURITY_INFORMATION changed = 0;
        for (const SECURITY_INFORMATION part :
             {OWNER_SECURITY_INFORMATION, GROUP_SECURITY_INFORMATION, DACL_SECURITY_INFORMATION,
              SACL_SECURITY_INFORMATION}) {
            // Compares part by part, limited to the parts that were read. If owner and DACL were
            // read and the text alters the DACL alone, changed holds just the DACL bit and the
            // owner is not written back. Two parts that both fail to convert compare as equal.
            if ((parts_ & part) != 0 && TextOf(edited, part) != TextOf(original, part)) {
                changed |= part;
            }
        }
        HRESULT hr = S_OK;
        // A read-only object is not written; Apply then still reports S_OK.
        if (changed != 0 && !read_only_) hr = object_->SetSecurity(changed, edited);
        LocalFree(original);
        LocalFree(edited);
        return hr;
    }

private:
    ISecurityInformation* object_;
    SECURITY_INFORMATION parts_;
    bool read_only_;
    std::wstring original_;
};

}  // namespace

// Reads the object's descriptor, has it edited by whoever answers the question or else by the
// security sheet, and reports failures through the last error. Failed HRESULTs are stored there
// unchanged.
BOOL EditSecurity(HWND hwndOwner, LPSECURITYINFO psi) noexcept {
    if (psi == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    try {
        SI_OBJECT_INFO info{};
        HRESULT hr = psi->GetObjectInformation(&info);
        if (FAILED(hr)) return Fail(static_cast<DWORD>(hr));
        // The access list is requested in every case; owner and audit entries join when the
        // object's flags allow editing them.
        SECURITY_INFORMATION parts = DACL_SECURITY_INFORMATION;
        if ((info.dwFlags & SI_EDIT_OWNER) != 0) parts |= OWNER_SECURITY_INFORMATION;
        if ((info.dwFlags & SI_EDIT_AUDITS) != 0) parts |= SACL_SECURITY_INFORMATION;

        PSECURITY_DESCRIPTOR descriptor = nullptr;
        hr = psi->GetSecurity(parts, &descriptor, FALSE);
        const std::wstring name = info.pszObjectName != nullptr ? info.pszObjectName : L"";
        if (FAILED(hr)) {
            // The editor tells why it cannot show the rights.
            MessageBoxW(hwndOwner, ErrorText(hr).c_str(), name.c_str(), MB_OK | MB_ICONERROR);
            return Fail(static_cast<DWORD>(hr));
        }
        const std::optional<std::wstring> original = TextOf(descriptor, parts);
        // TextOf has already set the last error, so it is left as it is.
        if (!original) {
            LocalFree(descriptor);
            return FALSE;
        }

        Editor editor(psi, parts, (info.dwFlags & SI_READONLY) != 0, *original);
        // The object hears of the page being created before any editing and of its release after
        // it, on both paths below.
        psi->PropertySheetPageCallback(nullptr, PSPCB_CREATE, SI_PAGE_PERM);

        platform::ui_host::Question question;
        question.kind = platform::ui_host::QuestionKind::kEditSecurity;
        question.owner = hwndOwner;
        question.text = *original;
        question.caption = name;
        question.flags = info.dwFlags;
        BOOL result = TRUE;
        const auto answer = platform::ui_host::Ask(question);
        // An answer replaces the sheet. It carries the edited text in path, and the descriptor is
        // no longer needed because the editor works from text. Any result other than IDOK applies
        // nothing and still returns TRUE.
        if (answer) {
            LocalFree(descriptor);
            psi->PropertySheetPageCallback(nullptr, PSPCB_SI_INITDIALOG, SI_PAGE_PERM);
            if (answer->result == IDOK) {
                hr = editor.Apply(answer->path);
                if (FAILED(hr)) result = Fail(static_cast<DWORD>(hr));
            }
        } else {
            // The sheet works on the descriptor itself, so it is freed after the sheet returns.
            result = platform::ui::RunSecuritySheet(hwndOwner, psi, info, descriptor);
            LocalFree(descriptor);
        }
        psi->PropertySheetPageCallback(nullptr, PSPCB_RELEASE, SI_PAGE_PERM);
        return result;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}
