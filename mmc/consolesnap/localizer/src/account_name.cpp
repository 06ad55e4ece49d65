// The account name of a SID text through the system's account lookup.
#include "localizer/account_name.h"

#include "kernel/local_memory.h"
#include "kernel/owners.h"
#include "kernel/sid.h"

// Each failed step gives back the SID text itself, so a page still has something to show for an
// account that was deleted or cannot be looked up.
std::wstring SidToAccountName(const std::wstring& sid_text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(sid_text.c_str(), &sid)) return sid_text;
    // The conversion allocates the SID, which LocalFree must release; the guard covers each return
    // below.
    const platform::scope_exit free_sid([sid] { LocalFree(sid); });
    if (!IsValidSid(sid)) return sid_text;
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use = SidTypeUnknown;
    if (!LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
        return sid_text;
    }
    if (name[0] == L'\0' && domain[0] == L'\0') return sid_text;
    // Without a domain the name stands alone; joining would give "\name".
    if (domain[0] == L'\0') return name;
    return std::wstring(domain) + L"\\" + name;
}
