// The about object of the snap-in as registered in the module's object map; it answers the
// console's about questions with nothing until its texts and images are built.
#pragma once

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

    // Each E_NOTIMPL with its out parameters null; E_POINTER for a null one.
    HRESULT GetSnapinDescription(LPOLESTR* description) noexcept override;
    HRESULT GetProvider(LPOLESTR* name) noexcept override;
    HRESULT GetSnapinVersion(LPOLESTR* version) noexcept override;
    HRESULT GetSnapinImage(HICON* icon) noexcept override;
    HRESULT GetStaticFolderImage(HBITMAP* smallImage, HBITMAP* smallImageOpen, HBITMAP* largeImage,
                                 COLORREF* mask) noexcept override;
};

}  // namespace Orvex
