// The COM objects a snap-in reaches in the host: toolbars, the control bar, verbs, the
// context menu callback, the message view, image lists and the site of a hosted control.
#include "host_state.h"

#include "gdi/wingdi.h"

#include "com/bstr.h"
#include "com/task_memory.h"
#include "com/variant.h"
#include "user/draw.h"
#include "user/geometry.h"

#include <algorithm>

namespace platform::mmc {

namespace {

// Translates the state a snap-in names into the toolbar control's own bit, because the two sets
// are numbered differently: ENABLED is 0x1 while TBSTATE_ENABLED is 0x4. Zero means the state has
// no counterpart, and both button state methods turn that into E_INVALIDARG.
BYTE ToolbarBit(MMC_BUTTON_STATE state) {
    switch (state) {
        case ENABLED:
            return TBSTATE_ENABLED;
        case CHECKED:
            return TBSTATE_CHECKED;
        case HIDDEN:
            return TBSTATE_HIDDEN;
        case INDETERMINATE:
            return TBSTATE_INDETERMINATE;
        case BUTTONPRESSED:
            return TBSTATE_PRESSED;
    }
    return 0;
}

// Takes a copy, so the caller's buffer may go away after the call. A null pointer becomes an empty
// string, since building a std::wstring from null is undefined.
std::wstring Text(LPCOLESTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

}  // namespace

Toolbar::~Toolbar() {
    if (image_list_ != nullptr) ImageList_Destroy(image_list_);
}

// Adds a batch of button pictures. images_ counts the pictures claimed so far and advances even
// when no picture can be loaded, so the numbers of a later batch still start where the snap-in
// expects. Failing to load pictures is not reported: after the argument check the result is S_OK.
HRESULT Toolbar::AddBitmap(int nImages, HBITMAP hbmp, int cxSize, int cySize,
                           COLORREF crMask) noexcept {
    if (nImages <= 0 || hbmp == nullptr) return E_INVALIDARG;
    const int first = images_;
    images_ += nImages;
    // The buttons' pictures: the images of the bitmap, side by side, that have the size of the
    // first ones; a bitmap with fewer images than it claims leaves the rest blank.
    BITMAP size{};
    if (cxSize <= 0 || cySize <= 0 || GetObjectW(hbmp, sizeof size, &size) == 0 ||
        size.bmHeight < cySize) {
        return S_OK;
    }
    // The first usable bitmap fixes the picture size for the whole list; later ones have to match
    // it.
    if (image_list_ == nullptr) {
        image_list_ = ImageList_Create(cxSize, cySize, ILC_COLOR32 | ILC_MASK, nImages, 4);
        if (image_list_ == nullptr) return S_OK;
    }
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(image_list_, &width, &height);
    // A position in the list has to equal the picture number a button uses. If an earlier bitmap
    // claimed 4 images and supplied 3, the list holds 3 while first is 4, so this batch is not
    // loaded rather than shown one number too low.
    if (width != cxSize || height != cySize || ImageList_GetImageCount(image_list_) != first) {
        return S_OK;
    }
    ImageList_AddMasked(image_list_, hbmp, crMask);
    // The number of images added follows from the bitmap's width, not from nImages. With 2 claimed
    // and 5 found in a first bitmap, the last 3 are removed again, which keeps the next batch's
    // starting number right.
    while (ImageList_GetImageCount(image_list_) > images_) {
        ImageList_Remove(image_list_, ImageList_GetImageCount(image_list_) - 1);
    }
    return S_OK;
}

// Appends the buttons one at a time through InsertButton. If one is refused, those before it stay
// on the toolbar and the error is returned.
HRESULT Toolbar::AddButtons(int nButtons, LPMMCBUTTON lpButtons) noexcept {
    if (nButtons < 0 || (nButtons > 0 && lpButtons == nullptr)) return E_INVALIDARG;
    try {
        for (int i = 0; i < nButtons; ++i) {
            RETURN_IF_FAILED(InsertButton(static_cast<int>(buttons_.size()), &lpButtons[i]));
        }
        return S_OK;
    }
    CATCH_RETURN()
}

// Inserts before nIndex; an index equal to the number of buttons appends. Both texts are copied
// into the stored button.
HRESULT Toolbar::InsertButton(int nIndex, LPMMCBUTTON lpButton) noexcept {
    if (lpButton == nullptr || nIndex < 0 || nIndex > static_cast<int>(buttons_.size())) {
        return E_INVALIDARG;
    }
    try {
        ToolbarButton button{
            lpButton->nBitmap, lpButton->idCommand,          lpButton->fsState,
            lpButton->fsType,  Text(lpButton->lpButtonText), Text(lpButton->lpTooltipText)};
        buttons_.insert(buttons_.begin() + nIndex, std::move(button));
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT Toolbar::DeleteButton(int nIndex) noexcept {
    if (nIndex < 0 || nIndex >= static_cast<int>(buttons_.size())) return E_INVALIDARG;
    buttons_.erase(buttons_.begin() + nIndex);
    return S_OK;
}

// Looks a button up by command and skips separators, whose command numbers do not identify a
// button. With duplicate commands the first one in order is found. The pointer goes into buttons_,
// so it must not be kept across an insertion or deletion.
ToolbarButton* Toolbar::Find(int command) {
    for (ToolbarButton& button : buttons_) {
        if (button.command == command && (button.type & TBSTYLE_SEP) == 0) return &button;
    }
    return nullptr;
}

// The output is set to FALSE before the command and state are checked, so a caller that ignores
// the error still reads a defined value.
HRESULT Toolbar::GetButtonState(int idCommand, MMC_BUTTON_STATE nState, BOOL* pState) noexcept {
    if (pState == nullptr) return E_POINTER;
    *pState = FALSE;
    const ToolbarButton* button = Find(idCommand);
    const BYTE bit = ToolbarBit(nState);
    if (button == nullptr || bit == 0) return E_INVALIDARG;
    *pState = (button->state & bit) != 0 ? TRUE : FALSE;
    return S_OK;
}

// Changes one bit and leaves the others alone, so a button can be, say, enabled and checked at
// once.
HRESULT Toolbar::SetButtonState(int idCommand, MMC_BUTTON_STATE nState, BOOL bState) noexcept {
    ToolbarButton* button = Find(idCommand);
    const BYTE bit = ToolbarBit(nState);
    if (button == nullptr || bit == 0) return E_INVALIDARG;
    button->state = static_cast<BYTE>(bState ? (button->state | bit) : (button->state & ~bit));
    return S_OK;
}

// Makes a toolbar that belongs to this control bar. It is not shown as attached until Attach is
// called with it.
HRESULT Controlbar::Create(MMC_CONTROL_TYPE nType, LPEXTENDCONTROLBAR pExtendControlbar,
                           LPUNKNOWN* ppUnknown) noexcept {
    if (ppUnknown == nullptr) return E_POINTER;
    *ppUnknown = nullptr;
    if (view_ == nullptr) return E_UNEXPECTED;
    if (pExtendControlbar == nullptr) return E_INVALIDARG;
    // Only toolbars are hosted; menu buttons and combo boxes are not.
    if (nType != TOOLBAR) return E_NOTIMPL;
    try {
        com_ptr<Toolbar> toolbar;
        toolbar.attach(new Toolbar(pExtendControlbar));
        // created_ takes a reference of its own, and detach below passes the local one to the
        // caller. If push_back throws, the local pointer releases the toolbar and the output stays
        // null.
        created_.push_back(toolbar);
        *ppUnknown = static_cast<IToolbar*>(toolbar.detach());
        return S_OK;
    }
    CATCH_RETURN()
}

// Maps a snap-in's interface pointer back to the Toolbar object behind it. Comparing the queried
// IToolbar pointer with the entries of created_ keeps out toolbars made elsewhere, which could not
// be treated as a Toolbar. The result carries no reference of its own; created_ keeps it alive.
Toolbar* Controlbar::Own(IUnknown* unknown) const {
    if (unknown == nullptr) return nullptr;
    com_ptr<IToolbar> toolbar;
    if (FAILED(unknown->QueryInterface(IID_IToolbar, toolbar.put_void()))) return nullptr;
    for (const com_ptr<Toolbar>& own : created_) {
        if (static_cast<IToolbar*>(own.get()) == toolbar.get()) return own.get();
    }
    return nullptr;
}

HRESULT Controlbar::Attach(MMC_CONTROL_TYPE nType, LPUNKNOWN lpUnknown) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (nType != TOOLBAR) return E_NOTIMPL;
    Toolbar* toolbar = Own(lpUnknown);
    if (toolbar == nullptr) return E_INVALIDARG;
    // Attaching a toolbar twice succeeds without a second entry, so it keeps its first place in
    // the order.
    for (const com_ptr<Toolbar>& attached : attached_) {
        if (attached.get() == toolbar) return S_OK;
    }
    try {
        attached_.emplace_back(toolbar);
        return S_OK;
    }
    CATCH_RETURN()
}

// Succeeds too when the toolbar was not attached. It stays in created_, so the snap-in can attach
// it again later.
HRESULT Controlbar::Detach(LPUNKNOWN lpUnknown) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    Toolbar* toolbar = Own(lpUnknown);
    if (toolbar == nullptr) return E_INVALIDARG;
    std::erase_if(attached_, [&](const com_ptr<Toolbar>& t) { return t.get() == toolbar; });
    return S_OK;
}

// Drops both sets of references. Own then no longer recognises the earlier toolbars, so attaching
// or detaching one gives E_INVALIDARG even if the snap-in still holds it.
void Controlbar::Clear() {
    attached_.clear();
    created_.clear();
}

// The verbs from MMC_VERB_OPEN to MMC_VERB_CUT are numbered consecutively, so the offset from the
// first is the place in states_: open gives 0, copy gives 1. Everything else, MMC_VERB_NONE
// included, gives -1, which must be checked before indexing.
int ConsoleVerb::Index(MMC_CONSOLE_VERB verb) {
    if (verb < MMC_VERB_OPEN || verb > MMC_VERB_CUT) return -1;
    return static_cast<int>(verb - MMC_VERB_OPEN);
}

HRESULT ConsoleVerb::GetVerbState(MMC_CONSOLE_VERB eCmdID, MMC_BUTTON_STATE nState,
                                  BOOL* pState) noexcept {
    if (pState == nullptr) return E_POINTER;
    *pState = FALSE;
    const int index = Index(eCmdID);
    if (index < 0) return E_INVALIDARG;
    *pState = (states_[index] & nState) != 0 ? TRUE : FALSE;
    return S_OK;
}

// Here the MMC_BUTTON_STATE values are stored as they are, as a mask, with no translation to
// toolbar bits. Starting from ENABLED (1), setting HIDDEN (4) gives 5, and clearing ENABLED then
// leaves 4.
HRESULT ConsoleVerb::SetVerbState(MMC_CONSOLE_VERB eCmdID, MMC_BUTTON_STATE nState,
                                  BOOL bState) noexcept {
    const int index = Index(eCmdID);
    if (index < 0) return E_INVALIDARG;
    states_[index] = bState ? (states_[index] | nState) : (states_[index] & ~UINT{nState});
    return S_OK;
}

// MMC_VERB_NONE has no place in states_ but is accepted here, as it means there is no default
// verb. The verb's own state is not consulted.
HRESULT ConsoleVerb::SetDefaultVerb(MMC_CONSOLE_VERB eCmdID) noexcept {
    if (eCmdID != MMC_VERB_NONE && Index(eCmdID) < 0) return E_INVALIDARG;
    default_ = eCmdID;
    return S_OK;
}

HRESULT ConsoleVerb::GetDefaultVerb(MMC_CONSOLE_VERB* peCmdID) noexcept {
    if (peCmdID == nullptr) return E_POINTER;
    *peCmdID = default_;
    return S_OK;
}

void ConsoleVerb::Reset() {
    std::fill(std::begin(states_), std::end(states_), 0u);
    default_ = MMC_VERB_NONE;
}

bool ConsoleVerb::State(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state) const {
    const int index = Index(verb);
    return index >= 0 && (states_[index] & state) != 0;
}

// Checks one item and copies it into entries_. Only the four primary insertion points are known;
// another one, such as a submenu's id, is refused.
HRESULT MenuCallback::AddItem(CONTEXTMENUITEM* pItem) noexcept {
    if (pItem == nullptr) return E_INVALIDARG;
    long needed = 0;
    switch (pItem->lInsertionPointID) {
        case CCM_INSERTIONPOINTID_PRIMARY_TOP:
            needed = CCM_INSERTIONALLOWED_TOP;
            break;
        case CCM_INSERTIONPOINTID_PRIMARY_NEW:
            needed = CCM_INSERTIONALLOWED_NEW;
            break;
        case CCM_INSERTIONPOINTID_PRIMARY_TASK:
            needed = CCM_INSERTIONALLOWED_TASK;
            break;
        case CCM_INSERTIONPOINTID_PRIMARY_VIEW:
            needed = CCM_INSERTIONALLOWED_VIEW;
            break;
        default:
            return E_INVALIDARG;
    }
    // The insertion point must also be among those open for this menu. An item for the "new"
    // submenu is refused when allowed_ lacks CCM_INSERTIONALLOWED_NEW, even though its id is
    // valid.
    if ((allowed_ & needed) == 0) return E_INVALIDARG;
    const bool separator = (pItem->fSpecialFlags & CCM_SPECIAL_SEPARATOR) != 0;
    // The high 16 bits of a command id are reserved, so 0x00010001 is refused while 0x0001 passes.
    // A separator cannot be chosen, so neither its id nor a missing name matters.
    if (!separator && (pItem->lCommandID & CCM_COMMANDID_MASK_RESERVED) != 0) return E_INVALIDARG;
    if (!separator && pItem->strName == nullptr) return E_INVALIDARG;
    try {
        entries_.push_back(MenuEntry{pItem->lInsertionPointID, pItem->lCommandID,
                                     Text(pItem->strName), Text(pItem->strStatusBarText),
                                     pItem->fFlags, pItem->fSpecialFlags});
        return S_OK;
    }
    CATCH_RETURN()
}

MessageView::~MessageView() { Close(); }

// The text is kept in the object rather than in the window, so it can be set before Open and is
// there at the first paint.
HRESULT MessageView::SetTitleText(LPCOLESTR pszTitleText) noexcept {
    try {
        title = Text(pszTitleText);
        Changed();
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT MessageView::SetBodyText(LPCOLESTR pszBodyText) noexcept {
    try {
        body = Text(pszBodyText);
        Changed();
        return S_OK;
    }
    CATCH_RETURN()
}

// Accepts Icon_None or an id from the contiguous range Icon_First to Icon_Last; a refused id
// leaves the current icon in place.
HRESULT MessageView::SetIcon(IconIdentifier id) noexcept {
    if (id != Icon_None && (id < Icon_First || id > Icon_Last)) return E_INVALIDARG;
    icon = id;
    Changed();
    return S_OK;
}

HRESULT MessageView::Clear() noexcept {
    title.clear();
    body.clear();
    icon = Icon_None;
    Changed();
    return S_OK;
}

// Asks for a repaint of the whole window instead of painting at once, so setting title, body and
// icon in turn can end in a single paint. Without a window there is nothing to do.
void MessageView::Changed() {
    if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

// Creates the child window over the parent's whole client area. A second call has no effect until
// Close has run.
void MessageView::Open(HWND parent) {
    if (window_ != nullptr || parent == nullptr) return;
    // The static makes registration happen once per process, however many views are opened; the
    // atom then stands in for the class name.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &MessageView::Procedure;
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.lpszClassName = L"MMCMessageView";
        return RegisterClassExW(&wc);
    }();
    RECT rect{};
    GetClientRect(parent, &rect);
    window_ = CreateWindowExW(0, MAKEINTATOM(atom), L"", WS_CHILD | WS_VISIBLE, 0, 0,
                              rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                              nullptr, nullptr);
    if (window_ == nullptr) return;
    // Procedure finds its object through this pointer. Messages that come during creation see null
    // there and get default handling.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Above the list's header, which the pane keeps for its list.
    SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The pointer is cleared before the window is destroyed, so messages sent during destruction
// cannot reach an object that may be in its destructor. Calling it twice is harmless.
void MessageView::Close() {
    if (window_ == nullptr) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
}

LRESULT MessageView::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_PAINT) {
        auto* view = reinterpret_cast<MessageView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (view != nullptr) {
            try {
                view->Paint(window);
                return 0;
            } catch (...) {
            }
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Draws icon, bold title and body from top to bottom. Both texts share one left edge: 12 without
// an icon, 12 + 32 + 12 = 56 with one.
void MessageView::Paint(HWND window) {
    constexpr int kMargin = 12;
    constexpr int kIconSize = 32;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    int left = kMargin;
    if (icon != Icon_None) {
        // The icon identifiers have the values of the system's own icon resources, hence the null
        // module. Such icons are shared and must not be destroyed here.
        if (HICON image = LoadIconW(nullptr, MAKEINTRESOURCEW(icon))) {
            DrawIconEx(dc, kMargin, kMargin, image, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
        }
        left += kIconSize + kMargin;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    auto* font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW bold{};
    HFONT title_font = nullptr;
    // The title font is a bold copy of the default GUI font. If it cannot be made, the title is
    // drawn in the plain font.
    if (GetObjectW(font, sizeof bold, &bold) == sizeof bold) {
        bold.lfWeight = FW_BOLD;
        title_font = CreateFontIndirectW(&bold);
    }
    HGDIOBJ previous = SelectObject(dc, title_font != nullptr ? title_font : font);
    RECT text{left, kMargin, client.right - kMargin, client.bottom - kMargin};
    RECT measured = text;
    // DT_CALCRECT draws nothing and only shrinks or extends the rectangle to fit the wrapped
    // title. It works on a copy, since the drawing below needs the full area. A title 13 pixels
    // high ends at 25, so the body starts at 25 + 6 = 31.
    DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &measured,
              DT_WORDBREAK | DT_CALCRECT);
    DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text, DT_WORDBREAK);
    SelectObject(dc, font);
    text.top = measured.bottom + kMargin / 2;
    DrawTextW(dc, body.c_str(), static_cast<int>(body.size()), &text, DT_WORDBREAK);
    // A font must not be deleted while selected into a device context, so the original goes back
    // before DeleteObject.
    SelectObject(dc, previous);
    if (title_font != nullptr) DeleteObject(title_font);
    EndPaint(window, &paint);
}

namespace {

constexpr int kSmallIcon = 16;

}  // namespace

ImageList::ImageList()
    : list_(ImageList_Create(kSmallIcon, kSmallIcon, ILC_COLOR32 | ILC_MASK, 8, 8)) {}

ImageList::~ImageList() {
    if (list_ != nullptr) ImageList_Destroy(list_);
}

// Translates a snap-in's image number into a position in list_. The two differ because numbers may
// have gaps and come in any order. An unknown number gives I_IMAGENONE, which shows no picture.
int ImageList::Index(int image) const {
    const auto it = index_.find(image);
    return it != index_.end() ? it->second : I_IMAGENONE;
}

// Removes the picture behind a number, if it has one. Removing an image moves all later ones down
// by one, so their entries must follow: with positions 0, 1 and 2, dropping 1 turns 2 into 1.
void ImageList::Forget(long image) {
    const auto it = index_.find(image);
    if (it == index_.end()) return;
    const int at = it->second;
    index_.erase(it);
    if (!ImageList_Remove(list_, at)) return;
    for (auto& [number, index] : index_) {
        if (index > at) --index;
    }
}

// The parameter is an icon handle in the guise of a pointer and is never dereferenced. The image
// list copies the icon, so the caller keeps ownership.
HRESULT ImageList::ImageListSetIcon(LONG_PTR* pIcon, long nLoc) noexcept {
    if (pIcon == nullptr || nLoc < 0) return E_INVALIDARG;
    // images is one more than the highest number given, not a count of loaded pictures: setting
    // number 7 first makes it 8. It grows even if the picture cannot be stored.
    images = std::max(images, static_cast<int>(nLoc) + 1);
    if (list_ == nullptr) return S_OK;
    const auto it = index_.find(nLoc);
    // Position -1 appends; a known number has its picture replaced in place, so no other position
    // moves.
    const int at = ImageList_ReplaceIcon(list_, it != index_.end() ? it->second : -1,
                                         reinterpret_cast<HICON>(pIcon));
    if (at >= 0) index_[nLoc] = at;
    return S_OK;
}

// Numbers the images of a strip consecutively from nStartLoc. Both bitmaps are required, but only
// the small one is used. As above, the pointers are really handles.
HRESULT ImageList::ImageListSetStrip(LONG_PTR* pBMapSm, LONG_PTR* pBMapLg, long nStartLoc,
                                     COLORREF cMask) noexcept {
    if (pBMapSm == nullptr || pBMapLg == nullptr || nStartLoc < 0) return E_INVALIDARG;
    images = std::max(images, static_cast<int>(nStartLoc) + 1);
    if (list_ == nullptr) return S_OK;
    try {
        const int before = ImageList_GetImageCount(list_);
        // The new images are added before old ones are removed, so a strip that cannot be added
        // leaves the earlier pictures untouched.
        const int first = ImageList_AddMasked(list_, reinterpret_cast<HBITMAP>(pBMapSm), cMask);
        if (first < 0) return S_OK;
        const int added = ImageList_GetImageCount(list_) - before;
        // Numbers given before are replaced: their old images go, the new ones move down.
        int removed = 0;
        for (int i = 0; i < added; ++i) {
            if (index_.count(nStartLoc + i) != 0) {
                Forget(nStartLoc + i);
                ++removed;
            }
        }
        // Say numbers 0, 1, 2 sit at positions 0, 1, 2 and a strip of two starts at number 1. The
        // new images land at 3 and 4, two old ones go, and the numbers 1 and 2 get 3 - 2 + 0 = 1
        // and 3 - 2 + 1 = 2.
        for (int i = 0; i < added; ++i) index_[nStartLoc + i] = first - removed + i;
        images = std::max(images, static_cast<int>(nStartLoc) + added);
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT ControlSite::GetMoniker(DWORD, DWORD, IMoniker** ppmk) noexcept {
    if (ppmk != nullptr) *ppmk = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlSite::GetContainer(IOleContainer** ppContainer) noexcept {
    if (ppContainer != nullptr) *ppContainer = nullptr;
    return E_NOINTERFACE;
}

// A null view_ means the site no longer serves a view; the control then gets a null window and
// E_FAIL.
HRESULT ControlSite::GetWindow(HWND* phwnd) noexcept {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = view_ != nullptr ? window_ : nullptr;
    return view_ != nullptr ? S_OK : E_FAIL;
}

HRESULT ControlSite::OnInPlaceActivate() noexcept {
    in_place_active = true;
    return S_OK;
}

HRESULT ControlSite::OnInPlaceDeactivate() noexcept {
    in_place_active = false;
    return S_OK;
}

// The control gets no frame or document interface, even on success. Position and clip rectangle
// are both the full client area of the hosting window, so the control fills it.
HRESULT ControlSite::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                      LPRECT lprcPosRect, LPRECT lprcClipRect,
                                      LPOLEINPLACEFRAMEINFO lpFrameInfo) noexcept {
    if (ppFrame != nullptr) *ppFrame = nullptr;
    if (ppDoc != nullptr) *ppDoc = nullptr;
    if (view_ == nullptr) return E_UNEXPECTED;
    RECT client{};
    GetClientRect(window_, &client);
    if (lprcPosRect != nullptr) *lprcPosRect = client;
    if (lprcClipRect != nullptr) *lprcClipRect = client;
    if (lpFrameInfo != nullptr) {
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = GetParent(window_);
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

HRESULT ControlSite::GetExtendedControl(IDispatch** ppDisp) noexcept {
    if (ppDisp != nullptr) *ppDisp = nullptr;
    return E_NOTIMPL;
}

// Offers a key the control did not use to the console. S_OK tells the control that the key was
// handled, S_FALSE that it may go on with it.
HRESULT ControlSite::TranslateAccelerator(MSG* pMsg, DWORD) noexcept {
    if (pMsg == nullptr) return E_POINTER;
    if (view_ == nullptr) return S_FALSE;
    try {
        return view_->ConsoleKey(*pMsg) ? S_OK : S_FALSE;
    }
    CATCH_RETURN()
}

HRESULT ControlSite::GetTypeInfoCount(UINT* pctinfo) noexcept {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

// No index can be valid, because GetTypeInfoCount reports zero.
HRESULT ControlSite::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
}

// Names are not resolved: each output slot is set to DISPID_UNKNOWN, and the control has to ask
// for ambient properties by their fixed numbers.
HRESULT ControlSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT cNames, LCID,
                                   DISPID* rgDispId) noexcept {
    if (rgDispId != nullptr) {
        for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    }
    return DISP_E_UNKNOWNNAME;
}

// Answers the control's questions about its surroundings, the ambient properties. They can only be
// read; method calls and writes end in DISP_E_MEMBERNOTFOUND.
HRESULT ControlSite::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS*,
                            VARIANT* pVarResult, EXCEPINFO*, UINT*) noexcept {
    if ((wFlags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    if (pVarResult == nullptr) return E_POINTER;
    // Done before anything else can fail, so that the caller finds an empty variant after the
    // errors that follow.
    VariantInit(pVarResult);
    const HostOptions* options = view_ != nullptr ? &view_->host->options : nullptr;
    if (options == nullptr) return E_UNEXPECTED;
    switch (dispIdMember) {
        case DISPID_AMBIENT_BACKCOLOR:
            pVarResult->vt = VT_I4;
            pVarResult->lVal = static_cast<LONG>(options->ambient_back_color);
            return S_OK;
        case DISPID_AMBIENT_FORECOLOR:
            pVarResult->vt = VT_I4;
            pVarResult->lVal = static_cast<LONG>(options->ambient_fore_color);
            return S_OK;
        case DISPID_AMBIENT_LOCALEID:
            pVarResult->vt = VT_I4;
            pVarResult->lVal = static_cast<LONG>(options->ambient_locale);
            return S_OK;
        // User mode set to true tells the control that it is running, not being designed, which
        // fits the grab handles and hatching being off below.
        case DISPID_AMBIENT_USERMODE:
        case DISPID_AMBIENT_MESSAGEREFLECT:
        case DISPID_AMBIENT_SUPPORTSMNEMONICS:
            pVarResult->vt = VT_BOOL;
            pVarResult->boolVal = VARIANT_TRUE;
            return S_OK;
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_SHOWHATCHING:
            pVarResult->vt = VT_BOOL;
            pVarResult->boolVal = VARIANT_FALSE;
            return S_OK;
        case DISPID_AMBIENT_DISPLAYNAME:
            pVarResult->vt = VT_BSTR;
            // The string passes to the caller, who frees it with the variant. Even an empty string
            // needs an allocation, and a null result means that it failed.
            pVarResult->bstrVal = SysAllocString(L"");
            return pVarResult->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}

}  // namespace platform::mmc
