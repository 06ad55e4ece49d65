// The product's about box: the application version the service reported, its installed updates
// with their links, the maker's web site, the support page and the licence agreement.
#pragma once

#include "atl/window.h"
#include "datastruct/product_info.h"
#include "gdi/wingdi.h"
#include "hyper/hyper_controls.h"

#include "kernel/types.h"
#include "user/cursor.h"

#include <string>

namespace Orvex {

class CAboutProductDlg : public CDialogImpl<CAboutProductDlg> {
public:
    enum { IDD = 253 };

    explicit CAboutProductDlg(const product_info& info);
    // Deletes the link font.
    ~CAboutProductDlg() override;
    CAboutProductDlg(const CAboutProductDlg&) = delete;
    CAboutProductDlg& operator=(const CAboutProductDlg&) = delete;

    BEGIN_MSG_MAP(CAboutProductDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_HYPER_EDIT_LINK, OnUpdateLink)
    COMMAND_ID_HANDLER(409, OnWebSite)
    COMMAND_ID_HANDLER(411, OnLicence)
    COMMAND_ID_HANDLER(32815, OnSupport)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

    const CHyperRichEdit& updatesView() const noexcept { return updates_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSetCursor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnUpdateLink(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnWebSite(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLicence(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSupport(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnClose(WORD code, WORD id, HWND control, BOOL& handled);

    bool IsLink(HWND control) const;

    product_info info_;
    HFONT linkFont_ = nullptr;
    HCURSOR handCursor_ = nullptr;
    CHyperRichEdit updates_;
};

namespace detail {

// The updates view's text: one line "name : link" per update, joined with CR LF; ranges gets the
// first and last character of each line's link part (first > last for an empty link).
std::wstring FormatUpdateLines(const PatchInfoList& updates,
                               std::vector<std::pair<int, int>>* ranges);
// The web-site text as it is opened: "http://" in front unless it begins with "http:" or
// "https:" (either case).
std::wstring WebSiteAddress(const std::wstring& text);
// Whether an address from outside may be opened: an http or https address with a host part.
bool IsWebAddress(const std::wstring& address);

}  // namespace detail

}  // namespace Orvex
