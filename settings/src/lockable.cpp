// The element names of a field's policy form.
#include "settings/lockable.h"

namespace Orvex::Settings {

// Supplies the element names of the policy form as function statics, built on the first call and
// kept until the program ends, so a Tag may hold their c_str() pointers for long, as ValueTag
// does.
const std::wstring& GetPolicyKeyVal() {
    static const std::wstring name = L"VLPRSS_Val";
    return name;
}

const std::wstring& GetPolicyKeyMnd() {
    static const std::wstring name = L"VLPRSS_Mnd";
    return name;
}

const std::wstring& GetPolicyKeyValLck() {
    static const std::wstring name = L"VLPRSS_ValLck";
    return name;
}

const std::wstring& GetPolicyKeyValLckPolicy() {
    static const std::wstring name = L"VLPRSS_ValLckPolicy";
    return name;
}

const std::wstring& GetPolicyKeyValLckGroup() {
    static const std::wstring name = L"VLPRSS_ValLckGroup";
    return name;
}

}  // namespace Orvex::Settings
