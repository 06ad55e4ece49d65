// The probe class of the test build of the control library.
#include "gdiplus_user.h"
#include "module.h"
#include "module_probe.h"

#include "atl/com_module.h"
#include "atl/com_object.h"
#include "gdi/gdiplus.h"
#include "ole/stream.h"

#include "com/owners.h"
#include "kernel/module_resources.h"
#include "user/dialog.h"
#include "user/window.h"

#include <memory>
#include <string>

namespace {

INT_PTR QuietDialog(HWND, UINT, WPARAM, LPARAM) noexcept { return FALSE; }

// Each method reads through the library's own functions and hands text back through Copy, so the
// three text limits follow one rule. The values come from inside the module that holds this class,
// which a test linked separately cannot see.
class CPaneModuleProbe : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<CPaneModuleProbe, &CLSID_PaneModuleProbe>,
                         public IPaneModuleProbe,
                         public Orvex::TreePane::CGdiPlusUser {
public:
    DECLARE_NO_REGISTRY()
    BEGIN_COM_MAP(CPaneModuleProbe)
    COM_INTERFACE_ENTRY(IPaneModuleProbe)
    END_COM_MAP()

    HRESULT Text(UINT id, wchar_t* buffer, int size) noexcept override {
        const std::wstring text = Orvex::TreePane::LoadText(id);
        return Copy(text, buffer, size);
    }
    HRESULT Instances(HINSTANCE* resources, HINSTANCE* module) noexcept override {
        *resources = Orvex::TreePane::GetResourceInstance();
        *module = _pAtlModule->GetModuleInstance();
        return S_OK;
    }
    HRESULT DialogCaption(UINT id, wchar_t* buffer, int size) noexcept override {
        // A null parent and a modeless dialog: the call returns with the window made, and no
        // message loop has to run. It must be destroyed by hand once the caption is read.
        HWND dialog = CreateDialogParamW(Orvex::TreePane::GetResourceInstance(),
                                         MAKEINTRESOURCEW(id), nullptr, &QuietDialog, 0);
        if (dialog == nullptr) return E_FAIL;
        wchar_t caption[256] = {};
        GetWindowTextW(dialog, caption, 256);
        DestroyWindow(dialog);
        return Copy(caption, buffer, size);
    }
    HRESULT PictureWidth(UINT id, UINT* width) noexcept override {
        const HINSTANCE module = Orvex::TreePane::GetResourceInstance();
        // PNG is not a predefined resource type, so the type is given by name while the picture is
        // given by number.
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
        if (found == nullptr) return E_FAIL;
        const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        platform::com_ptr<IStream> stream;
        // The stream works on its own copy of the bytes and comes with one reference, which attach
        // takes over.
        stream.attach(SHCreateMemStream(bytes, SizeofResource(module, found)));
        if (!stream) return E_OUTOFMEMORY;
        // Declared after the stream, so the image is destroyed first and never outlives the stream
        // it reads from.
        std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromStream(stream.get()));
        // GDI+ can return an object even for bytes it cannot decode; only its status tells.
        if (!image || image->GetLastStatus() != Gdiplus::Ok) return E_FAIL;
        *width = image->GetWidth();
        return S_OK;
    }

private:
    // Cuts a text that is too long and still succeeds: "abcde" with size 4 gives "abc" and the
    // NUL.
    static HRESULT Copy(const std::wstring& text, wchar_t* buffer, int size) noexcept {
        if (buffer == nullptr || size <= 0) return E_INVALIDARG;
        const std::size_t count = text.size() < static_cast<std::size_t>(size - 1)
                                      ? text.size()
                                      : static_cast<std::size_t>(size - 1);
        text.copy(buffer, count);
        buffer[count] = L'\0';
        return S_OK;
    }
};

OBJECT_ENTRY_AUTO(CLSID_PaneModuleProbe, CPaneModuleProbe)

}  // namespace
