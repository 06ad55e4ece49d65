// The object the console asks for the snap-in's description, maker, version and images.
#pragma once

#include "atl/com_module.h"
#include "atl/com_object.h"
#include "consolesnap/class_ids.h"

#include "mmc/mmc.h"

namespace Orvex {

class COrvexSnapInAbout : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<COrvexSnapInAbout, &CLSID_OrvexSnapInAbout>,
                          public ISnapinAbout {
public:
    DECLARE_REGISTRY(COrvexSnapInAbout, L"OrvexSnapInAbout.1", L"OrvexSnapInAbout.1",
                     IDS_ORVEXSNAPINABOUT_DESC, THREADFLAGS_BOTH)
    BEGIN_COM_MAP(COrvexSnapInAbout)
    COM_INTERFACE_ENTRY(ISnapinAbout)
    END_COM_MAP()

    // Task-memory copies of texts 105 and 106; E_FAIL for an empty text, E_INVALIDARG for a
    // null out pointer, E_OUTOFMEMORY.
    HRESULT GetSnapinDescription(LPOLESTR* lpDescription) noexcept override;
    HRESULT GetProvider(LPOLESTR* lpName) noexcept override;
    // The module's file version, a blank and text 357; E_INVALIDARG, E_OUTOFMEMORY.
    HRESULT GetSnapinVersion(LPOLESTR* lpVersion) noexcept override;
    // Icon 257 at 55 x 55; E_INVALIDARG for a null out pointer, E_FAIL when it does not load.
    HRESULT GetSnapinImage(HICON* hAppIcon) noexcept override;
    // Bitmaps 247 (small, small open) and 248 (large), mask 0xFF00FF; S_OK.
    HRESULT GetStaticFolderImage(HBITMAP* hSmallImage, HBITMAP* hSmallImageOpen,
                                 HBITMAP* hLargeImage, COLORREF* cMask) noexcept override;
};

}  // namespace Orvex
