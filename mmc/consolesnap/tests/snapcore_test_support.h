// What the snap-in core's tests share: a pump, text in UTF-8, the module's class registered for
// the console host, the service daemon as a child, a modeless sheet of pages, a page whose store
// and send answers a test chooses, and a connection of its own.
#pragma once

#include "smart_property_page.h"

#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "consolesnap/class_ids.h"
#include "ui_host/display_list.h"
#include "ui_host/sheets.h"

#include "com/activation.h"
#include "com/owners.h"
#include "controls/property_sheet.h"
#include "controls/tooltip.h"
#include "kernel/text_conversion.h"
#include "testing/child_process.h"
#include "testing/golden.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) noexcept;

namespace snapcore_test {

// Dispatches the messages there are, without waiting.
inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The text in UTF-8 for dumps and messages; empty for text that is no UTF-16.
inline std::string Utf8(const std::wstring& text) {
    return platform::WideToUtf8(text).value_or(std::string());
}

// A visible property sheet of this thread that shows a page; null when there is none.
inline HWND OpenSheet() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lparam) -> BOOL {
            if (IsWindowVisible(w) && platform::ui_host::IsPropertySheet(w) &&
                PropSheet_GetCurrentPageHwnd(w) != nullptr) {
                *reinterpret_cast<HWND*>(lparam) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Registers the module's class object once for the process, as the console finds it.
inline bool RegisterSnapInClass() {
    static const bool registered = [] {
        platform::com_ptr<IClassFactory> factory;
        if (FAILED(DllGetClassObject(CLSID_OrvexSnapIn, IID_IClassFactory, factory.put_void()))) {
            return false;
        }
        DWORD cookie = 0;
        const HRESULT hr = CoRegisterClassObject(CLSID_OrvexSnapIn, factory.get(),
                                                 CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        return SUCCEEDED(hr) || hr == CO_E_OBJISREG;
    }();
    return registered;
}

// The service as a child process serving its classes as a local server, on a seeded folder.
class ServiceDaemon : public platform::testing::ChildProcess {
public:
    explicit ServiceDaemon(const std::string& data, std::vector<std::string> more = {})
        : ChildProcess(SERVICE_DAEMON, Arguments(data, std::move(more))) {}

private:
    static std::vector<std::string> Arguments(const std::string& data,
                                              std::vector<std::string> more) {
        more.insert(more.begin(), {"--data", data, "--seed"});
        return more;
    }
};

// A page of template 901 that logs its stores and sends and answers as told.
class TestPage : public Orvex::CSmartPropertyPage {
public:
    TestPage(std::vector<std::string>* log, std::string name, int* clean, int* pages,
             const Orvex::ConnectionHolder& connection = {}, int itemId = 0,
             const GUID& objectId = GUID_NULL)
        : CSmartPropertyPage(901, connection, clean, pages, itemId, objectId),
          log_(log),
          name_(std::move(name)) {}

    BEGIN_MSG_MAP(TestPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    CHAIN_MSG_MAP(Orvex::CSmartPropertyPage)
    END_MSG_MAP()

    bool StorePageData() override {
        if (log_) log_->push_back(name_ + " store");
        return store;
    }
    bool ApplySettings() override {
        if (log_) log_->push_back(name_ + " apply");
        return apply;
    }
    int GetHelpTopic() override { return topic; }

    bool store = true;
    bool apply = true;
    int topic = 0;
    // Run at the end of the page's WM_INITDIALOG.
    std::function<void(TestPage&)> onInit;

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
        CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
        if (onInit) onInit(*this);
        return 0;
    }

    std::vector<std::string>* log_;
    std::string name_;
};

// A modeless sheet of the pages, destroyed at the end of the test.
class ModelessSheet {
public:
    explicit ModelessSheet(const std::vector<Orvex::CSmartPropertyPage*>& pages) {
        std::vector<HPROPSHEETPAGE> handles;
        for (auto* page : pages) handles.push_back(page->Create());
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_MODELESS;
        header.pszCaption = L"Свойства";
        header.nPages = static_cast<UINT>(handles.size());
        header.phpage = handles.data();
        sheet_ = reinterpret_cast<HWND>(PropertySheetW(&header));
        Pump();
    }
    ~ModelessSheet() {
        if (IsWindow(sheet_)) DestroyWindow(sheet_);
        Pump();
    }
    ModelessSheet(const ModelessSheet&) = delete;
    ModelessSheet& operator=(const ModelessSheet&) = delete;

    HWND get() const { return sheet_; }

private:
    HWND sheet_ = nullptr;
};

// The golden file of the test data; with SNAPCORE_UPDATE_GOLDEN set, actual is written there
// first.
inline std::string Golden(const std::string& name, const std::string& actual) {
    return platform::testing::Golden(MODULE_TEST_DATA, name, actual, "SNAPCORE_UPDATE_GOLDEN");
}

// A connection of its own (not connected) for the test's life.
inline Orvex::ConnectionHolder OwnConnection(const wchar_t* computer) {
    return Orvex::CBLConnectorRegistry::Instance()->GetConnection(false, computer);
}

// The text a tooltip of this thread holds for the page's control; empty when none has it.
inline std::wstring LockTip(HWND page, int id) {
    struct Search {
        HWND page;
        HWND control;
        std::wstring text;
    } search{page, GetDlgItem(page, id), L""};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lparam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lparam);
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (std::wstring(name) != TOOLTIPS_CLASSW) return TRUE;
            wchar_t text[256] = {};
            TOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            tool.uFlags = TTF_IDISHWND;
            tool.hwnd = s->page;
            tool.uId = reinterpret_cast<UINT_PTR>(s->control);
            tool.lpszText = text;
            SendMessageW(w, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
            if (text[0] == L'\0') return TRUE;
            s->text = text;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

// The text of settings that could not be loaded: text 165, text 423, a reason and text 906.
inline void ExpectLoadFailureText(const std::string& text) {
    EXPECT_EQ(text.find("Не удалось загрузить параметры. Причина: "), 0u) << text;
    EXPECT_GT(text.size(), std::string("Не удалось загрузить параметры. Причина: .").size());
    EXPECT_EQ(text.back(), '.') << text;
}

// The never-ran rule of a task node's statistics: for each case the task is made to have run or
// not (ran), the cache's statistics of taskId fail with a code, and refresh hands the node's page
// its data, of which shown gives the statistics (a text, or "vt N"). Text 231 with the reason
// and a full stop for a task that ran, and for code 9 of the interface; nothing else for a task
// that never ran.
inline void ExpectNeverRanRule(Orvex::CTaskListCache& cache, const GUID& taskId,
                               const std::function<void(bool ran)>& setRan,
                               const std::function<void()>& refresh,
                               const std::function<std::string()>& shown) {
    const struct {
        const char* label;
        bool ran;
        HRESULT result;
        bool text;
    } cases[] = {
        {"never ran, an ordinary failure", false, E_ACCESSDENIED, false},
        {"never ran, code 9", false, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 9), true},
        {"ran, an ordinary failure", true, E_ACCESSDENIED, true},
    };
    const VARIANT none{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setRan(c.ran);
        cache.SetTaskStatistics(taskId, GUID_NULL, none, c.result);
        refresh();
        const std::string statistics = shown();
        if (c.text) {
            EXPECT_EQ(statistics.rfind("Не удалось получить данные. Причина: ", 0), 0u)
                << statistics;
            EXPECT_EQ(statistics.back(), '.') << statistics;
        } else {
            EXPECT_EQ(statistics.rfind("vt ", 0), 0u) << statistics;
        }
    }
}

}  // namespace snapcore_test
