// The frame of the state page control: the header band with the task's name over bitmap 252,
// the tab strip, the task state page and, for the application-control task, the rule list page;
// the frame scrolls when it is smaller than the state page needs.
#include "module.h"
#include "new_state_page.h"
#include "ui_utils.h"

#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "localizer/task_settings_readers.h"

#include "user/controls.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex::TreePane {
namespace {

constexpr WORD kFrameDialogId = 103;
constexpr int kTabStripId = 355;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Prefers the resource module and falls back to this module when the dialog template is not found
// there.
HINSTANCE DialogInstance(WORD id) {
    const HINSTANCE instance = GetResourceInstance();
    if (::FindResourceW(instance, MAKEINTRESOURCEW(id), RT_DIALOG) != nullptr) return instance;
    return GetModuleInstance();
}

// Moves a page without resizing it.
void PlacePage(HWND page, int x, int y) {
    ::SetWindowPos(page, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// The frame.

CStateCompositeDialog::CStateCompositeDialog()
    : CStateCompositeDialog(
          std::make_unique<CNewStatePage>(GetTextLibraryFolder(GetModuleInstance())),
          std::make_unique<CRulesListPage>()) {}

// Takes ownership of both pages. Either may be null: the other methods test for it, and Init fails
// without a state page.
CStateCompositeDialog::CStateCompositeDialog(std::unique_ptr<CNewStatePage> statePage,
                                             std::unique_ptr<CRulesListPage> rulesPage)
    : statePage_(std::move(statePage)), rulesPage_(std::move(rulesPage)) {}

// The order matters: destroying the window also destroys the child windows, whose messages still
// need the page objects. The fonts go last, because the tab strip does not own the font it was
// given and uses it as long as it exists.
CStateCompositeDialog::~CStateCompositeDialog() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    statePage_.reset();
    rulesPage_.reset();
    FreeGdi();
}

void CStateCompositeDialog::FreeGdi() {
    header_.Free();
    if (tabFont_ != nullptr) ::DeleteObject(tabFont_);
    tabFont_ = nullptr;
}

// WM_INITDIALOG runs inside the creation, so the pages already exist when the move to the wanted
// rectangle sends WM_SIZE and lays them out.
HWND CStateCompositeDialog::Create(HWND parent, const RECT& rect) {
    const HWND window = CreateIn(DialogInstance(kFrameDialogId), kFrameDialogId, parent, 0);
    if (window == nullptr) return nullptr;
    ::MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    ::ShowWindow(window, SW_SHOW);
    return window;
}

LRESULT CStateCompositeDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    const HWND strip = ::GetDlgItem(m_hWnd, kTabStripId);
    if (strip != nullptr && tabs_.SubclassWindow(strip)) {
        RECT rect{};
        ::GetWindowRect(strip, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        // The strip's bottom edge in the frame's client coordinates is where the header ends and
        // the pages begin: a strip ending at 70 places the state page at y = 70.
        headerHeight_ = rect.bottom;
        const auto dialogFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
        tabFont_ = CreateDerivedFont(dialogFont, 600, false, 0, nullptr);
        if (tabFont_ != nullptr) {
            ::SendMessageW(strip, WM_SETFONT, reinterpret_cast<WPARAM>(tabFont_), FALSE);
        }
    }
    header_.Load(m_hWnd, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)), 253);

    if (tabs_.m_hWnd != nullptr) {
        // Starts with the state page's tab alone; Init relies on a count of 1 to know that the
        // rule list's tab has not been added yet.
        tabs_.ResetTabs();
        tabs_.AddTab(LoadText(5206).c_str());
    }
    RECT client{};
    GetClientRect(&client);
    if (statePage_ && statePage_->CreatePage(m_hWnd) != nullptr) {
        PlacePage(statePage_->m_hWnd, client.left, headerHeight_);
        ::ShowWindow(statePage_->m_hWnd, SW_SHOW);
        ::SetFocus(statePage_->m_hWnd);
    }
    currentView_ = 0;
    int width = 0;
    int height = 0;
    if (statePage_ && statePage_->GetMinSize(width, height)) {
        minWidth_ = width;
        // The page's minimum excludes the header, so the header is added: a page needing 300 under
        // a header of 70 makes the scroll height 370. WM_SIZE is then sent by hand to size the new
        // page with these minimums.
        minHeight_ = height + headerHeight_;
        SetScrollSize(minWidth_, minHeight_, true);
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
    return TRUE;
}

LRESULT CStateCompositeDialog::OnNcDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

HRESULT CStateCompositeDialog::Init(int taskType, IUnknown* callback) {
    if (!statePage_) return E_FAIL;
    taskType_ = taskType;
    statePage_->Init(taskType, callback);
    if (taskType == kAppControlTaskType && rulesPage_) {
        // A repeated Init finds two tabs and adds neither a tab nor a window again. Without the
        // frame's window this block is skipped, but the rule page still gets its Init call below.
        if (m_hWnd != nullptr && tabs_.m_hWnd != nullptr && tabs_.GetTabCount() == 1) {
            tabs_.AddTab(LoadText(5229).c_str());
            if (rulesPage_->m_hWnd == nullptr && rulesPage_->CreatePage(m_hWnd) != nullptr) {
                RECT client{};
                GetClientRect(&client);
                // Child positions are relative to the visible client area, so the scrolled
                // distance is subtracted: a header of 70 scrolled by 30 puts the page at y = 40.
                // OnTabClicked shows the page later.
                PlacePage(rulesPage_->m_hWnd, client.left, headerHeight_ - scrollOffset().y);
                RECT page{};
                ::GetClientRect(statePage_->m_hWnd, &page);
                ::SetWindowPos(rulesPage_->m_hWnd, nullptr, 0, 0, page.right,
                               page.bottom - headerHeight_,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        rulesPage_->Init(taskType, callback);
    }
    return S_OK;
}

HRESULT CStateCompositeDialog::SetData(const VARIANT& state, const VARIANT& settings,
                                       const VARIANT& statistics, const VARIANT& predefined,
                                       const wchar_t* scheduling, const wchar_t* nextStart) {
    TaskInfo info;
    // The header is composed and repainted only when the name differs, so repeated updates of the
    // same task do not redraw it. An undecodable state keeps the old title.
    if (TaskInfoSerializer::FromVariant(state, info) && info.PersistentInfo.Name != title_) {
        title_ = info.PersistentInfo.Name;
        header_.Compose(title_);
        if (m_hWnd != nullptr) {
            ::InvalidateRect(m_hWnd, nullptr, TRUE);
            ::UpdateWindow(m_hWnd);
        }
    }
    platform::unique_variant copy;
    // The copy is kept for GetSettings; if copying fails, the previous settings stay.
    if (SUCCEEDED(VariantCopy(copy.get(), &settings))) storedSettings_ = std::move(copy);
    if (statePage_) {
        statePage_->SetData(state, settings, statistics, predefined, scheduling, nextStart);
    }
    if (taskType_ == kAppControlTaskType && rulesPage_) {
        rulesPage_->SetData(state, settings, statistics, predefined, scheduling, nextStart);
    }
    return S_OK;
}

HRESULT CStateCompositeDialog::SetStatistics(const VARIANT& statistics) {
    if (statePage_) statePage_->SetStatistics(statistics);
    return S_OK;
}

// Settings that arrived as a BSTR are returned as they came. Otherwise they are built from the
// rule page, which is possible only for the application-control task.
HRESULT CStateCompositeDialog::GetSettings(VARIANT* settings) {
    if (settings == nullptr) return E_POINTER;
    if (storedSettings_.get()->vt == VT_BSTR) {
        // VariantCopy clears its destination first, so the caller's possibly uninitialised output
        // must be made a valid empty VARIANT before it.
        VariantInit(settings);
        return VariantCopy(settings, storedSettings_.get());
    }
    if (taskType_ != kAppControlTaskType || !rulesPage_) return E_INVALIDARG;
    Settings::ApplicationControlSettings record;
    rulesPage_->GetSettings(record);
    // The holder frees the value if writing fails; on success release hands it over, and the
    // caller has to clear it.
    platform::unique_variant written;
    if (!WriteApplicationControlSettings(record, written.get())) return E_FAIL;
    *settings = written.release();
    return S_OK;
}

// wparam is the index of the clicked tab. Clicking the current tab does nothing, and currentView_
// changes together with the visible page and the selected tab.
LRESULT CStateCompositeDialog::OnTabClicked(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (!statePage_ || !rulesPage_ || rulesPage_->m_hWnd == nullptr) return 0;
    if (wparam == 1 && currentView_ == 0) {
        ::ShowWindow(statePage_->m_hWnd, SW_HIDE);
        ::ShowWindow(rulesPage_->m_hWnd, SW_SHOW);
        currentView_ = 1;
        tabs_.SelectTab(1);
    } else if (wparam == 0 && currentView_ == 1) {
        ::ShowWindow(rulesPage_->m_hWnd, SW_HIDE);
        ::ShowWindow(statePage_->m_hWnd, SW_SHOW);
        currentView_ = 0;
        tabs_.SelectTab(0);
    }
    return 0;
}

LRESULT CStateCompositeDialog::OnSize(UINT, WPARAM, LPARAM lparam, BOOL&) {
    const POINT offset = scrollOffset();
    // The scroll offset is added because the page's origin lies that far outside the view. With a
    // minimum width of 400, a client of 300 gives 400; a client of 500 scrolled by 30 gives 530.
    const int width = std::max<int>(minWidth_, offset.x + LOWORD(lparam));
    const int height = std::max<int>(minHeight_, offset.y + HIWORD(lparam));
    if (statePage_ && statePage_->m_hWnd != nullptr) {
        ::SetWindowPos(statePage_->m_hWnd, nullptr, 0, 0, width, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The rule list's links stay in view: the page ends at the frame's bottom.
    if (rulesPage_ && rulesPage_->m_hWnd != nullptr) {
        ::SetWindowPos(rulesPage_->m_hWnd, nullptr, 0, 0, width, height - headerHeight_,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

// Fills the client area first and paints the header over it. Returning 1 tells Windows that the
// background is erased, so it does not erase it again.
LRESULT CStateCompositeDialog::OnEraseBackground(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const auto dc = reinterpret_cast<HDC>(wparam);
    RECT client{};
    GetClientRect(&client);
    const HBRUSH white = ::CreateSolidBrush(kWhite);
    ::FillRect(dc, &client, white);
    ::DeleteObject(white);
    header_.Paint(dc, client, scrollOffset(), headerHeight_);
    return 1;
}

}  // namespace Orvex::TreePane
