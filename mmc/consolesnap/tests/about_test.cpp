// The about object the console asks and the product's about box, run modally and clicked: the
// version line, the update lines with their links (only web addresses reach the shell), the web
// site and support links, and the licence agreement started as a real process.
#include "about_dialog.h"
#include "snapcore_test_support.h"
#include "snapin_about.h"

#include "atl/com_object.h"
#include "connector_testing/gui_log.h"
#include "consolesnap/module.h"
#include "tool/system/winapi.h"
#include "ui_host/describe.h"

#include "com/task_memory.h"
#include "controls/rich_edit.h"
#include "kernel/module_loader.h"
#include "kernel/text_conversion.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/ui_script.h"
#include "user/cursor.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/message.h"

#include <boost/make_shared.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;

boost::shared_ptr<Orvex::PatchInfo> Update(const wchar_t* name, const wchar_t* link) {
    auto update = boost::make_shared<Orvex::PatchInfo>();
    update->DisplayName = name;
    update->DescriptionUrl = link;
    return update;
}

std::wstring Opened(const std::wstring& address) { return L"shell execute: open | " + address; }

// Clicks the first character of the view's link range with the pointer, as a person does.
void ClickCharacter(HWND view, int index, DWORD time) {
    POINTL at{};
    SendMessageW(view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), index);
    POINT point{at.x + 1, at.y + 2};
    ClientToScreen(view, &point);

    platform::testing::ui::InputDriver input;
    input.At(time).Click(point);
}

// The lines join with CR LF and each link range covers exactly the part after " : ".
TEST(AboutProduct, UpdateLinesAndRanges) {
    Orvex::PatchInfoList updates{Update(L"Патч A", L"http://a.example/1"), nullptr,
                                 Update(L"B", L"")};
    std::vector<std::pair<int, int>> ranges;
    const std::wstring text = Orvex::detail::FormatUpdateLines(updates, &ranges);
    EXPECT_EQ(text, L"Патч A : http://a.example/1\r\n : \r\nB : ");
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(text.substr(ranges[0].first, ranges[0].second - ranges[0].first + 1),
              L"http://a.example/1");
    EXPECT_GT(ranges[1].first, ranges[1].second) << "an empty link has no characters";
    EXPECT_EQ(ranges[2].first, static_cast<int>(text.size()));
    EXPECT_EQ(Orvex::detail::FormatUpdateLines({}, nullptr), L"");
}

// Only http and https addresses with a host go to the shell; the web-site text gets "http://"
// unless it names its scheme.
TEST(AboutProduct, AddressRules) {
    struct Case {
        const wchar_t* address;
        bool web;
    };
    const Case cases[] = {
        {L"http://upd.example/kb1", true},
        {L"HTTPS://upd.example", true},
        {L"https://", false},
        {L"http:///etc/passwd", false},
        {L"file:///etc/passwd", false},
        {L"calc.exe", false},
        {L"\\\\server\\share\\x.exe", false},
        {L"javascript:alert(1)", false},
        {L"http://a.example/x y", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvex::detail::IsWebAddress(c.address), c.web)
            << platform::WideToUtf8(c.address).value_or("?");
    }
    EXPECT_EQ(Orvex::detail::WebSiteAddress(L"www.veltronalab.example"),
              L"http://www.veltronalab.example");
    EXPECT_EQ(Orvex::detail::WebSiteAddress(L"HTTP://WWW.X.EXAMPLE"), L"HTTP://WWW.X.EXAMPLE");
    EXPECT_EQ(Orvex::detail::WebSiteAddress(L"https://x.example"), L"https://x.example");
}

// The box shows the service's version and its updates; a click on an update's web link opens
// it, any other link is logged and not opened, and an id beyond the list does nothing.
TEST(AboutProduct, ShowsTheProductAndOpensOnlyWebLinks) {
    Orvex::product_info info;
    info.Version = "8.0.1.42";
    info.InstalledPatches = {Update(L"Критическое обновление 1", L"http://upd.example/kb1"),
                             Update(L"Модуль", L"file:///usr/bin/xterm"),
                             Update(L"Обновление 3", L"https://upd.example/kb3")};
    Orvex::testing::GuiLog log;
    Orvex::CAboutProductDlg dialog(info);
    std::vector<std::pair<int, int>> ranges;
    const std::wstring lines = Orvex::detail::FormatUpdateLines(info.InstalledPatches, &ranges);
    UiScript script;
    script
        .WhenDialog(
            253,
            [&](DialogDriver& d) {
                EXPECT_EQ(d.Text(408), L"Версия приложения: 8.0.1.42");
                EXPECT_EQ(d.Text(407), L"Корвейн Service Pack 1");
                EXPECT_EQ(d.Text(496), lines);
                const std::string tree =
                    platform::WideToUtf8(platform::ui_host::Describe(d.dialog())).value_or("?");
                EXPECT_EQ(tree, snapcore_test::Golden("about_product.tree", tree));
                ClickCharacter(d.Item(496), ranges[0].first + 2, 1'000);
            })
        .Answer(QuestionKind::kShellExecute, {42, L""})
        .WhenDialog(253,
                    [&](DialogDriver& d) {
                        ClickCharacter(d.Item(496), ranges[1].first + 2, 3'000);
                        ClickCharacter(d.Item(496), ranges[2].first + 2, 5'000);
                    })
        .Answer(QuestionKind::kShellExecute, {42, L""})
        .WhenDialog(253, [](DialogDriver& d) {
            PostMessageW(d.dialog(), Orvex::WM_HYPER_EDIT_LINK, 3, 0);
            PostMessageW(d.dialog(), Orvex::WM_HYPER_EDIT_LINK, static_cast<WPARAM>(-1), 0);
            d.Click(IDOK);
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(script.asked(), (std::vector<std::wstring>{Opened(L"http://upd.example/kb1"),
                                                         Opened(L"https://upd.example/kb3")}));
    EXPECT_TRUE(log.Has("not a web address and is not opened: file:///usr/bin/xterm"))
        << log.Text();
}

// Without version or updates: "0.0.0.0", an empty view; the storage product's name when the
// service says so. The links show the hand and are coloured on the face colour.
TEST(AboutProduct, EmptyProductAndLinkLook) {
    Orvex::product_info info;
    info.StorageEdition = true;
    Orvex::CAboutProductDlg dialog(info);
    UiScript script;
    script.WhenDialog(253, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(408), L"Версия приложения: 0.0.0.0");
        EXPECT_EQ(d.Text(496), L"");
        EXPECT_EQ(d.Text(407), L"Brinvale");
        for (const int id : {409, 411}) {
            SetCursor(nullptr);
            SendMessageW(d.dialog(), WM_SETCURSOR, reinterpret_cast<WPARAM>(d.Item(id)), HTCLIENT);
            EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND)) << id;
            const HDC dc = GetDC(d.Item(id));
            const LRESULT brush =
                SendMessageW(d.dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(d.Item(id)));
            EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
            EXPECT_EQ(GetTextColor(dc), static_cast<COLORREF>(0xFF0000));
            ReleaseDC(d.Item(id), dc);
        }
        SetCursor(nullptr);
        SendMessageW(d.dialog(), WM_SETCURSOR, reinterpret_cast<WPARAM>(d.Item(IDOK)), HTCLIENT);
        EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
        d.Press(VK_ESCAPE);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

// The web-site link opens its address with "http://" put in front, the support button the
// support page.
TEST(AboutProduct, WebSiteAndSupport) {
    Orvex::CAboutProductDlg dialog(Orvex::product_info{});
    UiScript script;
    script.WhenDialog(253, [](DialogDriver& d) { d.Click(409); })
        .Answer(QuestionKind::kShellExecute, {42, L""})
        .WhenDialog(253, [](DialogDriver& d) { d.Click(32815); })
        .Answer(QuestionKind::kShellExecute, {42, L""})
        .WhenDialog(253, [](DialogDriver& d) { d.Click(IDOK); });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(script.asked(),
              (std::vector<std::wstring>{
                  Opened(L"http://www.veltronalab.example"),
                  Opened(L"https://www.veltronalab.example/support/helpdesk.html")}));
}

// The licence agreement beside the module is opened by the editor as a new process with the
// file's path as its one argument; without the file nothing starts and nothing is asked.
TEST(AboutProduct, LicenceAgreementThroughTheEditor) {
    const std::wstring module = winapi::module_file_name_w(GetModuleInstance());
    const std::wstring eula = consolesnap::detail::ModuleFolder(module) + L"eula.txt";
    const std::filesystem::path nativeEula =
        std::filesystem::path(module).parent_path() / "eula.txt";
    ASSERT_FALSE(std::filesystem::exists(nativeEula));

    std::string pattern = (std::filesystem::temp_directory_path() / "editor.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path bin = pattern;
    const std::filesystem::path fifo = bin / "argument";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(bin / "notepad.exe")
        << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << fifo.string() << "'\n";
    ::chmod((bin / "notepad.exe").c_str(), 0700);
    const char* before = std::getenv("PATH");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    Orvex::CAboutProductDlg dialog(Orvex::product_info{});
    UiScript script;
    script.WhenDialog(253, [](DialogDriver& d) { d.Click(411); })
        .WhenDialog(253,
                    [&](DialogDriver& d) {
                        std::ofstream(nativeEula) << "Лицензионное соглашение";
                        d.Click(411);
                    })
        .WhenDialog(253, [](DialogDriver& d) { d.Click(IDOK); });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_TRUE(script.asked().empty());

    // The editor's one line, written once it runs; the limit only guards a broken start.
    std::string line;
    for (;;) {
        pollfd wait{reader, POLLIN, 0};
        if (::poll(&wait, 1, 20'000) <= 0) break;
        char buffer[4096];
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(reader);
    ::setenv("PATH", saved.c_str(), 1);
    std::filesystem::remove(nativeEula);
    std::filesystem::remove_all(bin);
    EXPECT_EQ(line, "1|" + platform::WideToUtf8(eula).value_or("?") + "\n")
        << "one start only: the first click had no file";
}

// The about object's texts, version and images, and its refusals.
TEST(SnapInAbout, DescribesTheSnapIn) {
    CComObject<Orvex::COrvexSnapInAbout>* object = nullptr;
    ASSERT_EQ(CComObject<Orvex::COrvexSnapInAbout>::CreateInstance(&object), S_OK);
    object->AddRef();
    ISnapinAbout* about = object;
    auto text = [](LPOLESTR value) {
        std::wstring copy = value != nullptr ? value : L"";
        CoTaskMemFree(value);
        return copy;
    };
    LPOLESTR value = nullptr;
    ASSERT_EQ(about->GetSnapinDescription(&value), S_OK);
    EXPECT_EQ(text(value), LoadText(105));
    ASSERT_EQ(about->GetProvider(&value), S_OK);
    EXPECT_EQ(text(value), L"VeltronaLab");
    ASSERT_EQ(about->GetSnapinVersion(&value), S_OK);
    EXPECT_EQ(text(value),
              GetModuleVersionText(winapi::module_file_name_w(GetModuleInstance()).c_str()) +
                  L" (версия оснастки)");
    HICON icon = nullptr;
    EXPECT_EQ(about->GetSnapinImage(&icon), S_OK);
    EXPECT_NE(icon, nullptr);
    HBITMAP small = nullptr, open = nullptr, large = nullptr;
    COLORREF mask = 0;
    EXPECT_EQ(about->GetStaticFolderImage(&small, &open, &large, &mask), S_OK);
    EXPECT_NE(small, nullptr);
    EXPECT_NE(open, nullptr);
    EXPECT_NE(large, nullptr);
    EXPECT_EQ(mask, static_cast<COLORREF>(0xFF00FF));
    for (HBITMAP bitmap : {small, open, large}) DeleteObject(bitmap);
    DestroyIcon(icon);

    EXPECT_EQ(about->GetSnapinDescription(nullptr), E_INVALIDARG);
    EXPECT_EQ(about->GetSnapinVersion(nullptr), E_INVALIDARG);
    EXPECT_EQ(about->GetSnapinImage(nullptr), E_INVALIDARG);

    // A resource library whose description is empty.
    const std::string library = BLANK_DESCRIPTION_LIBRARY;
    const HMODULE blank = LoadLibraryW(std::wstring(library.begin(), library.end()).c_str());
    ASSERT_NE(blank, nullptr);
    const HINSTANCE before = _pAtlModule->SetResourceInstance(blank);
    value = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(about->GetSnapinDescription(&value), E_FAIL);
    EXPECT_EQ(value, nullptr);
    _pAtlModule->SetResourceInstance(before);
    FreeLibrary(blank);
    object->Release();
}

// The shipped module gives the about object by its class id, with the module's own version.
TEST(SnapInAbout, ShippedModuleGivesItsVersion) {
    const std::string path = SNAPIN_MODULE;
    const std::wstring module(path.begin(), path.end());
    const HMODULE library = LoadLibraryW(module.c_str());
    ASSERT_NE(library, nullptr);
    const auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetClassObject")));
    ASSERT_NE(get, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_OrvexSnapInAbout, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    ISnapinAbout* about = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ISnapinAbout, reinterpret_cast<void**>(&about)),
              S_OK);
    LPOLESTR value = nullptr;
    ASSERT_EQ(about->GetSnapinVersion(&value), S_OK);
    const std::wstring version = GetModuleVersionText(module.c_str());
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(std::wstring(value), version + L" (версия оснастки)");
    CoTaskMemFree(value);
    about->Release();
    factory->Release();
    FreeLibrary(library);
}

}  // namespace
