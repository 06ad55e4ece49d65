// The console host: one snap-in's component data, its scope tree shared by the views, and
// views with their own component, result pane (a list, a control activated in place or a
// message view), verbs, context menus, control bar and status text. UI thread only.
#pragma once

#include "ole/stream.h"

#include "com/owners.h"
#include "mmc/mmc.h"
#include "user/message.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::mmc {

// The console's main frame and the windows in it as code finds them by class.
inline constexpr const wchar_t* kMainFrameClass = L"MMCMainFrame";
inline constexpr const wchar_t* kMdiClientClass = L"MDIClient";
inline constexpr const wchar_t* kViewWindowClass = L"MMCViewWindow";
// The id of a view's result pane inside its MMCViewWindow.
inline constexpr int kResultPaneId = 12795;
// Sent to the main frame with a help topic's path (a BSTR) in lParam; the frame answers with
// an HRESULT.
inline constexpr UINT kShowHelpTopicMessage = 0x876;

// A status text as the status bar shows it: up to three panes separated by "|" (text after a
// third "|" stays in the last pane); a middle pane "%N" is a progress bar of N percent (above
// 100 shown full) in place of text.
struct StatusPanes {
    bool operator==(const StatusPanes&) const = default;

    std::wstring left;
    std::wstring middle;
    std::wstring right;
    int progress = -1;  // -1: the middle pane holds text
};
StatusPanes SplitStatusText(const std::wstring& text);

struct HostOptions {
    // The size of each view's result pane.
    int width = 640;
    int height = 480;
    // Ambient properties a hosted control reads from its site.
    DWORD ambient_back_color = 0x00FFFFFF;
    DWORD ambient_fore_color = 0x00000000;
    DWORD ambient_locale = 0x0419;
};

// What a view's result pane shows.
enum class ResultPaneKind { None, List, Control, MessageView };

// What a context menu is opened over.
enum class MenuTarget { ScopeItem, ResultItem, Control };

// One entry of a context menu as the snap-in added it.
struct MenuEntry {
    LONG insertion_point = 0;
    LONG command_id = 0;
    std::wstring name;
    std::wstring status_text;
    LONG flags = 0;
    LONG special_flags = 0;
};

class ConsoleHost;
class ViewState;
struct ConsoleFile;

class ConsoleView {
public:
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;
    ~ConsoleView();

    // Selects a scope item: the old item is hidden and deselected, the new one expanded (once),
    // its result view asked for and shown, then selected. E_INVALIDARG for an unknown item.
    HRESULT Select(HSCOPEITEM item);
    // Expands (MMCN_EXPAND once per item) or collapses a scope item in this view.
    HRESULT Expand(HSCOPEITEM item, bool expand);
    // Selects the result list's item at index (MMCN_SELECT with the item's data object);
    // E_INVALIDARG for an index outside the list.
    HRESULT SelectResultItem(int index);
    // Focus moves into the hosted control: MMCN_SELECT with DOBJ_CUSTOMOCX.
    HRESULT SelectControl();
    // Runs a verb on the selection: S_FALSE when it is not enabled (or hidden).
    HRESULT InvokeVerb(MMC_CONSOLE_VERB verb);
    // Renames the selection (the rename verb with the new name).
    HRESULT Rename(const std::wstring& name);
    // A double click on the selection: MMCN_DBLCLICK, then the default verb when the
    // snap-in leaves it to the console (S_FALSE).
    HRESULT DoubleClick();
    // The verb's state bit in this view (false for an unknown verb).
    bool VerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state) const;
    MMC_CONSOLE_VERB DefaultVerb() const;
    // The items the snap-in adds over the target (the selected scope item, the selected result
    // item or the control), in the order of the insertion points.
    HRESULT ContextMenu(MenuTarget target, std::vector<MenuEntry>* entries);
    // Runs a command of the last context menu; E_INVALIDARG for one it did not have.
    HRESULT RunMenuCommand(LONG command_id);
    // A click on a toolbar button: MMCN_BTN_CLICK when it is attached, shown and enabled;
    // S_FALSE otherwise.
    HRESULT ClickToolbarButton(int command_id);
    // Offers a key message to the hosted control first, then to the console (F5 runs the
    // refresh verb); true when either used it.
    bool TranslateAccelerator(MSG* msg);

    ResultPaneKind PaneKind() const;
    HSCOPEITEM Selection() const;
    // The result pane's control (null for another pane), with a reference for the caller.
    com_ptr<IUnknown> Control() const;
    // The hosted control's window; null when none is active.
    HWND ControlWindow() const;
    HWND ResultWindow() const;
    const std::wstring& StatusText() const;
    // The status text split into the status bar's panes.
    StatusPanes StatusBar() const;
    IComponent* Component() const;

    // The scope tree as this view shows it, one item a line, indented by depth, "+" for an
    // expanded item and "*" for the selection.
    std::wstring DumpScopeTree() const;
    // The result pane: its kind, the columns and rows of a list (texts asked for through the
    // component), the message view's icon, title and body, or the control's class.
    std::wstring DumpResultPane() const;
    // The toolbars attached to the control bar and their buttons with states.
    std::wstring DumpControlbar() const;

private:
    friend class ConsoleHost;
    explicit ConsoleView(std::unique_ptr<ViewState> state);
    std::unique_ptr<ViewState> state_;
};

class HostState;

class ConsoleHost {
public:
    // A host with no snap-in yet; null when its windows cannot be made.
    static std::unique_ptr<ConsoleHost> Create(const HostOptions& options);
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;
    ~ConsoleHost();

    // Creates the snap-in's component data, loads saved (when given) through IPersistStream,
    // then Initializes it and inserts its static node. E_UNEXPECTED when one is loaded already.
    HRESULT AddSnapIn(REFCLSID snapin, IStream* saved);
    // Initializes component data the caller made (its add-snap-in pages ran) and inserts its
    // static node; E_UNEXPECTED when one is loaded already.
    HRESULT AddCreatedSnapIn(REFCLSID snapin, IComponentData* data);
    // Takes the snap-in out as Close does (components, then data, then release) and keeps the
    // frame, so that another can be added or opened; S_FALSE when none is loaded.
    HRESULT RemoveSnapIn();
    // Puts data (made by the caller, not yet initialized) in place of the loaded snap-in with
    // one view on its static node; when it fails the old snap-in comes back from its state.
    HRESULT ReplaceSnapIn(REFCLSID snapin, IComponentData* data);
    // Whether the snap-in has changes its console file does not hold (IPersistStream::IsDirty).
    bool IsDirty() const;
    // Opens a view with a component of its own; the static node is selected in it.
    ConsoleView& OpenView();
    std::size_t ViewCount() const;
    ConsoleView& View(std::size_t index);
    // The static node of the snap-in (0 before AddSnapIn).
    HSCOPEITEM RootItem() const;
    IComponentData* ComponentData() const;
    // Saves the snap-in's state into stream (IPersistStream::Save); S_FALSE when the snap-in
    // has none to save.
    HRESULT SaveSnapIn(IStream* stream);
    // Changes the ambient background colour and tells the hosted controls of every view
    // (IOleControl::OnAmbientPropertyChange).
    void SetAmbientBackColor(DWORD color);
    // Writes the console file: the snap-in's class and saved bytes, each view's selection.
    // E_UNEXPECTED without a snap-in; the file is left alone on failure.
    HRESULT Save(const std::wstring& path);
    // Saves to the file last opened or saved (Save with a path is "save as"); E_UNEXPECTED
    // before there is one, so the caller asks for a name.
    HRESULT Save();
    // The file last opened or saved; empty before.
    const std::wstring& FilePath() const;
    // Reads a console file into a host with no snap-in yet: the snap-in is loaded from its
    // bytes and each view opened with its selection (as deep as the items still go).
    // HRESULT_FROM_WIN32(ERROR_BAD_FORMAT) for a damaged file, which changes nothing.
    HRESULT Open(const std::wstring& path);
    // Opens a console file in place of the loaded snap-in: a file that cannot be read changes
    // nothing, and when the file's snap-in cannot be loaded the old one comes back from its
    // state. As Open into an empty host.
    HRESULT OpenReplacing(const std::wstring& path);
    // Routes a key message to the view whose window it came to (or the last opened one).
    bool PreTranslateMessage(MSG* msg);
    // Destroys components, then the component data, then releases them.
    void Close();

    // The frame's main window (null after Close).
    HWND MainWindow() const;

private:
    explicit ConsoleHost(std::unique_ptr<HostState> state);
    // The console file of the host as it is now (clear_dirty: what the file holds is saved);
    // Load brings one into an empty host.
    HRESULT Capture(ConsoleFile* file, bool clear_dirty);
    HRESULT Load(const ConsoleFile& file);
    std::unique_ptr<HostState> state_;
};

}  // namespace platform::mmc
