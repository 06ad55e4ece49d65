// The actions by threat type of the Isilon task: the default table, the reads that complete a
// list with the defaults of the types shown, and the sheet with its one page that edits the
// certainty-0 actions of each type (other certainties stay as they are).
#pragma once

#include "traffic_behaviour.h"

#include "settings/network_storage_settings.h"
#include "wtl/property_sheet.h"

#include <array>
#include <string>

namespace Orvex {

namespace IsilonActions {

using List = Settings::SharedList<Settings::ICAPScannerSettings::ActionsOnVerdict>;

struct Pair {
    bool operator==(const Pair&) const = default;
    LONG first = Settings::kActionDelete;
    LONG second = Settings::kActionSkip;
};

// The first-action items, in order: disinfect, quarantine, skip.
inline constexpr std::array<LONG, 3> kFirstActions{
    Settings::kActionDisinfect, Settings::kActionQuarantine, Settings::kActionSkip};

// The type's defaults; delete and skip for a type outside the table.
Pair Defaults(LONG type) noexcept;
// The actions of the type's certainty-0 entry; a missing one is added with the defaults.
Pair Read(List& list, LONG type);
// The given actions into the type's certainty-0 entry (added as by Read first).
void Write(List& list, LONG type, const LONG* first, const LONG* second);
// The seven types, each with one certainty-0 entry of its defaults.
void FillDefaultActions(List& list);

}  // namespace IsilonActions

// Dialog 613: threat type, first and second action, the current actions, "По умолчанию".
class CIsilonAdvancedBehaviourPage : public CBehaviourPageBase {
public:
    static constexpr WORD kDialogId = 613;
    static constexpr int kFirstId = 553;
    static constexpr int kSecondId = 554;

    explicit CIsilonAdvancedBehaviourPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CIsilonAdvancedBehaviourPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kFirstId, CBN_SELCHANGE, OnFirstChanged)
    COMMAND_HANDLER(kSecondId, CBN_SELCHANGE, OnSecondChanged)
    CHAIN_MSG_MAP(CBehaviourPageBase)
    END_MSG_MAP()

    void SetData(const IsilonActions::List& list, bool locked);
    void GetData(IsilonActions::List& out) const { out = list_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnFirstChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnSecondChanged(WORD, WORD, HWND, BOOL&);
    void ShowType(LONG type) override;
    void WriteRow(LONG type) override;
    void WriteDefaults() override;
    void FillSecond();
    void ApplyLocks();

    IsilonActions::List list_;
    bool locked_ = false;
};

class CIsilonAdvancedBehaviourSheet : private SheetPageOwner<CIsilonAdvancedBehaviourPage>,
                                      public CPropertySheetImpl<CIsilonAdvancedBehaviourSheet> {
public:
    CIsilonAdvancedBehaviourSheet(const ConnectionHolder& connection, const std::wstring& caption);
    ~CIsilonAdvancedBehaviourSheet() override;

    // A copy of the list (entries copied, not shared) for the page.
    void SetData(const IsilonActions::List& list, bool locked);
    void GetData(IsilonActions::List& out);

private:
    std::wstring caption_;
    CIsilonAdvancedBehaviourPage* page_;
    IsilonActions::List list_;
    bool locked_ = false;
};

}  // namespace Orvex
