// The scope editor's task state page until the real one comes: a child window that counts the
// calls it gets and whose one button asks the editor for its settings view.
#pragma once

#include "atl/window.h"

#include "com/bstr.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "user/message.h"

namespace Orvex::TreePane {

// Posted to the parent: wParam 1, lParam 1 switch it to the settings view.
inline constexpr UINT WM_SHOW_EDITOR_VIEW = WM_APP + 12;
// The button that asks for the settings view.
inline constexpr int kStatePageSettingsLink = 300;

class COASStatePage : public CWindowImpl<COASStatePage> {
public:
    DECLARE_WND_CLASS(L"OrvexOasStatePage")

    COASStatePage() = default;
    ~COASStatePage() override;
    COASStatePage(const COASStatePage&) = delete;
    COASStatePage& operator=(const COASStatePage&) = delete;

    BEGIN_MSG_MAP(COASStatePage)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

    // The page's window as a child of parent; null on failure.
    HWND CreatePage(HWND parent);

    virtual HRESULT Init(int taskType, long* fullStatFlag, IUnknown* callback);
    virtual HRESULT SetData(VARIANT state, VARIANT settings, VARIANT statistics, VARIANT runAsInfo,
                            VARIANT predefinedSettings, BSTR scheduling, BSTR nextStart);

    int initCalls() const noexcept { return initCalls_; }
    int dataCalls() const noexcept { return dataCalls_; }

private:
    LRESULT OnCommand(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    int initCalls_ = 0;
    int dataCalls_ = 0;
};

}  // namespace Orvex::TreePane
