// The directory object picker: one computer or one account of a computer's directory.
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"
#include "user/window.h"

#include <string>

namespace Orvex {

class ObjectPicker {
public:
    // For the directory of the target computer; null means the local computer.
    explicit ObjectPicker(const wchar_t* targetComputer);
    ~ObjectPicker() = default;
    ObjectPicker(const ObjectPicker&) = delete;
    ObjectPicker& operator=(const ObjectPicker&) = delete;

    // One computer: S_OK with its name; S_FALSE when the user cancels (name unchanged).
    HRESULT SelectComputer(HWND owner, std::wstring& name);
    // One account: S_OK with its name as domain\name; S_FALSE when the user cancels.
    HRESULT SelectAccount(HWND owner, std::wstring& name);

private:
    std::wstring target_;
    bool local_;
};

}  // namespace Orvex
