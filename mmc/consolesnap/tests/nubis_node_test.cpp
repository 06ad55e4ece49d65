// The cloud reputation node and its pages through the console host with the snap-in made by its
// class object, against the service as a child process: the result view and its state page, the
// commands and the policy lock, the sheet's pages in order, the general page's mapping, locks,
// defaults and clean display, and the connection page's proxy modes, authentication kinds, port
// and length cuts, the password kept or encrypted with the service's key, and the missing proxy
// address.
#include "nubis_node.h"

#include "nubis_pages.h"
#include "orvex_snapin.h"
#include "rtp_node.h"
#include "rtp_task_fixture.h"
#include "snapcore_test_support.h"
#include "static_node.h"
#include "wait_dialog.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "consolesnap/class_ids.h"
#include "datastruct/variant_helpers.h"
#include "settings/app_settings_ser.h"
#include "settings/nubis_settings_blob.h"
#include "treepane/class_ids.h"
#include "treepane/dashboard.h"
#include "ui_host/modal_loop.h"
#include "ui_host/sheets.h"

#include "com/objbase.h"
#include "com/task_memory.h"
#include "controls/property_sheet.h"
#include "controls/tab_control.h"
#include "crypt/wincrypt.h"
#include "mmc/console_host.h"
#include "testing/rsa_key_blobs.h"
#include "testing/temporary_registry.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::CNubisConnectionPage;
using Orvex::CNubisNode;
using Orvex::CNubisPropertiesPage;
using Orvex::RootState;
using Orvex::Settings::Lockable;
using Orvex::Settings::NubisServiceSettings;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::Utf8;

class NubisNodeTest : public snapcore_test::RtpTaskTest {
protected:
    NubisNodeTest() : RtpTaskTest(4102) {}
    CNubisNode& Nubis() const { return *Group().NubisNode(); }
    void SetUp() override {
        RtpTaskTest::SetUp();
        ASSERT_NE(Group().NubisNode(), nullptr);
        ASSERT_NE(Nubis().m_scopeDataItem.ID, 0) << Utf8(view_->DumpScopeTree());
    }
    NubisServiceSettings ServiceSettings() {
        NubisServiceSettings settings;
        EXPECT_TRUE(Orvex::Settings::UnpackNubisServiceSettings(*ServiceBlob().get(), settings));
        return settings;
    }
    void StoreAtService(const NubisServiceSettings& settings) {
        platform::unique_variant blob;
        ASSERT_TRUE(Orvex::Settings::PackNubisServiceSettings(settings, blob.put()));
        StoreBlob(*blob.get());
    }
    HWND OpenPage(int index) {
        EXPECT_EQ(Nubis().ShowPropertiesSheet(nullptr), S_OK);
        return CurrentSheetPage(index);
    }
    void LockStart() {
        Orvex::Settings::PredefinedTasksSettings settings;
        settings.NubisSeriveStartOptions.locked = true;
        SetPredefined(settings);
    }
    void Type(HWND page, int id, const std::wstring& text) {
        SetFocus(GetDlgItem(page, id));
        SendDlgItemMessageW(page, id, EM_SETSEL, 0, -1);
        DialogDriver(page).Type(text);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
};

// Catches the wrong view, a control taken that is no state page, a name without the policy
// mark, and commands that are not the node's.
TEST_F(NubisNodeTest, ViewCommandsAndPolicyLock) {
    LPOLESTR viewType = nullptr;
    long options = 0;
    ASSERT_EQ(Nubis().GetResultViewType(&viewType, &options), S_OK);
    EXPECT_EQ(std::wstring(viewType), L"{8566C291-2A13-42d9-B725-F0160B654784}");
    EXPECT_EQ(options, 0x11);
    CoTaskMemFree(viewType);
    EXPECT_EQ(Nubis().GetResultViewType(nullptr, &options), E_INVALIDARG);
    EXPECT_EQ(Nubis().OnInitOcx(nullptr), E_INVALIDARG);
    EXPECT_EQ(Nubis().Command(32778, nullptr, CCT_SCOPE), E_NOTIMPL);
    EXPECT_EQ(Nubis().ShowStatusSheet(nullptr), E_NOTIMPL);
    EXPECT_EQ(Nubis().Command(32827, nullptr, CCT_SCOPE), S_OK);
    EXPECT_EQ(Nubis().GetHelpTopic(), 12070);
    EXPECT_EQ(Nubis().m_scopeDataItem.cChildren, 0);
    EXPECT_EQ(Nubis().m_scopeDataItem.nImage, 10);
    EXPECT_EQ(Nubis().GetColumnText(0),
              std::wstring(L"Защита с использованием облачных технологий"));

    LockStart();
    Orvex::TaskListEntry entry;
    ASSERT_TRUE(Impl().GetTaskListCache().FindTaskByType(4102, entry));
    Nubis().UpdateFromEntry(entry);
    EXPECT_EQ(Nubis().GetColumnText(0), std::wstring(L"Защита с использованием облачных технологий "
                                                     L"(управление запрещено политикой)"));
    std::string menu;
    for (UINT id : {32773u, 32774u, 32780u, 32781u, 32843u}) {
        UINT flags = 0;
        Nubis().UpdateMenuState(id, nullptr, &flags);
        menu += std::to_string(id) + ((flags & MF_GRAYED) != 0 ? " grayed\n" : "\n");
    }
    EXPECT_EQ(menu, "32773 grayed\n32774 grayed\n32780 grayed\n32781 grayed\n32843\n");
    for (UINT id : {32845u, 32774u, 32780u}) {
        EXPECT_FALSE(Nubis().UpdateToolbarButton(id, ENABLED)) << id;
    }
}

// Catches pages missing or out of order, and a sheet opened twice for the task.
TEST_F(NubisNodeTest, SheetPagesInOrderOncePerTask) {
    ASSERT_NE(OpenPage(0), nullptr);
    std::wstring titles;
    const HWND tab = PropSheet_GetTabControl(sheet_);
    const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        titles += std::wstring(text) + L"|";
    }
    EXPECT_EQ(titles, L"Общие|Настройки соединения|Расписание|Дополнительно|");
    EXPECT_TRUE(Root().GetConnection()->GetOpenSheetRegistry().IsOpen(1, TaskId()));
    EXPECT_EQ(Nubis().ShowPropertiesSheet(nullptr), S_OK);
    Pump();
    EXPECT_EQ(snapcore_test::VisibleSheets().size(), 1u);
}

// Catches the action table (4 shown as report only, stored 2), a locked field shown with its
// own value or left enabled, a page modified by its own filling, and the proxy fields stored.
TEST_F(NubisNodeTest, GeneralPageMapsLocksAndStaysClean) {
    NubisServiceSettings settings = ServiceSettings();
    settings.ActionOnDetect.value = Orvex::Settings::ActionTypeEnumeration{4};
    settings.SendTimeOut = Lockable<ULONG>(5, 9);
    settings.SendTimeOut.locked = true;
    settings.NubisProxyServer.value = L"nubis.example";
    StoreAtService(settings);
    HWND page = OpenPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(page, 584), BST_CHECKED);
    EXPECT_EQ(GetDlgItemInt(page, 496, nullptr, FALSE), 9u) << "the policy's value";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 496)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 497)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 593)));
    EXPECT_EQ(DialogDriver(page).Text(593), L"nubis.example");
    EXPECT_FALSE(ApplyEnabled()) << "filling the page is no change";

    DialogDriver(page).Click(585);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_TRUE(ApplyEnabled());
    Apply();
    const NubisServiceSettings saved = ServiceSettings();
    EXPECT_TRUE(saved.ConfirmTermsAndConditions.value);
    EXPECT_EQ(saved.ActionOnDetect.value.code, 2);
    EXPECT_EQ(saved.SendTimeOut.value, 9u);
    EXPECT_EQ(saved.SendTimeOut.policyValue, 9u);
    EXPECT_TRUE(saved.SendTimeOut.locked);
    EXPECT_EQ(saved.NubisProxyServer.value, L"nubis.example");

    const struct {
        LONG type;
        int index;
    } table[] = {{1, 0}, {2, 1}, {3, 0}, {4, 1}, {0, 0}, {7, 0}};
    for (const auto& row : table) {
        EXPECT_EQ(CNubisPropertiesPage::ActionIndexOf(row.type), row.index) << row.type;
    }
    EXPECT_EQ(CNubisPropertiesPage::ActionTypeOf(0), 1);
    EXPECT_EQ(CNubisPropertiesPage::ActionTypeOf(1), 2);
}

// Catches an empty number stored or the sheet closed over it, and defaults that keep the locks
// or leave the page clean.
TEST_F(NubisNodeTest, EmptyNumberKeepsTheFocusAndDefaultsDropLocks) {
    NubisServiceSettings settings = ServiceSettings();
    settings.WaitTimeOut.value = 33;
    settings.StartPingDelay.locked = true;
    StoreAtService(settings);
    HWND page = OpenPage(0);
    ASSERT_NE(page, nullptr);
    SetDlgItemTextW(page, 497, L"");
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    const int beeps = platform::ui::BeepCount();
    Apply();
    EXPECT_EQ(platform::ui::BeepCount(), beeps + 1);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 497));
    EXPECT_EQ(ServiceSettings().WaitTimeOut.value, 33u);

    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 501)));
    DialogDriver(page).Click(595);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 501)));
    EXPECT_EQ(GetDlgItemInt(page, 497, nullptr, FALSE), 10u);
    EXPECT_TRUE(ApplyEnabled());
}

// Catches the proxy mode and authentication tables read or written the wrong way, a port not
// corrected while typing, texts stored beyond 2000 characters, and an untouched password not
// kept byte for byte.
TEST_F(NubisNodeTest, ConnectionPageTablesAndCuts) {
    NubisServiceSettings settings = ServiceSettings();
    auto& options = settings.ConnectionOptions.value;
    options.ProxyUsage = 5;
    options.DefaultProxy.ProxyAuth.AuthType = 2;
    options.DefaultProxy.ProxyAuth.AuthUser = L"DOM\\user";
    options.DefaultProxy.ProxyAuth.AuthPassword = {0x00, 0x11, 0x00, 0xFE};
    StoreAtService(settings);
    HWND page = OpenPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(page, 598), BST_CHECKED);
    const HWND list = GetDlgItem(page, 561);
    const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0), 3);
    EXPECT_EQ(DialogDriver(page).Text(336), std::wstring(20, L'-'));
    EXPECT_FALSE(ApplyEnabled());

    Type(page, 331, L"70000");
    EXPECT_EQ(DialogDriver(page).Text(331), L"65535");
    Type(page, 331, L"0");
    EXPECT_EQ(DialogDriver(page).Text(331), L"1");
    SetDlgItemTextW(page, 335, std::wstring(2100, L'u').c_str());
    SendMessageW(list, CB_SETCURSEL, 2, 0);  // item data 2: stored as AuthType 3
    Apply();
    const auto& saved = ServiceSettings().ConnectionOptions.value;
    EXPECT_EQ(saved.ProxyUsage, 0);
    EXPECT_EQ(saved.DefaultProxy.ProxyPort, 1u);
    EXPECT_EQ(saved.DefaultProxy.ProxyAuth.AuthType, 3);
    EXPECT_EQ(saved.DefaultProxy.ProxyAuth.AuthUser, std::wstring(2000, L'u'));
    EXPECT_EQ(saved.DefaultProxy.ProxyAuth.AuthPassword,
              (std::vector<unsigned char>{0x00, 0x11, 0x00, 0xFE}));

    for (LONG type = -1; type <= 4; ++type) {
        const int item = CNubisConnectionPage::AuthItemOf(type);
        EXPECT_EQ(item, type == 1 ? 1 : type == 2 ? 3 : type == 3 ? 2 : 0) << type;
        if (type >= 0 && type <= 3) {
            EXPECT_EQ(CNubisConnectionPage::AuthTypeOf(item), type);
        }
    }
}

// Catches a given proxy without an address accepted, the mode of the last store examined in
// place of the radio just chosen, two modes shown at once, and a picked account not shown.
TEST_F(NubisNodeTest, GivenProxyNeedsAnAddressAndTheUserIsPicked) {
    HWND page = OpenPage(1);
    ASSERT_NE(page, nullptr);
    DialogDriver(page).Click(600);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    // One mode shows, though the browser-settings box parts the radios into two groups.
    EXPECT_EQ(IsDlgButtonChecked(page, 598), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, 600), BST_CHECKED);
    DialogDriver(page).Click(599);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_EQ(IsDlgButtonChecked(page, 600), BST_UNCHECKED);
    DialogDriver(page).Click(600);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    SetDlgItemTextW(page, 330, L"");
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        SheetDriver(sheet_).SelectTab(0);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0],
                  L"message box: Корвейн | Адрес прокси сервера не указан. Пожалуйста, введите "
                  L"адрес прокси сервера.");
    }
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet_), page);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 330));
    {
        UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kObjectPicker, {IDOK, L"proxyuser"});
        DialogDriver(page).Click(208);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_TRUE(script.done());
    }
    EXPECT_NE(DialogDriver(page).Text(335).find(L"proxyuser"), std::wstring::npos);
}

// Catches the changes of one page lost when another page of the same sheet is applied with it.
TEST_F(NubisNodeTest, OkKeepsTheChangesOfBothPages) {
    HWND general = OpenPage(0);
    ASSERT_NE(general, nullptr);
    DialogDriver(general).Click(585);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    HWND connection = CurrentSheetPage(1);
    ASSERT_NE(connection, nullptr);
    DialogDriver(connection).Click(600);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    Type(connection, 330, L"proxy.example");
    SetWindowPos(sheet_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(sheet_);
    Pump();
    SheetDriver(sheet_).Ok();
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    WaitUntilSent();
    const NubisServiceSettings saved = ServiceSettings();
    EXPECT_TRUE(saved.ConfirmTermsAndConditions.value);
    EXPECT_EQ(saved.ConnectionOptions.value.ProxyUsage, 2);
    EXPECT_EQ(saved.ConnectionOptions.value.DefaultProxy.ProxyServer, L"proxy.example");
}

// Catches a typed password stored in the clear or not readable with the service's private key,
// and a failed encryption that stores the old password and reports success.
TEST_F(NubisNodeTest, EditedPasswordIsEncryptedForTheService) {
    const platform::testing::RsaKeyPair pair = platform::testing::GenerateRsaKeyPair(1024);
    Impl().GetServiceStateCache().SetServicePublicKey(
        std::vector<uint8_t>(pair.public_blob.begin(), pair.public_blob.end()));
    HWND page = OpenPage(1);
    ASSERT_NE(page, nullptr);
    Type(page, 336, L"Пароль-1");
    Apply();
    std::vector<unsigned char> cipher =
        ServiceSettings().ConnectionOptions.value.DefaultProxy.ProxyAuth.AuthPassword;
    ASSERT_EQ(cipher.size(), 128u);
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, MS_STRONG_PROV_W, PROV_RSA_FULL,
                                     CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptImportKey(provider, pair.private_blob.data(),
                               static_cast<DWORD>(pair.private_blob.size()), 0, 0, &key));
    DWORD length = static_cast<DWORD>(cipher.size());
    ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, cipher.data(), &length));
    cipher.resize(length);
    const std::wstring typed = L"Пароль-1";
    std::vector<unsigned char> expected;
    for (wchar_t c : typed) {
        expected.push_back(static_cast<unsigned char>(c & 0xFF));
        expected.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
    }
    EXPECT_EQ(cipher, expected);
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);

    // A key that does not import: text 245, nothing stored, the sheet stays.
    Impl().GetServiceStateCache().SetServicePublicKey({0x06, 0x02, 0x00});
    const std::vector<unsigned char> before =
        ServiceSettings().ConnectionOptions.value.DefaultProxy.ProxyAuth.AuthPassword;
    Type(page, 336, L"другой");
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        SheetDriver(sheet_).Apply();
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0], L"message box: Корвейн | Не удалось упаковать параметры.");
    }
    EXPECT_TRUE(IsWindow(sheet_));
    EXPECT_EQ(ServiceSettings().ConnectionOptions.value.DefaultProxy.ProxyAuth.AuthPassword,
              before);
}

// Catches a store that sends the defaults when the cached settings do not read.
TEST_F(NubisNodeTest, UnreadableCacheStoresNothing) {
    NubisServiceSettings settings = ServiceSettings();
    settings.WaitTimeOut.value = 44;
    StoreAtService(settings);
    HWND page = OpenPage(0);
    ASSERT_NE(page, nullptr);
    DialogDriver(page).Click(585);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    platform::unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<char>{'\x01'}, garbage.put()));
    Impl().GetTaskListCache().SetTaskSettings(TaskId(), GUID_NULL, Orvex::Loaded, S_OK,
                                              garbage.get());
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        SheetDriver(sheet_).Apply();
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0], L"message box: Корвейн | Не удалось распаковать параметры.");
    }
    EXPECT_EQ(ServiceSettings().WaitTimeOut.value, 44u);
}

// Catches the state page given another task type, texts that are not the node's, a refresh that
// leaves the page behind the cache, its links not reaching the node, and another control served.
TEST_F(NubisNodeTest, StatePageShowsTheTaskAndCallsTheNode) {
    ASSERT_EQ(view_->Select(Nubis().m_scopeDataItem.ID), S_OK);
    Pump();
    EXPECT_EQ(Utf8(view_->DumpResultPane()), "control {8566C291-2A13-42D9-B725-F0160B654784}\n");
    const HWND frame = view_->ControlWindow();
    ASSERT_NE(frame, nullptr);
    HWND page = nullptr;
    for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr && page == nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgItem(child, 285) != nullptr) page = child;
    }
    ASSERT_NE(page, nullptr) << "the task state page of the cloud task";
    const auto text = [page](int id) {
        wchar_t buffer[1024] = {};
        GetWindowTextW(GetDlgItem(page, id), buffer, 1024);
        return std::wstring(buffer);
    };
    EXPECT_EQ(text(285), std::wstring(Nubis().GetColumnText(1)));
    const std::wstring schedule = Nubis().GetColumnText(3);
    EXPECT_EQ(text(287), schedule.empty() ? L"Не задано" : schedule);
    EXPECT_EQ(text(358), L"Запустить");
    const std::wstring before = text(261);
    EXPECT_FALSE(before.empty()) << "the settings' summary";

    // A refresh from the sink gives the page what the cache holds now.
    NubisServiceSettings settings = ServiceSettings();
    settings.ConfirmTermsAndConditions.value = !settings.ConfirmTermsAndConditions.value;
    StoreAtService(settings);
    Nubis().OnRefresh();
    Pump();
    EXPECT_NE(text(261), before);

    // The properties link goes through the node's taskpad listener to the node's own sheet.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(293, 0),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, 293)));
    ASSERT_NE(CurrentSheetPage(0), nullptr);
    EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet_), TCM_GETITEMCOUNT, 0, 0), 4);

    // The script checker's state page is another control.
    platform::com_ptr<IUnknown> other;
    ASSERT_EQ(CoCreateInstance(Orvex::CLSID_StatePage, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               other.put_void()),
              S_OK);
    EXPECT_EQ(Nubis().OnInitOcx(other.get()), E_FAIL);
}

}  // namespace
