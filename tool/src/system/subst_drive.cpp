/*
 * Asks the system what a drive letter stands for and reduces the answer to a small result code.
 * QuerySubstDrive returns 0 when the device target starts with the object prefix, as a substituted
 * drive's does, and 2 for another target or a NUL letter. If the query fails, SubstDriveError
 * looks the system error up in a table of groups.
 */
#include "tool/system/subst_drive.h"

#include "kernel/codepage.h"
#include "kernel/dos_device.h"
#include "kernel/last_error.h"

#include <cwctype>
#include <initializer_list>

namespace winapi {
namespace {

constexpr DWORD kTargetSize = 260;

struct ErrorGroup {
    int result;
    std::initializer_list<DWORD> codes;
};

const ErrorGroup kErrorGroups[] = {
    {0, {0}},
    {7, {2}},
    {8, {3, 15, 20, 55, 67, 123, 161, 206, 1203, 1214}},
    {15, {4}},
    {23, {5, 65}},
    {3, {8, 14, 84, 1130}},
    {10, {19}},
    {13, {21, 23, 25, 27, 30, 132, 267, 1006, 1117, 1126, 1127, 1128, 1392, 1393}},
    {9, {32, 33, 108}},
    {6, {38}},
    {4, {39, 112}},
    {14, {50, 53, 54, 58, 64, 70, 88, 1201, 1204, 1206, 1222, 6118}},
};
constexpr int kOtherError = 12;

bool StartsWithObjectPrefix(const wchar_t* target) {
    static constexpr wchar_t kPrefix[] = L"\\??\\";
    // Stops at the first difference, so a target shorter than the prefix is not read past its NUL.
    for (int i = 0; i < 4; ++i) {
        if (std::towupper(static_cast<wint_t>(target[i])) != static_cast<wint_t>(kPrefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int SubstDriveError(DWORD code) {
    for (const ErrorGroup& group : kErrorGroups) {
        for (const DWORD member : group.codes) {
            if (member == code) return group.result;
        }
    }
    // Codes that no group lists share this result; a listed one such as 5 gives 23.
    return kOtherError;
}

int QuerySubstDrive(wchar_t letter) {
    if (letter == L'\0') return 2;
    // The device name is built from the letter as one character of the ANSI code page.
    const auto upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)));
    char narrow = '?';
    // The output has room for one byte, so a character that needs two fails here and becomes '?'.
    if (WideCharToMultiByte(CP_ACP, 0, &upper, 1, &narrow, 1, nullptr, nullptr) != 1) {
        narrow = '?';
    }
    wchar_t device[3] = {L'?', L':', L'\0'};
    if (MultiByteToWideChar(CP_ACP, 0, &narrow, 1, device, 1) != 1) device[0] = L'?';

    wchar_t target[kTargetSize] = {};
    if (QueryDosDeviceW(device, target, kTargetSize) == 0) return SubstDriveError(GetLastError());
    return StartsWithObjectPrefix(target) ? 0 : 2;
}

}  // namespace winapi
