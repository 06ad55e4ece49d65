// What the computer-selection page of the snap-in's dialogs gives for a connection.
#pragma once

#include "connector/credentials.h"

#include "kernel/types.h"

#include <cstddef>
#include <string>

struct HWND__;
using HWND = HWND__*;

namespace Orvex {

// Controls of the page.
inline constexpr int IDC_LOCAL_COMPUTER = 221;
inline constexpr int IDC_OTHER_COMPUTER = 222;
inline constexpr int IDC_COMPUTER_NAME = 223;
inline constexpr int IDC_PASSWORD = 336;
inline constexpr int IDC_USE_ACCOUNT = 396;
inline constexpr int IDC_USER_NAME = 397;

// The longest computer and user names kept; longer ones are cut.
inline constexpr std::size_t kMaxChooseComputerName = 2000;
// The longest password taken; a longer one is refused.
inline constexpr std::size_t kMaxPassword = 999;

inline constexpr const wchar_t* kPasswordTooLongText =
    L"Пароль слишком длинный: допускается не более 999 символов.";
inline constexpr const wchar_t* kPasswordNotProtectedText =
    L"Не удалось защитить пароль. Соединение не установлено.";

struct ChooseComputerChoice {
    bool local = true;
    std::wstring computer;
    bool usesCredentials = false;
    std::wstring user;
    ProtectedPassword password;
};

// Reads the page into choice; the typed password is protected at once and its clear copy
// wiped. False, with the text to show in *error when not null, for a password longer than
// kMaxPassword or one that cannot be protected: no connection is to be made then.
bool ReadChooseComputerPage(HWND page, ChooseComputerChoice& choice, std::wstring* error);

}  // namespace Orvex
