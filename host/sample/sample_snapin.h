// A small snap-in that knows nothing of the product: its static node shows a form (edits, a
// property sheet, a wait dialog after a delay, a million-row owner-data list), its child a list.
#pragma once

#include "com/guid.h"
#include "user/window.h"

#include <functional>
#include <string>
#include <vector>

namespace host::sample {

// {6A2B8D10-3C4E-4F60-9B1C-1D2E3F405A01}
inline constexpr CLSID kSampleSnapIn = {
    0x6A2B8D10, 0x3C4E, 0x4F60, {0x9B, 0x1C, 0x1D, 0x2E, 0x3F, 0x40, 0x5A, 0x01}};

// The form's controls, by their ids in the form window.
inline constexpr int kNameEdit = 1001;
inline constexpr int kPasswordEdit = 1002;
inline constexpr int kPropertiesButton = 1003;
inline constexpr int kWaitButton = 1004;
inline constexpr int kRowList = 1005;
inline constexpr int kStatusText = 1006;
inline constexpr int kCommandButton = 1007;

// How long the wait button's timer runs before the wait dialog opens.
inline constexpr unsigned kWaitDelayMilliseconds = 2000;
// The rows of the owner-data list.
inline constexpr int kListRows = 1'000'000;

// The child node's list: its column headers and its rows, one text per column.
struct ListTable {
    std::vector<std::wstring> columns;
    std::vector<std::vector<std::wstring>> rows;
};

// What the child node's list shows each time it is shown (UI thread); unset: three fixed names.
void SetListSource(std::function<std::vector<std::wstring>()> source);
// The same with columns of its own; replaces the source of names.
void SetTableSource(std::function<ListTable()> source);

// A further button of the form with this caption, running the action with the form as owner
// (UI thread); unset: no such button. Takes effect on forms made afterwards.
void SetFormCommand(std::wstring caption, std::function<void(HWND owner)> action);

// Further controls of the form: made after the form's own (UI thread), and offered each message
// of the form first, which they take by returning true. Unset: none.
struct FormExtras {
    std::function<void(HWND form)> make;
    std::function<bool(HWND form, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result)>
        message;
};
void SetFormExtras(FormExtras extras);
const FormExtras& CurrentFormExtras();

// The form command's caption (empty when unset) and a run of its action.
const std::wstring& FormCommandCaption();
void RunFormCommand(HWND owner);

// Registers the sample's classes with COM once per process; false when that failed.
bool RegisterSampleSnapIn();

}  // namespace host::sample
