// The scan-objects pages of the embedded settings sheet, one per task kind: the objects scanned
// (by format, extension list or masks), boot sectors, streams, only new files, and the compound
// objects unpacked, each of all or only new ones through the link in its caption.
#pragma once

#include "smart_property_page.h"

#include "hyper/hyper_controls.h"
#include "settings/scan_settings.h"
#include "treepane/scope_editor.h"

#include "com/owners.h"
#include "user/controls.h"

#include <array>
#include <string>

namespace Orvex::TreePane {

// What the three pages share; the kind decides which controls exist and how they lock.
class CGeneralPage : public CSmartPropertyPage {
public:
    enum class Kind { kOnDemand, kOnAccess, kNetApp };
    CGeneralPage(WORD dialogId, Kind kind);

    BEGIN_MSG_MAP(CGeneralPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    COMMAND_HANDLER(226, BN_CLICKED, OnScanObjects)
    COMMAND_HANDLER(227, BN_CLICKED, OnTypeChosen)
    COMMAND_HANDLER(228, BN_CLICKED, OnTypeChosen)
    COMMAND_HANDLER(229, BN_CLICKED, OnTypeChosen)
    COMMAND_HANDLER(256, BN_CLICKED, OnTypeChosen)
    COMMAND_HANDLER(231, BN_CLICKED, OnEditMasks)
    COMMAND_HANDLER(232, BN_CLICKED, OnSectors)
    COMMAND_HANDLER(281, BN_CLICKED, OnOnlyNew)
    COMMAND_RANGE_HANDLER(234, 239, OnCompound)
    COMMAND_HANDLER(253, BN_CLICKED, OnSaveAsTemplate)
    COMMAND_HANDLER(266, BN_CLICKED, OnSecurityLevel)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_HYPER_CHECK_LINK, OnLink)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Kept for the sheet; the page does not use it.
    void SetTemplatesProvider(ITemplatesProvider* provider);

protected:
    template <class Record>
    void Take(LONG areaType, const Record& settings, bool locked);
    template <class Record>
    void Give(Record& settings);

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnScanObjects(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnTypeChosen(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditMasks(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSectors(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOnlyNew(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCompound(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSaveAsTemplate(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnSecurityLevel(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDrawItem(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLink(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    bool HasLinks() const { return kind_ != Kind::kNetApp; }
    bool SectorsApply() const;
    bool ObjectsFixed() const;
    void ShowValues();
    void Read();
    void ApplyAreaRules();
    void ScanObjectsRule();
    void TypeSelectionStep(int radio);
    void RefreshCaptions();
    void SetCompound(int index, bool checked);
    bool CompoundChecked(int index) const;
    // The on-demand page's settings sent to the control after a click of 226 or 232.
    void SendCurrentSettings();

    Kind kind_;
    int typeIndex_ = 0;
    std::wstring listText_;
    bool listPresent_ = false;
    bool scanObjects_ = true;        // the box
    bool scanObjectsLoaded_ = true;  // the loaded value
    bool sectors_ = true;
    bool sectorsLoaded_ = true;
    bool streams_ = false;
    bool onlyNew_ = false;
    std::array<bool, 6> compound_{true, true, true, true, true, true};
    std::array<bool, 6> allMode_{true, true, true, true, true, true};
    LONG areaType_ = 0;
    bool locked_ = false;
    bool templatePending_ = false;
    std::array<CHyperCheckBox, 6> boxes_{
        {{true, false}, {true, false}, {true, false}, {true, false}, {true, false}, {true, false}}};
    platform::com_ptr<ITemplatesProvider> provider_;
};

class CODSPageGeneral : public CGeneralPage {
public:
    enum { IDD = 201 };
    CODSPageGeneral() : CGeneralPage(IDD, Kind::kOnDemand) {}
    int GetHelpTopic() override { return 11127; }
    void SetSettings(LONG areaType, const Settings::OdsScanSettings& settings, bool locked);
    void GetSettings(Settings::OdsScanSettings& settings);
};

class COASPageGeneral : public CGeneralPage {
public:
    enum { IDD = 208 };
    COASPageGeneral() : CGeneralPage(IDD, Kind::kOnAccess) {}
    int GetHelpTopic() override { return 11092; }
    void SetSettings(LONG areaType, const Settings::OasScanSettings& settings, bool locked);
    void GetSettings(Settings::OasScanSettings& settings);
};

class CNetAppPageGeneral : public CGeneralPage {
public:
    enum { IDD = 261 };
    CNetAppPageGeneral() : CGeneralPage(IDD, Kind::kNetApp) {}
    int GetHelpTopic() override { return 82096; }
    void SetSettings(LONG areaType, const Settings::NetAppScanSettings& settings, bool locked);
    void GetSettings(Settings::NetAppScanSettings& settings);
};

}  // namespace Orvex::TreePane
