// The dialogs of one application-control rule ("Параметры правила", 270) and of one exclusion
// of a rule ("Исключение из правила", 271), and the criteria both build from a chosen file: its
// signer, its SHA-256 and its folder.
#pragma once

#include "smart_dialog.h"

#include "settings/application_control_settings.h"
#include "wtl/ddx.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Orvex::TreePane {

class CRulesListView;

// The criteria of a rule made from a file.
struct FileCriteria {
    int kind = 0;  // radio index: 0 certificate, 1 SHA-256, 2 path
    bool useSubject = false;
    bool useThumbprint = false;
    std::wstring subject;     // the signer's publisher text, upper case
    std::wstring thumbprint;  // "0x" and the certificate's SHA-1
    std::wstring sha256;      // "0x" and the file's PE-aware SHA-256; empty when it fails
    std::wstring path;        // the file's folder ending in a separator, upper case
    std::wstring name;
};

// Reads the file's signer, hash and module information. A hash that cannot be computed stays
// empty; a module information that cannot be read gives the name and folder of the path. Never
// throws for what the file holds.
FileCriteria CriteriaFromFile(const std::wstring& file);
// The text with "0x" before it when it is longer than 2 characters and has none.
std::wstring WithHexPrefix(const std::wstring& text);

// The fields and controls both dialogs share: name, kind, the certificate, hash and path
// criteria, and "Построить ... по файлу..." (457).
class CRuleCriteriaDialog : public CSmartDialog, public CWinDataExchange<CRuleCriteriaDialog> {
public:
    explicit CRuleCriteriaDialog(WORD dialogId);

    BEGIN_MSG_MAP(CRuleCriteriaDialog)
    COMMAND_HANDLER(457, BN_CLICKED, OnFromFile)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    BEGIN_DDX_MAP(CRuleCriteriaDialog)
    DDX_TEXT(342, name_)
    DDX_RADIO(470, kind_)
    DDX_CHECK(459, useSubject_)
    DDX_CHECK(460, useThumbprint_)
    DDX_TEXT(474, sha256_)
    DDX_TEXT(475, path_)
    DDX_TEXT(472, subject_)
    DDX_TEXT(473, thumbprint_)
    END_DDX_MAP()

protected:
    // Exchanges the fields of the derived dialog too.
    virtual void Exchange(bool save);
    void LoadCriteria(const Settings::ApplicationControlRule& rule);
    void StoreCriteria(Settings::ApplicationControlRule& rule) const;

    std::wstring name_;
    int kind_ = 0;
    bool useSubject_ = false;
    bool useThumbprint_ = false;
    std::wstring sha256_;
    std::wstring path_;
    std::wstring subject_;
    std::wstring thumbprint_;

private:
    LRESULT OnFromFile(WORD code, WORD id, HWND control, BOOL& handled);
};

class CRuleExclusionDlg : public CRuleCriteriaDialog {
public:
    CRuleExclusionDlg();

    BEGIN_MSG_MAP(CRuleExclusionDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CRuleCriteriaDialog)
    END_MSG_MAP()

    // The exclusion edited, shared with the caller; written only on OK.
    void SetExclusion(boost::shared_ptr<Settings::ApplicationControlRule> exclusion);
    // Reads the controls into the exclusion while the window exists; the shared exclusion.
    boost::shared_ptr<Settings::ApplicationControlRule> GetExclusion();

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnOk(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    boost::shared_ptr<Settings::ApplicationControlRule> exclusion_;
};

class CRulePropertiesDlg : public CRuleCriteriaDialog {
public:
    CRulePropertiesDlg();
    ~CRulePropertiesDlg() override;

    BEGIN_MSG_MAP(CRulePropertiesDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_APP + 14, OnListDoubleClick)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_HANDLER(458, BN_CLICKED, OnChooseUser)
    COMMAND_HANDLER(463, BN_CLICKED, OnAddExclusion)
    COMMAND_HANDLER(465, BN_CLICKED, OnEditExclusion)
    COMMAND_HANDLER(466, BN_CLICKED, OnDeleteExclusions)
    CHAIN_MSG_MAP(CRuleCriteriaDialog)
    END_MSG_MAP()

    // Copies the rule, its exclusions included, into the dialog.
    void SetRule(const Settings::ApplicationControlRule& rule);
    // Copies the edited rule out, reading the controls first while the window exists.
    void GetRule(Settings::ApplicationControlRule& rule);

protected:
    void Exchange(bool save) override;

private:
    void StoreRule();
    void FillExclusions();
    void AddExclusionRow(int index);

    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnListDoubleClick(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnOk(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChooseUser(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAddExclusion(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditExclusion(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDeleteExclusions(WORD code, WORD id, HWND control, BOOL& handled);

    std::wstring userName_;
    std::wstring userSid_;
    std::unique_ptr<CRulesListView> exclusionList_;
    Settings::ApplicationControlRule rule_;
};

}  // namespace Orvex::TreePane
