// The directory object picker over the platform's picker question.
#include "object_picker.h"

#include "ui_host/object_picker.h"

namespace Orvex {

// A null name and an empty one both leave target_ empty, so local_ records which was given.
ObjectPicker::ObjectPicker(const wchar_t* targetComputer)
    : target_(targetComputer != nullptr ? targetComputer : L""),
      local_(targetComputer == nullptr) {}

// Null is passed on for the local computer. Otherwise the pointer refers to target_, which this
// object keeps alive during the call.
HRESULT ObjectPicker::SelectComputer(HWND owner, std::wstring& name) {
    return platform::ui_host::PickDirectoryObject(owner, local_ ? nullptr : target_.c_str(),
                                                  platform::ui_host::PickedObject::kComputer,
                                                  &name);
}

// Differs from SelectComputer only in the kind of object asked for.
HRESULT ObjectPicker::SelectAccount(HWND owner, std::wstring& name) {
    return platform::ui_host::PickDirectoryObject(owner, local_ ? nullptr : target_.c_str(),
                                                  platform::ui_host::PickedObject::kAccount, &name);
}

}  // namespace Orvex
