// The general page of a custom on-demand scan task: its name and description, the background
// and trusted-zone check boxes, and the heuristic analyser with its level.
#pragma once

#include "hyper_controls.h"
#include "smart_property_page.h"

#include <cstdint>

namespace Orvex {

class CEditTaskPage : public CSmartPropertyPage {
public:
    CEditTaskPage(const ConnectionHolder& connection, int* cleanPages, int* pages, int itemId,
                  const GUID& objectId);

    BEGIN_MSG_MAP(CEditTaskPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(225, EN_CHANGE, OnTextChanged)
    COMMAND_HANDLER(226, EN_CHANGE, OnTextChanged)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    COMMAND_HANDLER(497, BN_CLICKED, OnCheckClicked)
    COMMAND_HANDLER(506, BN_CLICKED, OnCheckClicked)
    COMMAND_HANDLER(564, BN_CLICKED, OnHeuristicClicked)
    MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    LRESULT OnTextChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDrawItem(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCheckClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnHeuristicClicked(WORD code, WORD id, HWND control, BOOL& handled);

    CHyperCheckBox& linkCheck() noexcept { return linkCheck_; }
    std::int32_t heuristic() const noexcept { return heuristic_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHScroll(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    CHyperCheckBox linkCheck_{true, false};
    std::int32_t heuristic_ = 0;
};

}  // namespace Orvex
