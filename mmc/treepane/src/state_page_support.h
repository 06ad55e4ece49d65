// What the task state pages share: the indicator and colour of a task's state, the pictures and
// background bitmap of the pages, and their background painting.
#pragma once

#include "smart_block.h"
#include "stat_list_view.h"

#include "atl/window.h"
#include "datastruct/task_info.h"
#include "gdi/gdiplus.h"
#include "gdi/wingdi.h"
#include "localizer/general_localizer.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "kernel/types.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex::TreePane {

// The state pages' status colours.
inline constexpr COLORREF kStatusErrorColor = RGB(255, 0, 0);
inline constexpr COLORREF kStatusWarningColor = RGB(200, 141, 5);
inline constexpr COLORREF kStatusNormalColor = RGB(0, 0, 0);

// How a task state shows: the indicator ('r' red, 'g' green, 'y' yellow) and the status colour.
// A failed run (11) is red; a running task (3) green and black; other states yellow and amber,
// or green and black when quiet is set (the on-demand tasks).
struct StatusLook {
    char indicator;
    COLORREF color;
};
StatusLook StatusLookOf(LONG state, bool quiet);

// The indicator lights of PNG 245 (red), 246 (green) and 247 (yellow).
struct IndicatorImages {
    IndicatorImages();
    // The light of an indicator letter of StatusLook.
    const std::shared_ptr<Gdiplus::Image>& For(char indicator) const {
        return indicator == 'r' ? red : indicator == 'g' ? green : yellow;
    }
    std::shared_ptr<Gdiplus::Image> red;
    std::shared_ptr<Gdiplus::Image> green;
    std::shared_ptr<Gdiplus::Image> yellow;
};

// The texts last written to the state lines.
struct StateTexts {
    std::optional<std::wstring> status;
    std::optional<std::wstring> start;
    std::optional<std::wstring> schedule;
    std::optional<std::wstring> nextStart;
};
// Writes the task's status (285), start time (286: the run's while the current state is active,
// else the last run's), schedule (287, "Не задано" for none) and next start (288, "Не
// определено" for none), each when it changed; the state the status shows.
LONG ShowStateTexts(HWND page, const CGeneralLocalizer& texts, const TaskInfo& info,
                    StateTexts& last, const wchar_t* scheduling, const wchar_t* nextStart);

// A picture of the resource instance, else of the module itself.
std::shared_ptr<Gdiplus::Image> StatePageImage(WORD id);
// A bitmap of the resource instance, else of the module itself; null when neither has it.
HBITMAP LoadStatePageBitmap(WORD id);

// The page's dialog from the resource instance, else from the module itself, as a child of
// parent; with a rectangle it is moved there and shown. Null when it cannot be made.
HWND CreateStatePage(CDialogImplBase& page, WORD dialogId, HWND parent, const RECT* rect = nullptr);

// Writes the text to the page's control unless it is the text written there last.
void SetTextOnce(HWND page, int id, std::optional<std::wstring>& last, const std::wstring& text);

// The three blocks of a state page over group boxes 284, 298 and 299 with the captions 5105 to
// 5107, their gradient and white captions, the state block's image and the pictures 248 and 249
// of the others, put into the list; the control removed is no longer one of the settings block's.
void SetUpStateBlocks(HWND page, CSmartBlock& state, CSmartBlock& settings, CSmartBlock& statistics,
                      CSmartBlockList& list, HWND removed,
                      std::shared_ptr<Gdiplus::Image> stateImage);
// Paints the blocks' header images on the page (WM_PAINT).
void PaintStateBlocks(HWND page, CSmartBlock& state, CSmartBlock& settings,
                      CSmartBlock& statistics);
// The answer to WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC: the status control's text in its colour,
// every background white, the white brush.
LRESULT StatePageColors(WPARAM dc, LPARAM control, HWND status, COLORREF statusColor, HBRUSH white);

// The statistics list showing a text in place of its rows: on entering (mode false) one column
// with `rows` empty rows; the text in row 0, its column as wide as the text (at least 218, at
// most the list's width less 2) when it differs from the last one.
void ShowStatisticsText(CStatListView& list, CSmartBlock& block, bool& mode,
                        std::optional<std::wstring>& last, const std::wstring& text, int rows);

// The four task commands of the action links, sent to the page's taskpad with its node kind
// (T::TaskPad() and T::TaskKind(); no call without a taskpad or with kind 0).
template <class T>
class CTaskPadCommands {
public:
    void StartTask() { Send(&IVLTaskPad::StartTask); }
    void StopTask() { Send(&IVLTaskPad::StopTask); }
    void SuspendTask() { Send(&IVLTaskPad::SuspendTask); }
    void ResumeTask() { Send(&IVLTaskPad::ResumeTask); }

private:
    void Send(HRESULT (IVLTaskPad::*command)(long) noexcept) {
        T* page = static_cast<T*>(this);
        const platform::com_ptr<IVLTaskPad> pad = page->TaskPad();
        const long kind = page->TaskKind();
        if (pad && kind != 0) static_cast<void>(((*pad).*command)(kind));
    }
};

// The page's background bitmap in a memory DC; nothing drawn without the bitmap.
class PageBackground {
public:
    PageBackground() = default;
    ~PageBackground() { Free(); }
    PageBackground(const PageBackground&) = delete;
    PageBackground& operator=(const PageBackground&) = delete;

    // Loads bitmap 248 into a DC compatible with the window's.
    void Load(HWND window);
    // Puts the DC's first bitmap back (on WM_DESTROY).
    void Release();
    void Free();
    // Fills the client white, draws the bitmap moved by the offset, and fills the inside of the
    // link box (its top 8 pixels down, right and bottom 1 in) white when it is visible.
    void Paint(HWND page, HDC dc, HBRUSH white, HWND linkBox, POINT offset) const;

private:
    HBITMAP bitmap_ = nullptr;
    SIZE size_{0, 0};
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// The header band of the state page controls: bitmap 252 with the icon and the task's name in
// white "Tahoma" composed in a memory DC, continued to the right in the band colour.
class HeaderBand {
public:
    HeaderBand() = default;
    ~HeaderBand() { Free(); }
    HeaderBand(const HeaderBand&) = delete;
    HeaderBand& operator=(const HeaderBand&) = delete;

    // The DC compatible with the window's, the title font from the dialog's font, the icon of
    // PNG iconId; then the band composed with an empty title.
    void Load(HWND window, HFONT dialogFont, WORD iconId);
    // The bitmap freshly loaded with the icon at (5, 3) and the title beside it.
    void Compose(const std::wstring& title);
    // Another icon, composed at once with the title.
    void SetIcon(WORD iconId, const std::wstring& title);
    // While the vertical offset is not below headerHeight: the band right of the bitmap and the
    // bitmap's visible part at (0, 0).
    void Paint(HDC dc, const RECT& client, POINT offset, int headerHeight) const;
    void Free();

    int composed() const noexcept { return composed_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    HFONT titleFont_ = nullptr;
    std::shared_ptr<Gdiplus::Image> icon_;
    SIZE size_{0, 0};
    int composed_ = 0;
};

}  // namespace Orvex::TreePane
