// The scan-scope editor stand-in: the text of what Init was given, the scope's areas in a list
// box and buttons that remove or add an area, leave the settings view or enter it; in the tree
// layouts the scan-area tree over the managed computer beside them.
#include "treepane/scope_editor_standin.h"

#include "area_node_kind.h"
#include "browsing_source.h"
#include "control_window.h"
#include "gdiplus_user.h"
#include "mega_tree.h"
#include "module.h"
#include "settings_tree.h"

#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"
#include "ole/in_place_window.h"
#include "settings/oas_settings_blob.h"
#include "treepane/scope_editor.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <new>
#include <optional>
#include <string>
#include <vector>

namespace Orvex::TreePane {
namespace {

using platform::com_ptr;
using Settings::OasSettings;

constexpr int kButtonWidth = 170;
constexpr int kButtonHeight = 24;
// The kind of the areas the add button makes: a folder.
constexpr LONG kFolderArea = 2;

// Only the two type tags without a value count as absent, so a string variant whose pointer is
// null still reads as present.
std::wstring Presence(const VARIANT& value) {
    return value.vt == VT_EMPTY || value.vt == VT_NULL ? L"нет" : L"есть";
}

// A null BSTR is COM's empty string, so it becomes one here instead of reaching the std::wstring
// constructor, which must not get null.
std::wstring Text(BSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

class ScopeEditor;

// Declared ahead of the class because the registration below needs its address, while its body
// needs the complete ScopeEditor.
LRESULT EditorWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

bool RegisterEditorClass() {
    // The local static runs the registration once, on the first call, and keeps its result, so a
    // failed registration is not tried again.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &EditorWindowProcedure;
        wc.lpszClassName = kScopeEditorWindowClass;
        // Win32 accepts a system colour index plus one in place of a brush handle; the plus one
        // keeps index 0 distinct from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

// Holds the scope twice: as the record read by Init and as the area model that the tree edits. The
// remove and add buttons change the record, and LoadScope then rebuilds the model from it. Edits
// in the tree go the other way: they set scopeEdited_, and GetSettings exports the model into the
// record before handing it out. Show redraws the text and the list box from the record and does
// nothing while there is no window.
class ScopeEditor final : public platform::InPlaceWindowControl<IZELKTree, IUpdStatePage>,
                          public CGdiPlusUser {
public:
    // IZELKTree
    HRESULT Init(long local, VARIANT taskinfo, VARIANT settings, long displayMode, BSTR server,
                 IUnknown* callback, VARIANT templates, VARIANT drives, BSTR user, VARIANT password,
                 IUnknown* selector, VARIANT policy) noexcept override {
        try {
            std::vector<unsigned char> passwordBytes;
            // The password and the task are decoded into locals before a member changes, so a call
            // refused here leaves the state of an earlier Init in place.
            if (!VariantToBinary(password, passwordBytes)) return E_INVALIDARG;
            TaskInfo info;
            if (!TaskInfoSerializer::FromVariant(taskinfo, info)) return E_FAIL;
            // Both interfaces are optional. They are dropped first, so an object that lacks the
            // interface does not leave the pointer of an earlier Init behind; the save and
            // properties buttons test for null.
            templates_.reset();
            selector_.reset();
            if (callback != nullptr) {
                static_cast<void>(
                    callback->QueryInterface(IID_ITemplatesProvider, templates_.put_void()));
            }
            if (selector != nullptr) {
                static_cast<void>(
                    selector->QueryInterface(IID_INodeSelector, selector_.put_void()));
            }
            // At most one of these three is set after Init, and GetSettings picks its answer by
            // which one it is. All are cleared first so that a second Init does not mix with the
            // first.
            errorText_.reset();
            record_.reset();
            otherSettings_.reset();
            std::wstring settingsLine;
            // A string in place of settings is an error text; it is shown, and GetSettings returns
            // it as a string again.
            if (settings.vt == VT_BSTR) {
                errorText_ = Text(settings.bstrVal);
                settingsLine = L"ошибка: " + *errorText_;
            } else {
                OasSettings read;
                if (Settings::VariantToOasSettings(settings, read)) {
                    record_ = read;
                    settingsLine = L"прочитаны";
                } else {
                    // Settings of another task kind come back as they were given.
                    settingsLine = L"не читаются";
                    // An empty variant is not kept, and GetSettings then returns an empty one.
                    // Anything else is copied deeply, because the argument belongs to the caller.
                    if (settings.vt != VT_EMPTY) {
                        platform::unique_variant copy;
                        if (SUCCEEDED(VariantCopy(copy.get(), &settings))) {
                            otherSettings_ = std::move(copy);
                        }
                    }
                }
            }
            displayMode_ = displayMode;
            source_.Rebind(local != 0, server, user, passwordBytes);
            drives_.clear();
            static_cast<void>(DriveListFromVariant(drives, drives_));
            // Task type 4097 is 0x1001 and has this bit; 8193 is 0x2001 and does not.
            realTime_ = (static_cast<long>(info.PersistentInfo.Type) & 0x1000) != 0;
            // Must follow the assignments above: it reads record_, drives_, realTime_ and
            // displayMode_, and filling the tree uses source_.
            LoadScope();
            // This part of the text is fixed until the next Init; Show appends the lines that
            // change. Of the password just the byte count is shown.
            initText_ = L"Локальный: " + std::to_wstring(local) + L"\r\nЗадача: " +
                        info.PersistentInfo.Name + L" (тип " +
                        std::to_wstring(static_cast<long>(info.PersistentInfo.Type)) +
                        L")\r\nПараметры: " + settingsLine + L"\r\nСервер: " + Text(server) +
                        L"\r\nОбратный вызов: " + (templates_ ? L"есть" : L"нет") +
                        L"\r\nШаблоны: " + Presence(templates) + L"\r\nДиски: " + Presence(drives) +
                        L"\r\nПользователь: " + Text(user) + L"\r\nПароль: " +
                        std::to_wstring(passwordBytes.size()) + L" байт\r\nВыбор узлов: " +
                        (selector_ ? L"есть" : L"нет") + L"\r\nПолитика: " + Presence(policy);
            std::fill(passwordBytes.begin(), passwordBytes.end(), 0);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        // The state is already stored at this point, so a call without a window fails but
        // CreateControlWindow can still show what was given.
        if (window_ == nullptr) return E_FAIL;
        Show();
        return S_OK;
    }
    HRESULT GetSettings(VARIANT* out) noexcept override {
        if (out == nullptr) return E_POINTER;
        // Treats out as uninitialised memory: a value it held would not be freed. VariantCopy
        // below clears its target first and therefore needs a valid variant here.
        VariantInit(out);
        try {
            // The tree's edits replace the areas, as the real editor's export does.
            if (record_ && scopeEdited_) model_.ExportOnAccess(*record_);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        if (errorText_) {
            out->vt = VT_BSTR;
            out->bstrVal = SysAllocString(errorText_->c_str());
            return S_OK;
        }
        if (record_) static_cast<void>(Settings::OasSettingsToVariant(*record_, out));
        if (!record_ && otherSettings_) return VariantCopy(out, otherSettings_->get());
        return S_OK;
    }
    HRESULT SetDisplayMode(long mode) noexcept override {
        displayMode_ = mode;
        try {
            ShowTree();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        Show();
        return S_OK;
    }
    HRESULT IsInEditMode(long* mode) noexcept override {
        if (mode == nullptr) return E_INVALIDARG;
        *mode = editMode_ ? 1 : 0;
        return S_OK;
    }

    // IUpdStatePage
    HRESULT Init(int, long*, IUnknown*) noexcept override { return S_OK; }
    // None of the values is read; the call is counted and the count shown.
    HRESULT SetData(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, BSTR, BSTR,
                    long) noexcept override {
        ++stateUpdates_;
        Show();
        return S_OK;
    }
    HRESULT SetHSMData(VARIANT) noexcept override { return S_OK; }

    // The host's part of the tree's messages: first through the tree's map, then what it asks
    // of its host. True when handled, with the result.
    bool OnTreeMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT& result) noexcept {
        try {
            if (tree_.m_hWnd != nullptr &&
                tree_.ProcessWindowMessage(window, message, wparam, lparam, result, 1)) {
                return true;
            }
            switch (message) {
                case kTreeExpandItem:
                    // The children of an item are made when it is expanded; wparam carries the
                    // item handle.
                    tree_.FillChildren(reinterpret_cast<HTREEITEM>(wparam));
                    return true;
                case kTreeAddVirtualItem:
                    tree_.AddNewItem(static_cast<long>(wparam));
                    // Without this mark GetSettings would return the record without the new item.
                    scopeEdited_ = true;
                    return true;
                case kTreeCheckChanged:
                case kTreeUncName:
                    scopeEdited_ = true;
                    return true;
                case kTreeMouseWheel:
                    result = 1;
                    return true;
                default:
                    return false;
            }
        } catch (...) {
            // Reported as not handled, so the message goes on to the ordinary window procedure and
            // no exception crosses into the system's dispatch.
            return false;
        }
    }

    void OnButton(int id) noexcept {
        try {
            switch (id) {
                case kScopeEditorRemoveId:
                    // Changes the record alone; the LoadScope after it brings the model and the
                    // tree into line. Adding an area works the same way.
                    RemoveArea();
                    LoadScope();
                    break;
                case kScopeEditorAddId:
                    AddArea();
                    LoadScope();
                    break;
                case kScopeEditorSaveId:
                    LeaveSettingsView();
                    break;
                case kScopeEditorEditModeId:
                    editMode_ = true;
                    break;
                case kScopeEditorPropertiesId:
                    if (selector_) {
                        // The local copy holds its own reference, so the selector outlives the
                        // call even if the window goes meanwhile and Detach clears the member.
                        com_ptr<INodeSelector> selector = selector_;
                        static_cast<void>(selector->ShowNodeProperties(0));
                    }
                    return;
                default:
                    return;
            }
        } catch (...) {
            return;
        }
        Show();
    }
    // The window is gone: so are the callbacks, which hold the node that holds this control.
    void Detach() noexcept {
        // Takes the tree object off its window while the handle is still known; the object itself
        // is a member and lives on.
        if (tree_.m_hWnd != nullptr) tree_.UnsubclassWindow();
        // From here Show returns at once and Init ends in E_FAIL.
        window_ = nullptr;
        templates_.reset();
        selector_.reset();
    }

private:
    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override {
        if (!RegisterEditorClass()) return nullptr;
        window_ = CreateWindowExW(0, kScopeEditorWindowClass, L"", WS_CHILD | WS_VISIBLE, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                  nullptr, nullptr, this);
        if (window_ == nullptr) return nullptr;
        const int width = rect.right - rect.left;
        // The buttons sit at the right edge with a margin of 10, but not left of 320, which clears
        // the text and list ending at 310. A width of 800 gives 620; a width of 400 would give 220
        // and gets 320.
        const int x = width - kButtonWidth - 10 > 320 ? width - kButtonWidth - 10 : 320;
        const auto child = [this](const wchar_t* cls, const wchar_t* text, DWORD style, int id,
                                  int left, int top, int w, int h) {
            // For a child window the menu argument is its control id, by which GetDlgItem and
            // SendDlgItemMessageW find it later.
            CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, left, top, w, h, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        };
        child(L"STATIC", L"", SS_LEFT, kScopeEditorTextId, 10, 10, 300, 230);
        child(L"LISTBOX", L"", WS_BORDER | WS_TABSTOP | LBS_NOTIFY, kScopeEditorAreasId, 10, 250,
              300, 120);
        const struct {
            int id;
            const wchar_t* caption;
        } buttons[] = {{kScopeEditorRemoveId, L"Удалить область"},
                       {kScopeEditorAddId, L"Добавить область"},
                       {kScopeEditorSaveId, L"Сохранить параметры"},
                       {kScopeEditorEditModeId, L"Настройка области защиты"},
                       {kScopeEditorPropertiesId, L"Свойства задачи"}};
        int y = 10;
        for (const auto& b : buttons) {
            child(L"BUTTON", b.caption, WS_TABSTOP | BS_PUSHBUTTON, b.id, x, y, kButtonWidth,
                  kButtonHeight);
            // Rows are 28 apart, so the five buttons start at 10, 38, 66, 94 and 122.
            y += kButtonHeight + 4;
        }
        RECT client{};
        GetClientRect(window_, &client);
        // A client height of 700 gives a tree of 310 from 380 to 690, a margin of 10 below; up to
        // a height of 580 the tree is 200 tall.
        const int treeHeight = client.bottom - 380 > 200 ? client.bottom - 390 : 200;
        // Made without WS_VISIBLE: ShowTree decides by the layout whether it appears. If creation
        // fails, tree_ has no window and ShowTree returns early.
        const HWND tree = CreateWindowExW(
            0, WC_TREEVIEWW, L"",
            WS_CHILD | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                TVS_SHOWSELALWAYS,
            10, 380, 300, treeHeight, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kScopeTreeId)), nullptr, nullptr);
        if (tree != nullptr) static_cast<void>(tree_.SubclassWindow(tree));
        try {
            // Shows what an Init before the window existed has stored. Before any Init
            // displayMode_ is 0, which keeps the tree hidden. A failure leaves the editor usable
            // without a filled tree.
            ShowTree();
        } catch (...) {
        }
        Show();
        return window_;
    }
    const CLSID& ControlClassId() const noexcept override { return CLSID_ZELKTree; }

    // The area model of the record's scope: its areas included, its exclusions excluded.
    void LoadScope() {
        // Assigned in place, so the address of model_ that ShowTree hands to the tree stays the
        // same.
        model_ = CSettingsTree{};
        model_.Init(realTime_ ? 4097 : 0x2001, drives_);
        // The model now mirrors the record, so there is nothing to export.
        scopeEdited_ = false;
        if (record_) {
            const auto take = [this](LONG type, const std::wstring& name, bool included,
                                     const Settings::OasScanSettings* settings) {
                // The on-access numbering applies whatever the task, because record_ is an
                // on-access record. Kind 0 means the type has no node, and the area is skipped.
                const long kind = KindFromAreaType(type, ScopeForm::kOnAccess);
                ComponentPath path;
                if (kind == 0 || !SplitPath(name.c_str(), path)) return;
                // The computer and the groups are found by kind, so a name stored with them is
                // dropped.
                if (IsGroupKind(kind) || kind == kNodeMyComputer) path.clear();
                const auto node = model_.FindOrCreateNode(kind, path, true);
                if (!node) return;
                // Export takes explicit nodes alone; the folders created on the way down to this
                // one are not areas themselves.
                node->isExplicit = true;
                node->included = included;
                if (settings != nullptr) node->settings.onAccess = *settings;
            };
            // Included areas go in before exclusions, so a path of the same type in both lists
            // ends as excluded.
            for (const auto& area : Areas()) {
                if (area) take(area->AreaType, area->AreaName, true, &area->ScanSettings);
            }
            // A locked field counts with its policy value, by the same rule as in Areas.
            const auto& excluded = record_->ExcludedFromScanScope.locked
                                       ? record_->ExcludedFromScanScope.policyValue
                                       : record_->ExcludedFromScanScope.value;
            for (const auto& area : excluded) {
                if (area) take(area->AreaType, area->AreaName, false, nullptr);
            }
        }
        ShowTree();
    }
    // The tree in the tree layouts (1 and 2), filled anew; hidden in the list layouts.
    void ShowTree() {
        if (tree_.m_hWnd == nullptr) return;
        const bool treeLayout = displayMode_ == 1 || displayMode_ == 2;
        ::ShowWindow(tree_.m_hWnd, treeLayout ? SW_SHOW : SW_HIDE);
        if (treeLayout) tree_.FillTree(realTime_, false, false, &source_, &model_, drives_);
    }

    // Needs record_ to be set. Returns the record's own list, not a copy, so changes through the
    // reference are changes to the record.
    Settings::SharedList<OasSettings::ScanArea>& Areas() {
        return record_->ScanScope.locked ? record_->ScanScope.policyValue
                                         : record_->ScanScope.value;
    }
    void RemoveArea() {
        if (!record_ || Areas().empty()) return;
        auto& areas = Areas();
        // With no window or no selection this stays LB_ERR and the last area is removed; the early
        // return for an empty list keeps size() - 1 from wrapping.
        LRESULT selected = LB_ERR;
        if (window_ != nullptr) {
            selected = SendDlgItemMessageW(window_, kScopeEditorAreasId, LB_GETCURSEL, 0, 0);
        }
        std::size_t index = areas.size() - 1;
        if (selected != LB_ERR && static_cast<std::size_t>(selected) < areas.size()) {
            index = static_cast<std::size_t>(selected);
        }
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void AddArea() {
        if (!record_) return;
        auto area = boost::make_shared<OasSettings::ScanArea>();
        area->AreaType = kFolderArea;
        // The counter is not set back, so adding, removing and adding again gives the numbers 1
        // and then 2.
        area->AreaName = L"C:\\Новая область " + std::to_wstring(++added_);
        Areas().push_back(area);
    }
    // As the real editor does when the user leaves its settings view: the node saves now.
    void LeaveSettingsView() {
        // Cleared before the save, so a host that asks IsInEditMode during SaveSettings already
        // gets 0.
        editMode_ = false;
        if (templates_) {
            // Holds the provider through the call even if Detach clears the member meanwhile.
            com_ptr<ITemplatesProvider> provider = templates_;
            lastSave_ = provider->SaveSettings();
        }
    }
    void Show() {
        if (window_ == nullptr) return;
        const std::wstring text = initText_ + L"\r\nВид: " + std::to_wstring(displayMode_) +
                                  L"\r\nРежим настройки: " + (editMode_ ? L"да" : L"нет") +
                                  L"\r\nОбновлений состояния: " + std::to_wstring(stateUpdates_);
        SetDlgItemTextW(window_, kScopeEditorTextId, text.c_str());
        HWND list = GetDlgItem(window_, kScopeEditorAreasId);
        if (list == nullptr) return;
        // The rows are rebuilt on each refresh, which also drops the selection.
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        if (!record_) return;
        for (const auto& area : Areas()) {
            if (!area) continue;
            // Falls back from the name to the description and then to the type number: an area of
            // type 5 with neither shows as "(вид 5)".
            std::wstring line = area->AreaName.empty() ? area->AreaDesc : area->AreaName;
            if (line.empty()) line = L"(вид " + std::to_wstring(area->AreaType) + L")";
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
    }

    ModuleLock moduleLock_;
    FileSystemEnumeratorHolder source_;
    CSettingsTree model_;
    CMegaTree tree_;
    std::vector<DriveEntry> drives_;
    bool realTime_ = true;
    // Set by changes made in the tree, cleared by LoadScope; tells GetSettings whether the model
    // is newer than the record.
    bool scopeEdited_ = false;
    com_ptr<ITemplatesProvider> templates_;
    com_ptr<INodeSelector> selector_;
    std::optional<OasSettings> record_;
    std::optional<platform::unique_variant> otherSettings_;
    std::optional<std::wstring> errorText_;
    std::wstring initText_;
    long displayMode_ = 0;
    bool editMode_ = false;
    int stateUpdates_ = 0;
    int added_ = 0;
    HRESULT lastSave_ = S_OK;
};

LRESULT EditorWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    auto* self = reinterpret_cast<ScopeEditor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    LRESULT result = 0;
    // Creation and destruction bypass the tree's handling, so ControlWindowProcedure is sure to
    // see both. Until the object is stored in the window, self is null and all messages go there.
    if (self != nullptr && message != WM_NCCREATE && message != WM_NCDESTROY &&
        self->OnTreeMessage(window, message, wparam, lparam, result)) {
        return result;
    }
    return detail::ControlWindowProcedure<ScopeEditor>(window, message, wparam, lparam);
}

}  // namespace

HRESULT CreateScopeEditor(REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    com_ptr<ScopeEditor> editor;
    // attach takes over the reference the new object starts with instead of adding one.
    editor.attach(new (std::nothrow) ScopeEditor());
    if (!editor) return E_OUTOFMEMORY;
    // On success the caller holds the reference added here; on an unsupported interface the local
    // pointer is the last owner and the object goes with it.
    return editor->QueryInterface(riid, out);
}

}  // namespace Orvex::TreePane
