// The product dashboard's page: its data, the view states and panel severities, the section
// titles with their lines, the module update lines, and the page window that the control puts
// in place.
#pragma once

#include "action_links.h"
#include "smart_block.h"
#include "state_page_support.h"

#include "atl/window.h"
#include "datastruct/product_aggregated_status.h"
#include "datastruct/product_info.h"
#include "datastruct/task_info.h"
#include "gdi/gdiplus.h"
#include "localizer/general_localizer.h"
#include "treepane/taskpad.h"
#include "wtl/hyperlink.h"

#include "com/owners.h"
#include "com/variant.h"
#include "user/control_messages.h"
#include "user/input.h"
#include "user/message.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace Orvex::TreePane {

// Posted by a section title to its parent when clicked (wParam the title's window).
inline constexpr UINT kTitleClicked = WM_APP + 15;

enum class DashboardViewState {
    None = 0,
    Initial = 1,
    Loaded = 2,
    Error = 3,
    StatusStale = 4,
    ServiceStopped = 5,
};

enum class PanelSeverity {
    Normal = 0,
    Warning = 1,
    Error = 2,
    Unknown = 3,
};

// How far a storage's occupied bytes exceed its limits, in 64 bits: over the maximum, else
// over the maximum less the free-space threshold (only for a threshold below a maximum).
struct StorageWarning {
    enum Level { kNone, kOverThreshold, kOverMaximum };
    bool operator==(const StorageWarning&) const = default;
    Level level = kNone;
    ULONGLONG excess = 0;
};
StorageWarning CheckStorageWarning(ULONGLONG size, ULONG maxMegabytes, ULONG thresholdMegabytes);

// True for an http or https address (the scheme in any case, something after it).
bool IsWebAddress(const std::wstring& target);

// A module update line: opens its target with the shell, web addresses only.
class CUpdateLink : public CHyperLinkImpl<CUpdateLink> {
public:
    DECLARE_WND_CLASS(L"TreePane_UpdateLink")
    // Any other target is logged and not opened.
    bool Navigate();
};

// A section title: the static's text with a line from behind it to the right edge; a click on
// the text posts kTitleClicked to the parent.
class CDrawLineStatic : public CWindowImpl<CDrawLineStatic> {
public:
    CDrawLineStatic() = default;
    ~CDrawLineStatic() override;
    CDrawLineStatic(const CDrawLineStatic&) = delete;
    CDrawLineStatic& operator=(const CDrawLineStatic&) = delete;

    BEGIN_MSG_MAP(CDrawLineStatic)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    END_MSG_MAP()

    // A weight-700 font (made once) with the underline, or the font the title had.
    void SetBold(bool bold, bool underline);
    void SetClickable(bool clickable) noexcept { clickable_ = clickable; }

private:
    bool InText(int x) const;
    // The text's size in the title's font; keeps its width as the clickable width.
    SIZE MeasureText();
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSetCursor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    HFONT boldFont_ = nullptr;
    HFONT normalFont_ = nullptr;
    int textWidth_ = 0;
    bool clickable_ = true;
};

// What the page holds of the snap-in's pushes.
struct DashboardData {
    product_info productInfo;
    product_aggregated_status productStatus;
    std::unique_ptr<CGeneralLocalizer> localizer;
    platform::com_ptr<IVLTaskPad> taskpad;
    TaskInfo onAccess;
    TaskInfo scriptCheck;
    TaskInfo netApp;
};

class CDashboard : public CDialogImplBase, public CLinksCollection<CDashboard> {
public:
    static constexpr int kCriticalLines = 20;
    static constexpr int kPlannedLines = 5;

    CDashboard();
    ~CDashboard() override;
    CDashboard(const CDashboard&) = delete;
    CDashboard& operator=(const CDashboard&) = delete;

    BEGIN_MSG_MAP(CDashboard)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_NCDESTROY, OnNcDestroy)
    MESSAGE_HANDLER(WM_HELP, OnHelp)
    MESSAGE_HANDLER(kTitleClicked, OnTitleClicked)
    MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    CHAIN_MSG_MAP(CLinksCollection<CDashboard>)
    END_MSG_MAP()

    // The page of dialog 227 as a child of parent over rect; null when it cannot be made.
    HWND Create(HWND parent, const RECT& rect);

    void Init(IUnknown* callback);
    void SetError(const std::wstring& message, long code);
    // True when the data changed and the panels were run.
    bool SetData2(const VARIANT& productStatus, const VARIANT& productInfo, const VARIANT& onAccess,
                  const VARIANT& scriptCheck, const VARIANT& netApp, long criticalScanState);

    void OnLinkClicked(int id);

    DashboardViewState viewState() const noexcept { return state_; }
    int refreshCount() const noexcept { return refreshCount_; }

private:
    void SetViewState(DashboardViewState state);
    void ApplyViewState(bool networkOnly = false);
    void RefreshPanels();
    void UpdateProtectionPanel();
    void UpdateUpdatePanel();
    void UpdateNetworkStoragePanel();
    void ShowDatabaseStatus(int shown, UINT text, COLORREF color);
    std::shared_ptr<Gdiplus::Image> SeverityImage(PanelSeverity severity) const;
    void UpdateScrollSize();
    void ScrollTo(int y);

    HWND Item(int id) const;
    void SetItemText(int id, const std::wstring& text);
    void SetColor(int id, COLORREF color);
    void SetCounter(int id, ULONG count);
    void ShowLine(CSmartBlock& block, int id, bool show);
    void ShowStorageLine(int id, const StorageWarning& warning, UINT maximumText,
                         UINT thresholdText);
    // Kind 0: the task state's name; 1: the byte size. Empty without the text library.
    std::wstring BuilderText(UINT kind, LONGLONG value) const;
    void FreeGdi();
    template <class F>
    void ForEachUpdateLine(F f) {
        for (CUpdateLink& line : critical_) f(line);
        for (CUpdateLink& line : planned_) f(line);
    }

    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNcDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelp(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTitleClicked(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnVScroll(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouseWheel(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    DashboardViewState state_ = DashboardViewState::None;
    int shownDatabaseStatus_ = -1;
    DashboardData data_;
    std::array<CDrawLineStatic, 10> titles_;
    PanelSeverity protectionSeverity_ = PanelSeverity::Normal;
    PanelSeverity updateSeverity_ = PanelSeverity::Normal;
    long criticalScanState_ = 0;
    HBITMAP header_ = nullptr;
    HDC headerDc_ = nullptr;
    SIZE headerSize_{0, 0};
    HGDIOBJ headerPrevious_ = nullptr;
    HFONT statusFont_ = nullptr;
    HFONT normalFont_ = nullptr;
    CSmartBlock protection_;
    CSmartBlock update_;
    CSmartBlock network_;
    CSmartBlockList blocks_;
    std::array<CUpdateLink, kCriticalLines> critical_;
    std::array<CUpdateLink, kPlannedLines> planned_;
    std::map<int, COLORREF> colors_;
    HBRUSH whiteBrush_ = nullptr;
    std::shared_ptr<Gdiplus::Image> red_;
    std::shared_ptr<Gdiplus::Image> green_;
    std::shared_ptr<Gdiplus::Image> yellow_;
    PageBackground background_;
    IUnknown* initArgument_ = nullptr;  // compared only, never called
    // Copies of the last SetData2's VARIANTs: status, information and the three tasks.
    static constexpr int kInputs = 5;
    std::array<platform::unique_variant, kInputs> lastInputs_;
    bool haveInputs_ = false;
    bool accepted_ = false;
    int refreshCount_ = 0;
    int scrollY_ = 0;
    int scrollHeight_ = 0;
};

}  // namespace Orvex::TreePane
