// The update tasks' settings pages through the console host against the seeded service as a
// child process: both pages' changes sent in one record, a refused save, the source index, the
// memory edit's floor, the copy folder's checks, the connection page's tables, password and
// page-leave checks, the policy locks; and the sources dialog driven on its own.
#include "remote_server1.h"
#include "rtp_task_fixture.h"
#include "servers_list_dlg.h"
#include "snapcore_test_support.h"
#include "upd_connection_page.h"
#include "upd_settings_pages.h"
#include "updater_task_item.h"
#include "updates_node.h"

#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/record_io.h"
#include "localizer/task_settings_readers.h"
#include "settings/update_settings_ser.h"
#include "ui_host/describe.h"

#include "controls/list_view.h"
#include "controls/property_sheet.h"
#include "crypt/wincrypt.h"
#include "kernel/text_conversion.h"
#include "testing/rsa_key_blobs.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Orvex::CUpdaterTaskItem;
using Orvex::Settings::ProxySettings;
using Orvex::Settings::RetranslateUpdatesSettings;
using Orvex::Settings::UpdateBasesSettings;
using Orvex::Settings::UpdateComponentsSettings;
using Orvex::Settings::UpdateSourceOptions;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Pump;
using snapcore_test::Utf8;

// The script reports a message box as its caption and text in one string. Expected questions are
// built in that form, so a wrong caption fails a comparison just as a wrong text does.
std::wstring Box(const std::wstring& text) { return L"message box: Корвейн | " + text; }

// Null from GetDlgItem gives false here, so an id that the page does not have reads the same as a
// disabled control. Check the ids when adding to a list that is expected to be disabled.
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

// Turns a settings record into the byte VARIANT that the task list cache takes, in the service's
// form. It is the counterpart of ReadServiceSettings in Stored, so what StoreAt writes can be read
// back field by field.
template <class Record>
bool Write(const Record& record, VARIANT* out) {
    return Orvex::detail::RecordToBytes(
        record, out, [](const Record& r, basalt::Serialization::IContainer& c) {
            Orvex::Settings::WriteRecord(r, c, Orvex::Settings::SettingsForm::kService);
        });
}

// The fixture runs a settings page through a full round trip: StoreAt puts a record into the
// service, Open shows the sheet, Click and Type edit it, ApplyAnswering sends it, Close destroys
// the sheet and Stored reads the service's copy back. The helpers share sheet_, the one open
// sheet, so a test closes it before opening another. Control ids are plain numbers that belong to
// a window: 208 is the account button on the connection page but the add button in the sources
// dialog.
class UpdatePagesTest : public snapcore_test::RtpTaskTest {
protected:
    UpdatePagesTest() : RtpTaskTest(CUpdaterTaskItem::kBasesTask) {}

    void SetUp() override {
        RtpTaskTest::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone. Without this
        // check the lines below would use a tree and a view that may not have been set up.
        if (HasFatalFailure()) return;
        Orvex::CUpdatesNode& updates = *Root().GetChildren().updates;
        // Child walks the children of the updates node, so the node is expanded and its messages
        // are pumped before a test asks for a task.
        ASSERT_EQ(view_->Expand(updates.m_scopeDataItem.ID, true), S_OK);
        Pump();
    }
    // Finds a task by its exact persistent name. An ASSERT cannot be used in a function that
    // returns a value, so a miss is recorded as a failure and null is returned; callers that look
    // up other tasks assert the pointer before using it.
    CUpdaterTaskItem* Child(const std::wstring& name) const {
        for (CUpdaterTaskItem* child : Root().GetChildren().updates->Children()) {
            if (child->Task().PersistentInfo.Name == name) return child;
        }
        ADD_FAILURE() << "no child " << Utf8(name);
        return nullptr;
    }
    // The service's copy of the item's settings, asked for again.
    template <class Record>
    Record Stored(CUpdaterTaskItem& item) {
        // Setting the entry to Requested with no data makes the wait below fetch the settings from
        // the service. Otherwise the read could be answered with what the console already holds,
        // and the test would compare the page with itself.
        Impl().GetTaskListCache().SetTaskSettings(item.TaskId(), GUID_NULL, Orvex::Requested, S_OK,
                                                  nullptr);
        {
            // The second argument is 0 here, for an entry that was requested, and 1 in StoreAt,
            // for one that was modified. DoModal returns when the wait ends, so the cache is read
            // after it, not before.
            Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 0, item.TaskType(),
                                 item.TaskId(), 0, std::wstring());
            wait.DoModal(nullptr);
        }
        platform::unique_variant blob;
        HRESULT hr = S_OK;
        Impl().GetTaskListCache().GetTaskSettings(item.TaskId(), GUID_NULL, &hr, blob.get());
        Record record;
        // EXPECT is used because the function returns a value. If the bytes cannot be read the
        // test is marked as failed and goes on with whatever the record holds, so look at this
        // failure first when later comparisons fail too.
        EXPECT_TRUE(Orvex::ReadServiceSettings(*blob.get(), record));
        return record;
    }
    template <class Record>
    void StoreAt(CUpdaterTaskItem& item, const Record& record) {
        // Seeds the service directly, without a page: the record is serialized, put into the cache
        // as Modified and then sent by the wait. The ASSERT leaves just this helper, so after a
        // failure here the calling test still continues.
        platform::unique_variant blob;
        ASSERT_TRUE(Write(record, blob.put()));
        // The entry has to be Modified with its new bytes before the wait starts, since the wait
        // is what gets a pending entry sent.
        Impl().GetTaskListCache().SetTaskSettings(item.TaskId(), GUID_NULL, Orvex::Modified, S_OK,
                                                  blob.get());
        Orvex::CWaitDlg wait(Root().GetConnection().Connector().get(), 1, item.TaskType(),
                             item.TaskId(), 0, std::wstring());
        wait.DoModal(nullptr);
    }
    // Opens the item's sheet and returns the window of the page at index, counted from 0. It
    // returns a value and so can only EXPECT; callers assert that the handle is not null where
    // they depend on it.
    HWND Open(CUpdaterTaskItem& item, int index) {
        EXPECT_EQ(item.OpenPropertySheet(snapin_->m_spConsole.get()), S_OK);
        return CurrentSheetPage(index);
    }
    // Destroys the sheet directly instead of pressing OK or Cancel, so a page holding a value it
    // refuses cannot keep the window open. Clearing sheet_ makes a second call do no more than
    // pump, which CopyFolderChecks relies on.
    void Close() {
        if (sheet_ != nullptr) DestroyWindow(sheet_);
        sheet_ = nullptr;
        Pump();
    }
    // Selects the whole text first, so the typed text replaces it rather than adding to it. The
    // characters arrive as keyboard input and the edit reacts while they come, unlike with
    // SetDlgItemTextW, which sets the text in one go. The focus stays in the edit afterwards.
    void Type(HWND page, int id, const std::wstring& text) {
        SetFocus(GetDlgItem(page, id));
        SendDlgItemMessageW(page, id, EM_SETSEL, 0, -1);
        DialogDriver(page).Type(text);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    // Pumps until idle after the click, so the page's reaction, such as enabling other controls,
    // is finished before the next check.
    void Click(HWND page, int id) {
        DialogDriver(page).Click(id);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    // Applies, answering count message boxes; what they asked.
    std::vector<std::wstring> ApplyAnswering(std::size_t count) {
        // The answers are queued before Apply because a message box is modal: it appears inside
        // the click and has to be answered there. With a count of 0 nothing is queued, and callers
        // check that the returned list is empty.
        UiScript script;
        for (std::size_t i = 0; i < count; ++i) script.AnswerMessageBox(IDOK);
        // The sheet on top, so that the click reaches its button.
        SetWindowPos(sheet_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(sheet_);
        Pump();
        SheetDriver(sheet_).Apply();
        EXPECT_TRUE(platform::ui_host::PumpUntilIdle());
        // The save goes to the service after the click has been handled. Waiting here lets a test
        // read the stored record right after this helper returns.
        WaitUntilSent();
        // Fails when fewer boxes came than were expected, since an answer would then be left in
        // the queue.
        EXPECT_TRUE(script.done());
        return script.asked();
    }
    // Needs a task of exactly this name in the seeded service, because the result of Child is used
    // without a null check.
    CUpdaterTaskItem& Bases() { return *Child(L"Database update"); }
    // "Обзор..." of the connection page: the account picker asked for an account of computer
    // (empty: this one), the chosen name in the user's field.
    void ExpectAccountPicked(HWND page, const std::wstring& computer, const std::wstring& name) {
        // The picker is modal like a message box, so its answer is queued before the click. The
        // answer pairs the dialog result with the chosen name.
        UiScript script;
        script.Answer(platform::ui_host::QuestionKind::kObjectPicker, {IDOK, name});
        Click(page, 208);
        // Comparing the whole list proves both that one question was asked and which computer the
        // picker was pointed at.
        EXPECT_EQ(script.asked(),
                  std::vector<std::wstring>{L"object picker: account | " + computer});
        EXPECT_EQ(DialogDriver(page).Text(335), name);
    }
    // Picks the item of the connection page's authentication list as a person does.
    void ChooseAuthItem(HWND page, int item) {
        // CB_SETCURSEL does not send CBN_SELCHANGE to the parent. The notification is therefore
        // sent by hand; without it the list would show the new item while the page did not learn
        // of it and left the account fields as they were.
        SendDlgItemMessageW(page, 561, CB_SETCURSEL, item, 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(561, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, 561)));
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    }
    // Leaves the page for the first tab, answering one message box; what it asked.
    std::vector<std::wstring> LeaveAnswering() {
        // Works from a page other than the first, because selecting the tab that is already shown
        // would not make the page run its leave checks. The caller compares the returned text and
        // then checks that the page or the focus stayed.
        UiScript script;
        script.AnswerMessageBox(IDOK);
        SheetDriver(sheet_).SelectTab(0);
        EXPECT_TRUE(platform::ui_host::PumpUntilIdle());
        return script.asked();
    }
};

// Catches one page's changes lost when the other is applied with it, and a page that sends on its
// own before the other stored.
TEST_F(UpdatePagesTest, BothPagesGoInOneRecord) {
    // Both values are read before the sheet opens, and the test then requires them to differ
    // afterwards. That way it does not depend on whether the seeded checks are on or off.
    const UpdateBasesSettings before = Stored<UpdateBasesSettings>(Bases());
    HWND general = Open(Bases(), 0);
    ASSERT_NE(general, nullptr);
    Click(general, 601);
    HWND connection = CurrentSheetPage(1);
    Click(connection, 323);
    // One Apply has to carry the change of 601 on the first page and of 323 on the second,
    // although the first page is no longer the one shown.
    EXPECT_TRUE(ApplyAnswering(0).empty());
    const UpdateBasesSettings after = Stored<UpdateBasesSettings>(Bases());
    EXPECT_NE(after.UseDiskIOOptimization.value, before.UseDiskIOOptimization.value);
    EXPECT_NE(after.CommonSettings.ConnectionOptions.value.UseFtpPassiveMode,
              before.CommonSettings.ConnectionOptions.value.UseFtpPassiveMode);
}

// Catches a stored source type other than 1 to 3 shown as another index or sent back unchanged,
// and the enabling of 311 and the link by index.
TEST_F(UpdatePagesTest, SourceIndexByStoredType) {
    // A row gives the type put into the service, the radio button expected to be checked, the type
    // expected after saving, and whether 311 (fallback) and 572 (link) are enabled.
    struct Case {
        LONG stored;
        int radio;
        LONG storedBack;
        bool fallback;
        bool link;
    };
    // Types 1, 2 and 3 map to 308, 309 and 310 and come back unchanged. The unknown type 7 is
    // shown as 308, with 311 enabled and 572 disabled as for type 1, and is saved as 1.
    for (const Case& c : {Case{1, 308, 1, true, false}, Case{2, 309, 2, false, false},
                          Case{3, 310, 3, true, true}, Case{7, 308, 1, true, false}}) {
        UpdateBasesSettings record = Stored<UpdateBasesSettings>(Bases());
        record.CommonSettings.SourceOptions.value.SourceType = c.stored;
        // The list holds one enabled source so that type 3 can be applied. With no enabled source
        // the page would ask for a server list, and the check for an empty list of questions would
        // fail.
        record.CommonSettings.SourceOptions.value.CustomSources = {
            boost::make_shared<UpdateSourceOptions::CustomSource>(L"http://u.example", true)};
        StoreAt(Bases(), record);
        HWND page = Open(Bases(), 0);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(IsDlgButtonChecked(page, c.radio), BST_CHECKED) << c.stored;
        EXPECT_EQ(Enabled(page, 311), c.fallback) << c.stored;
        EXPECT_EQ(Enabled(page, 572), c.link) << c.stored;
        // The click repeats the choice already shown, so the saved type comes from the selected
        // button. For the stored 7 that button is 308 and the result is 1.
        Click(page, c.radio);
        EXPECT_TRUE(ApplyAnswering(0).empty());
        Close();
        EXPECT_EQ(
            Stored<UpdateBasesSettings>(Bases()).CommonSettings.SourceOptions.value.SourceType,
            c.storedBack)
            << c.stored;
    }
}

// Catches other servers chosen with no enabled source let through, on leaving and on Apply.
TEST_F(UpdatePagesTest, OtherServersNeedAnEnabledSource) {
    // Type 3 with a single unchecked source is the state under test: the list is not empty, yet
    // none of its entries can be used.
    UpdateBasesSettings record = Stored<UpdateBasesSettings>(Bases());
    record.CommonSettings.SourceOptions.value.SourceType = 3;
    record.CommonSettings.SourceOptions.value.CustomSources = {
        boost::make_shared<UpdateSourceOptions::CustomSource>(L"http://u.example", false)};
    StoreAt(Bases(), record);
    HWND page = Open(Bases(), 0);
    ASSERT_NE(page, nullptr);
    {
        // The link opens the sources dialog on the page's list, editable.
        UiScript dialog;
        // The click on the link does not return while the dialog is open, so the callback must be
        // queued first and must close the dialog itself. This script's scope ends before the next
        // one is made, which keeps the message box as the sole question of the later script.
        dialog.WhenDialog(240, [](DialogDriver& d) {
            EXPECT_TRUE(IsWindowEnabled(d.Item(208)));
            EXPECT_FALSE(IsWindowEnabled(d.Item(IDOK))) << "its one source is unchecked";
            d.Click(IDCANCEL);
        });
        Click(page, 572);
        EXPECT_TRUE(dialog.done());
    }
    UiScript script;
    script.AnswerMessageBox(IDOK);
    SheetDriver(sheet_).SelectTab(1);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_EQ(script.asked(),
              std::vector<std::wstring>{Box(
                  L"Не указан ни один сервер обновлений. Пожалуйста, задайте список серверов.")});
    // The refusal is seen from the sheet as well: the page that was to be left is still the
    // current one.
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet_), page);
}

// Catches the memory edit not clamped while typing, the floor of 400 not applied on leaving it,
// and 50 stored when Apply comes before the edit is left.
TEST_F(UpdatePagesTest, MemoryEditClampsAndFloors) {
    HWND page = Open(Bases(), 0);
    ASSERT_NE(page, nullptr);
    // 12000 is above the upper limit and becomes 9999 as soon as it has been typed.
    Type(page, 496, L"12000");
    EXPECT_EQ(DialogDriver(page).Text(496), L"9999");
    // A value under the floor has to be accepted while typing, because a number such as 500 passes
    // through 5 and 50 on its way.
    Type(page, 496, L"50");
    EXPECT_EQ(DialogDriver(page).Text(496), L"50") << "no floor while typing";
    // Tab moves the focus away, and leaving the edit is what raises 50 to 400.
    DialogDriver(page).Press(VK_TAB);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_EQ(DialogDriver(page).Text(496), L"400");
    // There is no Tab this time. Apply follows straight after the typing, and the saved record
    // must still hold 400 and not the 50 from the edit.
    Type(page, 496, L"50");
    EXPECT_TRUE(ApplyAnswering(0).empty());
    Close();
    EXPECT_EQ(Stored<UpdateBasesSettings>(Bases()).MemoryRequeriedForOptimization.value, 400u);
}

// Catches the copy folder's checks: an environment variable without the absolute-path rule,
// relative, masked and empty folders refused with their texts and the focus on the edit, the
// trailing backslash and a network path typed with slashes.
TEST_F(UpdatePagesTest, CopyFolderChecks) {
    // Refused folders are tested by trying to leave the page, accepted ones by applying. An
    // accepted folder is compared twice, in the edit after Apply and in the service's record,
    // because the normalized text has to reach both.
    CUpdaterTaskItem* copy = Child(L"Copying updates");
    ASSERT_NE(copy, nullptr);
    // A row with a message expects a refusal and has no stored text; a row without one expects the
    // save to succeed with the stored text.
    struct Case {
        const wchar_t* typed;
        const wchar_t* message;  // null: accepted
        const wchar_t* stored;
    };
    const Case cases[] = {
        {L"%ProgramData%\\upd", nullptr, L"%ProgramData%\\upd\\"},
        {L"updates", L"Недопустимо использовать относительный путь.", nullptr},
        {L"C:\\upd*", L"Недопустимо использовать маски.", nullptr},
        {L"", L"Путь задан некорректно.", nullptr},
        {L"C:\\upd", nullptr, L"C:\\upd\\"},
        {L"//server/share", nullptr, L"\\\\server\\share\\"},
    };
    for (const Case& c : cases) {
        HWND page = Open(*copy, 0);
        ASSERT_NE(page, nullptr);
        // The text is set in one go, which also works for the empty row, where there would be no
        // key to type.
        SetDlgItemTextW(page, 318, c.typed);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        if (c.message != nullptr) {
            UiScript script;
            script.AnswerMessageBox(IDOK);
            SheetDriver(sheet_).SelectTab(1);
            ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
            EXPECT_EQ(script.asked(), std::vector<std::wstring>{Box(c.message)}) << Utf8(c.typed);
            // After the message the focus must be in the edit at fault, so that the user can
            // correct the folder at once.
            EXPECT_EQ(GetFocus(), GetDlgItem(page, 318)) << Utf8(c.typed);
        } else {
            EXPECT_TRUE(ApplyAnswering(0).empty()) << Utf8(c.typed);
            EXPECT_EQ(DialogDriver(page).Text(318), c.stored);
            Close();
            EXPECT_EQ(Stored<RetranslateUpdatesSettings>(*copy).RetranslationFolder.value,
                      c.stored);
        }
        // After a refused row this drops the sheet with its bad value, and the next row opens a
        // fresh one. After an accepted row the sheet is already gone and the call just pumps.
        Close();
    }
}

// Catches the browse button not rooted at the managed computer or its title wrong.
TEST_F(UpdatePagesTest, CopyFolderBrowsedOnTheManagedComputer) {
    CUpdaterTaskItem* copy = Child(L"Copying updates");
    ASSERT_NE(copy, nullptr);
    HWND page = Open(*copy, 0);
    ASSERT_NE(page, nullptr);
    UiScript script;
    // The answer pairs the dialog's result with the chosen folder and is queued first, because the
    // click on 268 returns only after the picker has closed.
    script.Answer(platform::ui_host::QuestionKind::kBrowseFolder, {TRUE, L"D:\\mirror"});
    Click(page, 268);
    ASSERT_EQ(script.asked().size(), 1u);
    // Searches for the title alone; the rest of the question's text is not compared here.
    EXPECT_NE(script.asked()[0].find(L"Выберите папку локального источника обновлений"),
              std::wstring::npos)
        << Utf8(script.asked()[0]);
    // The picked folder goes into the edit as it came, without a closing backslash. As
    // CopyFolderChecks shows, that is added when the page is applied.
    EXPECT_EQ(DialogDriver(page).Text(318), L"D:\\mirror");
}

// Catches the auth types mapped wrongly, the stored password replaced when untouched, the typed
// one not encrypted for the service, the port not clamped, and the page-leave checks with their
// focus.
TEST_F(UpdatePagesTest, ConnectionPageTablesPasswordAndChecks) {
    // The console is given the public half, and the test keeps the private half to decrypt what
    // the page saved. The size of 1024 bits fixes the length of the encrypted password checked
    // below: 1024 / 8 = 128 bytes.
    const platform::testing::RsaKeyPair pair = platform::testing::GenerateRsaKeyPair(1024);
    Impl().GetServiceStateCache().SetServicePublicKey(
        std::vector<uint8_t>(pair.public_blob.begin(), pair.public_blob.end()));
    // A row gives the type in the service, the list text it must be shown as, and the type after
    // saving. Types 2 and 3 survive the round trip, while the unknown 7 is shown as no
    // authentication and saved as 0.
    struct AuthCase {
        LONG stored;
        const wchar_t* shown;
        LONG storedBack;
    };
    // Four arbitrary bytes stand for the saved password. They can come back equal only if the page
    // passes them through without encrypting anything in their place.
    const std::vector<unsigned char> oldCipher = {1, 2, 3, 4};
    for (const AuthCase& c :
         {AuthCase{2, L"Использовать имя и пароль пользователя", 2},
          AuthCase{3, L"Использовать NTLM-аутентификацию с именем и паролем", 3},
          AuthCase{7, L"Не использовать аутентификацию", 0}}) {
        UpdateBasesSettings record = Stored<UpdateBasesSettings>(Bases());
        ProxySettings& proxy = record.CommonSettings.ConnectionOptions.value;
        proxy.ProxyAuthType = c.stored;
        proxy.ProxyAuthUser = L"DOMAIN\\proxy";
        proxy.ProxyAuthPassword = oldCipher;
        proxy.UseProxyForVLServers = true;
        StoreAt(Bases(), record);
        HWND page = Open(Bases(), 1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(DialogDriver(page).Text(561), c.shown) << c.stored;
        // The edit shows twenty dashes although four bytes are stored, so the display tells
        // neither the password nor its length.
        EXPECT_EQ(DialogDriver(page).Text(336), std::wstring(20, L'-'));
        // Changes a check that has nothing to do with the password, so that there is something to
        // save while the password edit stays untouched.
        Click(page, 323);
        EXPECT_TRUE(ApplyAnswering(0).empty());
        Close();
        const ProxySettings saved =
            Stored<UpdateBasesSettings>(Bases()).CommonSettings.ConnectionOptions.value;
        EXPECT_EQ(saved.ProxyAuthType, c.storedBack) << c.stored;
        EXPECT_EQ(saved.ProxyAuthPassword, oldCipher) << "untouched: the old bytes";
    }

    // The sheet opens on what the loop saved last: authentication type 0, the user DOMAIN\proxy
    // and the old password bytes. The steps that follow share this one sheet up to its successful
    // Apply.
    HWND page = Open(Bases(), 1);
    ASSERT_NE(page, nullptr);
    Click(page, 329);
    EXPECT_TRUE(Enabled(page, 331));
    SetDlgItemTextW(page, 330, L"proxy.example");
    // 70000 does not fit a port number, which has 16 bits, so it becomes the largest one, 65535.
    Type(page, 331, L"70000");
    EXPECT_EQ(DialogDriver(page).Text(331), L"65535");
    // The account type needs a user; the trimmed name goes back into the edit.
    ChooseAuthItem(page, 3);
    // The list position is not the stored type: item 3 is the user name and password entry and is
    // saved as type 2, as the checks after Apply show.
    EXPECT_TRUE(Enabled(page, 335));
    ExpectAccountPicked(page, L"", L"CORP\\proxyuser");
    // Three blanks are an empty name once trimmed, so the page must refuse them just as it would
    // an empty edit.
    SetDlgItemTextW(page, 335, L"   ");
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        SheetDriver(sheet_).SelectTab(0);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        EXPECT_EQ(script.asked(),
                  std::vector<std::wstring>{
                      Box(L"Имя пользователя не задано. Пожалуйста, укажите имя пользователя.")});
        EXPECT_EQ(GetFocus(), GetDlgItem(page, 335));
    }
    // Blanks around a real name are allowed. This text must come back as proxyuser both in the
    // edit and in the stored record.
    SetDlgItemTextW(page, 335, L"  proxyuser ");
    // With both proxy checks off everything of the proxy is disabled, and the given proxy still
    // needs an address.
    if (IsDlgButtonChecked(page, 326) == BST_CHECKED) Click(page, 326);
    // Both checks are clicked only when set, because a click toggles them and their state here
    // comes from the loaded record.
    if (IsDlgButtonChecked(page, 327) == BST_CHECKED) Click(page, 327);
    for (int id : {328, 329, 330, 331, 332, 561, 335, 336, 208}) {
        EXPECT_FALSE(Enabled(page, id)) << id;
    }
    SetDlgItemTextW(page, 330, L"  ");
    EXPECT_EQ(LeaveAnswering(), std::vector<std::wstring>{Box(
                                    L"Адрес прокси сервера не указан. Пожалуйста, введите адрес "
                                    L"прокси сервера.")});
    // Just the page is checked here, not the focus: the address edit is disabled at this point,
    // and a disabled window is not one the user could type in.
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet_), page);
    // Turning 326 on again enables the proxy fields, so the next refusals can be checked by where
    // they put the focus.
    Click(page, 326);
    // The password is typed before two further refusals. It has to survive both, since the Apply
    // further down encrypts this text.
    Type(page, 336, L"Пароль-1");
    SetDlgItemTextW(page, 330, L"");
    // The count is enough here; the focus check after it tells that the address was the reason.
    EXPECT_EQ(LeaveAnswering().size(), 1u);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 330));
    SetDlgItemTextW(page, 330, L" proxy.example ");
    // The address is valid now, so the page gets past it and stops at the empty port. This also
    // shows that the address is checked before the port.
    SetDlgItemTextW(page, 331, L"");
    EXPECT_EQ(LeaveAnswering(), std::vector<std::wstring>{
                                    Box(L"Порт прокси сервера не указан. Пожалуйста, введите порт "
                                        L"прокси сервера.")});
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 331));
    // With the port filled in nothing is left to refuse: Apply must go through without a question.
    SetDlgItemTextW(page, 331, L"3128");
    EXPECT_TRUE(ApplyAnswering(0).empty());
    // Apply writes the trimmed texts back, so the edits now show the same address and user that
    // were saved.
    EXPECT_EQ(DialogDriver(page).Text(330), L"proxy.example");
    EXPECT_EQ(DialogDriver(page).Text(335), L"proxyuser");
    // The whole sheet is described, not just the password edit, so the typed password would be
    // found wherever it appeared.
    const std::string tree =
        platform::WideToUtf8(platform::ui_host::Describe(sheet_)).value_or("?");
    EXPECT_EQ(tree.find("Пароль-1"), std::string::npos) << "never in the accessible tree";
    Close();
    ProxySettings saved =
        Stored<UpdateBasesSettings>(Bases()).CommonSettings.ConnectionOptions.value;
    EXPECT_EQ(saved.ProxyUsage, 2);
    EXPECT_EQ(saved.ProxyServer, L"proxy.example");
    EXPECT_EQ(saved.ProxyPort, 3128u);
    EXPECT_EQ(saved.ProxyAuthType, 2);
    EXPECT_EQ(saved.ProxyAuthUser, L"proxyuser");
    // A copy, because CryptDecrypt works in place, and the saved bytes are needed once more at the
    // end of the test.
    std::vector<unsigned char> cipher = saved.ProxyAuthPassword;
    // One RSA block of the 1024-bit key. A password stored in plain form would have 16 bytes and
    // stop the test here.
    ASSERT_EQ(cipher.size(), 128u);
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT gives a temporary context without a named key container, so the imported
    // private key is not kept, and CRYPT_SILENT rules out any prompt.
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, MS_STRONG_PROV_W, PROV_RSA_FULL,
                                     CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptImportKey(provider, pair.private_blob.data(),
                               static_cast<DWORD>(pair.private_blob.size()), 0, 0, &key));
    // Goes in as the number of encrypted bytes and comes out as the number of plain ones. The
    // resize after the call cuts the buffer from 128 bytes to the password alone.
    DWORD length = static_cast<DWORD>(cipher.size());
    ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, cipher.data(), &length));
    cipher.resize(length);
    // The expected plain text is the password in UTF-16, low byte first and without a terminator:
    // 8 characters give 16 bytes, and the first one, U+041F, gives 1F 04. The bytes are split by
    // hand so that the result does not depend on the size of wchar_t.
    std::vector<unsigned char> expected;
    for (wchar_t c : std::wstring(L"Пароль-1")) {
        expected.push_back(static_cast<unsigned char>(c & 0xFF));
        expected.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
    }
    EXPECT_EQ(cipher, expected);
    // The key belongs to the provider's context and is therefore destroyed before the context is
    // released.
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);

    // A key that does not import: text 245, nothing stored, the sheet stays.
    Impl().GetServiceStateCache().SetServicePublicKey({0x06, 0x02, 0x00});
    page = Open(Bases(), 1);
    // A new password has to be typed, because an untouched one is passed through as bytes and
    // would not need the key at all.
    Type(page, 336, L"другой");
    EXPECT_EQ(ApplyAnswering(1),
              std::vector<std::wstring>{Box(L"Не удалось упаковать параметры.")});
    EXPECT_TRUE(IsWindow(sheet_));
    Close();
    // The service still has the bytes of the earlier successful save, so the failed encryption
    // neither cleared nor replaced them.
    EXPECT_EQ(Stored<UpdateBasesSettings>(Bases())
                  .CommonSettings.ConnectionOptions.value.ProxyAuthPassword,
              saved.ProxyAuthPassword);
}

// Catches NTLM without an account asking for a user or leaving the account fields enabled.
TEST_F(UpdatePagesTest, NtlmWithoutAccountNeedsNoUser) {
    HWND page = Open(Bases(), 1);
    ASSERT_NE(page, nullptr);
    // The check is turned on only if it was off, so the test does not depend on the seeded state.
    // Enabled proxy fields make sure that the account fields found disabled below are so because
    // of the chosen authentication.
    if (IsDlgButtonChecked(page, 326) != BST_CHECKED) Click(page, 326);
    Click(page, 329);
    SetDlgItemTextW(page, 330, L"proxy.example");
    SetDlgItemTextW(page, 331, L"3128");
    // Item 1 is NTLM without an account, in contrast to item 3, which needs a user name.
    ChooseAuthItem(page, 1);
    EXPECT_EQ(DialogDriver(page).Text(561), L"Использовать NTLM-аутентификацию");
    for (int id : {335, 336, 208}) EXPECT_FALSE(Enabled(page, id)) << id;
    // An empty name is refused for item 3, so leaving the page without a question shows that the
    // check depends on the chosen type.
    SetDlgItemTextW(page, 335, L"");
    // No answer is queued, since none should be needed. The empty list of questions and the
    // changed page together show that the page let go.
    UiScript script;
    SheetDriver(sheet_).SelectTab(0);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    EXPECT_TRUE(script.asked().empty());
    EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet_), page);
    Close();
}

// Catches a field locked by a policy left editable, a lock spilling over to another field, and
// the sources dialog's read-only flag by page.
TEST_F(UpdatePagesTest, PolicyLocksPerField) {
    UpdateBasesSettings bases = Stored<UpdateBasesSettings>(Bases());
    // A locked field shows its policy value instead of the user's own. Here the two are made
    // equal, so locking changes which controls are enabled but not which source is shown.
    bases.CommonSettings.SourceOptions.locked = true;
    bases.CommonSettings.SourceOptions.policyValue = bases.CommonSettings.SourceOptions.value;
    bases.CommonSettings.ConnectionOptions.locked = true;
    // The address is set in the policy value alone and not in the user's value, so finding it in
    // the edit proves which of the two the page displays.
    bases.CommonSettings.ConnectionOptions.policyValue.ProxyServer = L"policy.example";
    StoreAt(Bases(), bases);
    HWND page = Open(Bases(), 0);
    ASSERT_NE(page, nullptr);
    for (int id : {308, 309, 310, 311}) EXPECT_FALSE(Enabled(page, id)) << id;
    // 601 belongs to another field of the same record and must stay editable, although both the
    // sources and the connection are locked.
    EXPECT_TRUE(Enabled(page, 601));
    EXPECT_FALSE(Enabled(page, 572)) << "index 0";
    page = CurrentSheetPage(1);
    for (int id : {323, 324, 326, 327, 328, 329, 330, 331, 332, 561, 335, 336, 208}) {
        EXPECT_FALSE(Enabled(page, id)) << id;
    }
    EXPECT_EQ(DialogDriver(page).Text(330), L"policy.example") << "the policy's value";
    Close();

    CUpdaterTaskItem* modules = Child(L"Program component update");
    ASSERT_NE(modules, nullptr);
    UpdateComponentsSettings own = Stored<UpdateComponentsSettings>(*modules);
    // The policy's action 2 is the one shown by 340. Both action buttons must be disabled, and 340
    // must be checked whatever the user's own action is.
    own.Action.locked = true;
    own.Action.policyValue = 2;
    StoreAt(*modules, own);
    page = Open(*modules, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Enabled(page, 316));
    EXPECT_FALSE(Enabled(page, 340));
    EXPECT_EQ(IsDlgButtonChecked(page, 340), BST_CHECKED) << "the policy's action";
    EXPECT_TRUE(Enabled(page, 320)) << "its own lock only";
    EXPECT_TRUE(Enabled(page, 308));
}

// The connection page and the sources dialog as a person's tools see them: every control with
// its text, state and place, a stored password only as dashes.
TEST_F(UpdatePagesTest, ConnectionPageAndSourcesDialogTrees) {
    // The shared form of both comparisons: the window's description as UTF-8, or a question mark
    // if it cannot be converted, which then fails the comparison visibly.
    const auto tree = [](HWND window) {
        return platform::WideToUtf8(platform::ui_host::Describe(window)).value_or("?");
    };
    // The source list and the main proxy fields are set explicitly, so that the described texts do
    // not depend on what the seeded task holds for them.
    UpdateBasesSettings record = Stored<UpdateBasesSettings>(Bases());
    record.CommonSettings.SourceOptions.value.SourceType = 3;
    record.CommonSettings.SourceOptions.value.CustomSources = {
        boost::make_shared<UpdateSourceOptions::CustomSource>(L"http://mirror.example/upd", true),
        boost::make_shared<UpdateSourceOptions::CustomSource>(L"\\\\files\\upd", false)};
    ProxySettings& proxy = record.CommonSettings.ConnectionOptions.value;
    proxy.ProxyUsage = 2;
    proxy.ProxyServer = L"proxy.example";
    proxy.ProxyPort = 3128;
    proxy.ProxyAuthType = 2;
    proxy.ProxyAuthUser = L"DOMAIN\\proxy";
    proxy.ProxyAuthPassword = {1, 2, 3, 4};
    StoreAt(Bases(), record);
    HWND general = Open(Bases(), 0);
    ASSERT_NE(general, nullptr);
    // Declared outside the block because the description has to be taken while the dialog is open
    // but is compared after it has closed.
    std::string sources;
    {
        UiScript dialog;
        // Capturing by reference is fine here: the callback runs inside the click on 572, while
        // both captured variables are still alive.
        dialog.WhenDialog(240, [&](DialogDriver& d) {
            sources = tree(d.dialog());
            d.Click(IDCANCEL);
        });
        Click(general, 572);
        EXPECT_TRUE(dialog.done());
    }
    EXPECT_EQ(sources, snapcore_test::Golden("updates_sources_dialog.tree", sources));
    SheetDriver(sheet_).SelectTab(1);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    // Unlike the dialog's description, this one covers the whole sheet with its frame, so changes
    // to the tabs or the sheet's buttons show up here too.
    const std::string connection = tree(sheet_);
    EXPECT_EQ(connection, snapcore_test::Golden("updates_connection_page.tree", connection));
}

// The service refuses every save of task settings.
class UpdatePagesRefusedTest : public UpdatePagesTest {
protected:
    // 80070005 is the HRESULT for access denied in hexadecimal. It is where the reason in brackets
    // at the end of the expected message comes from.
    std::vector<std::string> DaemonArguments() const override {
        return {"--fail-task-saves", "80070005"};
    }
};

// Catches a refused save closing the sheet or losing the user's values, and the reason left out.
TEST_F(UpdatePagesRefusedTest, RefusalKeepsTheSheetAndValues) {
    HWND page = Open(Bases(), 0);
    ASSERT_NE(page, nullptr);
    // Remembers the check's state before the click, so that the last line can require the opposite
    // one without knowing the seeded value.
    const bool before = IsDlgButtonChecked(page, 601) == BST_CHECKED;
    Click(page, 601);
    UiScript script;
    script.AnswerMessageBox(IDOK);
    // OK is used rather than Apply because it would close the sheet after a successful save. The
    // sheet that is still there shows that the refusal stopped it.
    SheetDriver(sheet_).Ok();
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    WaitUntilSent();
    EXPECT_EQ(script.asked(),
              std::vector<std::wstring>{Box(L"Не удалось сохранить параметры. (доступ запрещен)")});
    EXPECT_TRUE(IsWindow(sheet_));
    EXPECT_EQ(IsDlgButtonChecked(page, 601) == BST_CHECKED, !before);
}

// Catches a wait that ended before the save was sent taken for a save: the sheet stays with the
// save error and the entry still waits.
TEST_F(UpdatePagesTest, WaitEndedBeforeTheSaveIsNoSuccess) {
    HWND page = Open(Bases(), 0);
    ASSERT_NE(page, nullptr);
    Click(page, 601);
    // The save command is taken and answered without reaching the service.
    Orvex::testing::SetCommandHook(*Root().GetConnection().Connector(),
                                   [](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
                                       // Command 7, the save, is dropped and all other commands
                                       // run as usual. The wait can therefore end without an error
                                       // from the service, which is the case the page must not
                                       // take for a save.
                                       if (command.code != 7) impl->Execute(command);
                                   });
    UiScript script;
    script.AnswerMessageBox(IDOK);
    SheetDriver(sheet_).Ok();
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    // The hook is removed before the checks, so that commands sent from here on, including those
    // during teardown, are carried out again.
    Orvex::testing::SetCommandHook(*Root().GetConnection().Connector(), nullptr);
    EXPECT_EQ(script.asked(),
              std::vector<std::wstring>{Box(L"Не удалось сохранить параметры. (0x80004004)")})
        << "E_ABORT's text";
    EXPECT_TRUE(IsWindow(sheet_));
    HRESULT hr = S_OK;
    // Asks for the entry's state alone, hence the null in place of a buffer. Modified means that
    // the change is still waiting to be sent.
    EXPECT_EQ(Impl().GetTaskListCache().GetTaskSettings(Bases().TaskId(), GUID_NULL, &hr, nullptr),
              Orvex::Modified);
}

// The service as another computer, server1.
class UpdatePagesRemoteTest : public UpdatePagesTest {
protected:
    // Port 0 lets the system pick a free port. The test asks the running child for the actual
    // number when it connects.
    std::vector<std::string> DaemonArguments() const override { return {"--port", "0"}; }
    void PrepareData(const std::filesystem::path& data) override { server1_.Prepare(data); }
    // The path is taken from the fixture before the base class tears it down, and the remote
    // computer is released after that, when the base teardown has finished.
    void TearDown() override {
        const std::string runtime = (root() / "run").string();
        UpdatePagesTest::TearDown();
        server1_.Release(runtime);
    }

private:
    snapcore_test::RemoteServer1 server1_;
};

// Catches the copy folder's picker and the proxy account's picker rooted at this computer while
// the console manages another: the folder comes back as the managed computer's drive path, the
// account is looked for on it.
TEST_F(UpdatePagesRemoteTest, PickersRootedAtTheManagedComputer) {
    // Connect reports through fatal failures, which would end just that function; the wrapper ends
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(
        snapcore_test::RemoteServer1::Connect(*host_, *view_, Root(), daemon_->Port()));
    // SetUp expanded the node before this connection was made, so it is expanded again for the
    // children of the computer now managed.
    ASSERT_EQ(view_->Expand(Root().GetChildren().updates->m_scopeDataItem.ID, true), S_OK);
    Pump();
    CUpdaterTaskItem* copy = Child(L"Copying updates");
    ASSERT_NE(copy, nullptr);
    HWND page = Open(*copy, 0);
    ASSERT_NE(page, nullptr);
    {
        UiScript script;
        // The picker answers with a network path through the drive's administrative share. The
        // page has to turn \\server1\D$\mirror into D:\mirror, the path as the managed computer
        // itself sees it.
        script.Answer(platform::ui_host::QuestionKind::kBrowseFolder,
                      {TRUE, L"\\\\server1\\D$\\mirror"});
        Click(page, 268);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(DialogDriver(page).Text(318), L"D:\\mirror") << "the managed computer's drive";
    }
    page = CurrentSheetPage(1);
    if (IsDlgButtonChecked(page, 326) != BST_CHECKED) Click(page, 326);
    Click(page, 329);
    ChooseAuthItem(page, 3);
    // The account button works only with a proxy in use and an authentication type that needs an
    // account, which the three steps above arrange.
    ASSERT_TRUE(Enabled(page, 208));
    // The picker must name server1, where the local test with the same helper expects no computer
    // name.
    ExpectAccountPicked(page, L"server1", L"SERVER1\\updater");
    Close();
}

// A group database update task beside the predefined ones.
class UpdatePagesGroupTest : public UpdatePagesTest {
protected:
    // The extra argument makes the child process seed the group task that the test looks up by
    // name.
    std::vector<std::string> DaemonArguments() const override { return {"--seed-update-kinds"}; }
};

// Catches a group task's settings left editable and its sources dialog not read-only.
TEST_F(UpdatePagesGroupTest, GroupTaskPagesAreReadOnly) {
    CUpdaterTaskItem* group = Child(L"Group database update");
    ASSERT_NE(group, nullptr);
    UpdateBasesSettings record = Stored<UpdateBasesSettings>(*group);
    // Type 3 enables the link to the sources dialog for this task. A read-only page still has to
    // offer it, as the list can be looked at.
    record.CommonSettings.SourceOptions.value.SourceType = 3;
    record.CommonSettings.SourceOptions.value.CustomSources = {
        boost::make_shared<UpdateSourceOptions::CustomSource>(L"http://u.example", true)};
    StoreAt(*group, record);
    HWND page = Open(*group, 0);
    ASSERT_NE(page, nullptr);
    // Unlike a policy lock, which covers single fields, the group task disables the fields of both
    // pages, including 601 and 496.
    for (int id : {308, 309, 310, 311, 601, 496}) EXPECT_FALSE(Enabled(page, id)) << id;
    {
        UiScript dialog;
        dialog.WhenDialog(240, [](DialogDriver& d) {
            // The list itself (337) is disabled too, so its checks cannot be changed with the
            // mouse or the keyboard. Cancel remains as the way out.
            for (int id : {static_cast<int>(IDOK), 208, 338, 339, 337}) {
                EXPECT_FALSE(IsWindowEnabled(d.Item(id))) << id;
            }
            d.Click(IDCANCEL);
        });
        Click(page, 572);
        EXPECT_TRUE(dialog.done()) << "the link opens the list to read";
    }
    page = CurrentSheetPage(1);
    for (int id : {323, 324, 326, 327, 328, 329, 330, 331, 332, 561, 335, 336, 208}) {
        EXPECT_FALSE(Enabled(page, id)) << id;
    }
}

// ---- The sources dialog on its own.

using SourceList = Orvex::CServersListDlg::SourceList;

// Renders each row as its check mark and text, so one comparison covers order, texts and checks
// together.
std::vector<std::wstring> Rows(HWND list) {
    std::vector<std::wstring> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // Room for 1100 characters including the terminator, enough for the 500 of the longest
        // source compared through this function. A longer text would come back cut.
        std::vector<wchar_t> text(1100, L'\0');
        LVITEMW item{};
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        // A list view with check boxes keeps the check as a state image: number 1 is unchecked,
        // number 2 is checked.
        const bool checked = (SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) &
                              LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        // The buffer is added as a C string, so the text ends at its terminator and not at the end
        // of the 1100 characters.
        rows.push_back(std::wstring(checked ? L"[x] " : L"[ ] ") + text.data());
    }
    return rows;
}

// With just the state image in the mask, sending this item changes a row's check and leaves its
// selection alone. The two items live at namespace scope, so callbacks can use them without
// capturing anything.
const LVITEMW kUnchecked = [] {
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(1);
    return item;
}();
const LVITEMW kChecked = [] {
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(2);
    return item;
}();

// The mask covers selection and focus, so a row's check mark is not touched. Moving, deleting and
// editing in the tests act on the row selected here.
void SelectRow(HWND list, int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
}

// Catches OK enabled on an empty list, the new entry unchecked, Escape keeping a new entry,
// blanks accepted or asked about twice, Delete allowed on the last entry, and Up losing text or
// the check.
TEST(ServersListDialog, EditInPlaceAndMove) {
    Orvex::CServersListDlg dialog(snapcore_test::OwnConnection(L""));
    // The second argument makes the dialog read-only when true; false leaves it editable.
    dialog.SetSources(SourceList(), false);
    // 7 characters of prefix and 493 more make exactly 500, the length checked on the result at
    // the end.
    const std::wstring longSource = L"http://" + std::wstring(493, L'x');
    UiScript script;
    // DoModal does not return until the dialog closes, so the whole course is queued beforehand.
    // The steps run in order, and an action is the last thing in its step because its effect can
    // be checked only in the next one, after the dialog has handled it.
    script.WhenDialog(240, [](DialogDriver& d) {
        RECT rect{};
        GetWindowRect(d.dialog(), &rect);
        EXPECT_EQ(rect.right - rect.left, 350);
        EXPECT_EQ(rect.bottom - rect.top, 350);
        EXPECT_FALSE(IsWindowEnabled(d.Item(IDOK))) << "empty list";
        EXPECT_FALSE(IsWindowEnabled(d.Item(338)));
        EXPECT_FALSE(IsWindowEnabled(d.Item(339)));
        d.Click(208);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        // The new row is in the list, checked and without text, while its editor is still open.
        EXPECT_EQ(Rows(d.Item(337)), std::vector<std::wstring>{L"[x] "});
        d.Press(VK_ESCAPE);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        EXPECT_TRUE(Rows(d.Item(337)).empty()) << "the new entry went";
        d.Click(208);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        d.Type(L"   ");
        d.Press(VK_RETURN);
    });
    // Answers the box raised by Enter on the blanks. It is the one answer in this script, and the
    // check after DoModal requires that exactly one box was shown.
    script.AnswerMessageBox(IDOK);
    script.WhenDialog(240, [](DialogDriver& d) {
        EXPECT_EQ(Rows(d.Item(337)), std::vector<std::wstring>{L"[x] "}) << "the editor kept";
        // Enter again on the refused text must not bring the same message a second time; the
        // editor just stays open.
        d.Press(VK_RETURN);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        // The focus is in the editor's text field. Selecting all makes the new text replace the
        // blanks left from the refused attempt.
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
        d.Type(L" ftp://first ");
        d.Press(VK_RETURN);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        // The blanks around the typed text are gone once the entry has been committed.
        EXPECT_EQ(Rows(d.Item(337)), std::vector<std::wstring>{L"[x] ftp://first"});
        EXPECT_FALSE(IsWindowEnabled(d.Item(338))) << "one entry only";
        EXPECT_TRUE(IsWindowEnabled(d.Item(IDOK)));
        d.Click(208);
    });
    script.WhenDialog(240, [&](DialogDriver& d) {
        // The text is set directly instead of being typed as 500 keystrokes; Enter then commits it
        // like typed text.
        SetWindowTextW(GetFocus(), longSource.c_str());
        d.Press(VK_RETURN);
    });
    script.WhenDialog(240, [&](DialogDriver& d) {
        EXPECT_EQ(Rows(d.Item(337)),
                  (std::vector<std::wstring>{L"[x] ftp://first", L"[x] " + longSource}));
        // Moves the second entry up to the first place. Text and check must travel with it, so the
        // long source is compared in full afterwards.
        SelectRow(d.Item(337), 1);
        d.Click(340);
    });
    script.WhenDialog(240, [&](DialogDriver& d) {
        EXPECT_EQ(Rows(d.Item(337)),
                  (std::vector<std::wstring>{L"[x] " + longSource, L"[x] ftp://first"}));
        EXPECT_FALSE(IsWindowEnabled(d.Item(340))) << "the first";
        d.Click(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(script.asked(), std::vector<std::wstring>{
                                  Box(L"Введенный источник обновлений некорректен. "
                                      L"Пожалуйста, введите правильный источник обновлений.")});
    SourceList sources;
    dialog.GetSources(sources);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]->Url, longSource);
    EXPECT_EQ(sources[0]->Url.size(), 500u);
    EXPECT_EQ(sources[1]->Url, L"ftp://first");
}

// Catches Down moving only once or leaving the check behind, Delete removing another entry than
// the selected one, and a double click not opening the editor on the clicked entry.
TEST(ServersListDialog, MoveDeleteAndDoubleClick) {
    using Source = Orvex::Settings::UpdateSourceOptions::CustomSource;
    // The checks differ between the entries, so a check that stayed at its position while the text
    // moved would be noticed.
    Orvex::CServersListDlg dialog(snapcore_test::OwnConnection(L""));
    dialog.SetSources({boost::make_shared<Source>(L"ftp://a", true),
                       boost::make_shared<Source>(L"ftp://b", false),
                       boost::make_shared<Source>(L"ftp://c", true)},
                      false);
    UiScript script;
    script.WhenDialog(240, [](DialogDriver& d) {
        // Two moves take the list from a, b, c through b, a, c to b, c, a. The second step clicks
        // without selecting again, so the selection has to follow the moved entry.
        SelectRow(d.Item(337), 0);
        d.Click(341);
    });
    script.WhenDialog(240, [](DialogDriver& d) { d.Click(341); });
    script.WhenDialog(240, [](DialogDriver& d) {
        EXPECT_EQ(Rows(d.Item(337)),
                  (std::vector<std::wstring>{L"[ ] ftp://b", L"[x] ftp://c", L"[x] ftp://a"}));
        EXPECT_FALSE(IsWindowEnabled(d.Item(341))) << "the last";
        SelectRow(d.Item(337), 1);
        d.Click(338);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        EXPECT_EQ(Rows(d.Item(337)), (std::vector<std::wstring>{L"[ ] ftp://b", L"[x] ftp://a"}));
        RECT row{};
        // The message takes the wanted part of the row in the rectangle's left field and
        // overwrites it with the result.
        row.left = LVIR_LABEL;
        SendMessageW(d.Item(337), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
        // The centre of the label avoids the check box, where a click would change the check
        // instead of opening the editor. It is then converted to screen coordinates for the mouse
        // input.
        POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
        ClientToScreen(d.Item(337), &at);
        platform::testing::ui::InputDriver input;
        // The clicks carry explicit times 50 apart, so they count as a double click however slowly
        // the test itself runs.
        input.At(500'000).Click(at);
        input.At(500'050).Click(at);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        // The editor opens with the entry's old text, which is selected so that typing replaces
        // it.
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
        d.Type(L"ftp://d");
        d.Press(VK_RETURN);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        // Editing changed the text of the double-clicked entry and left its check set.
        EXPECT_EQ(Rows(d.Item(337)), (std::vector<std::wstring>{L"[ ] ftp://b", L"[x] ftp://d"}));
        d.Click(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    SourceList sources;
    dialog.GetSources(sources);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1]->Url, L"ftp://d");
}

// Catches OK left enabled with every entry unchecked, a loaded source longer than 999
// characters cut by OK, a read-only dialog that edits, and Cancel changing the list.
TEST(ServersListDialog, UncheckedReadOnlyAndCancel) {
    // One entry is unchecked and one is checked, so clearing the second leaves none enabled. The
    // long text has 7 + 1500 = 1507 characters, and the dialog must return all of them.
    SourceList given = {boost::make_shared<Orvex::Settings::UpdateSourceOptions::CustomSource>(
                            L"\\\\srv\\upd", false),
                        boost::make_shared<Orvex::Settings::UpdateSourceOptions::CustomSource>(
                            L"http://" + std::wstring(1500, L'b'), true)};
    {
        Orvex::CServersListDlg dialog(snapcore_test::OwnConnection(L""));
        dialog.SetSources(given, false);
        UiScript script;
        script.WhenDialog(240, [](DialogDriver& d) {
            EXPECT_TRUE(IsWindowEnabled(d.Item(IDOK))) << "one checked";
            // Clears the check by message, as a click on the box would. OK has to follow the
            // change, which the next step verifies in both directions.
            SendMessageW(d.Item(337), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&kUnchecked));
        });
        script.WhenDialog(240, [](DialogDriver& d) {
            EXPECT_FALSE(IsWindowEnabled(d.Item(IDOK))) << "all unchecked";
            SendMessageW(d.Item(337), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&kChecked));
        });
        script.WhenDialog(240, [](DialogDriver& d) { d.Click(IDOK); });
        ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
        SourceList sources;
        dialog.GetSources(sources);
        ASSERT_EQ(sources.size(), 2u);
        EXPECT_EQ(sources[1]->Url.size(), 1507u) << "a loaded source keeps its whole text";
    }
    // A new dialog gets the same list, this time read-only. Its OK is disabled although one entry
    // is checked, so here the flag decides and not the checks.
    Orvex::CServersListDlg dialog(snapcore_test::OwnConnection(L""));
    dialog.SetSources(given, true);
    UiScript script;
    script.WhenDialog(240, [](DialogDriver& d) {
        for (int id : {static_cast<int>(IDOK), 208, 338, 339, 337}) {
            EXPECT_FALSE(IsWindowEnabled(d.Item(id))) << id;
        }
        EXPECT_TRUE(IsWindowEnabled(d.Item(IDCANCEL)));
        d.Click(IDCANCEL);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    SourceList sources;
    // After Cancel the dialog still answers with the list it was given.
    dialog.GetSources(sources);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]->Url, L"\\\\srv\\upd");
}

// Catches Tab not going between the text field and "...", and Enter or Escape on "..." losing
// the typed text (both hand the focus to the editor, whose commit then takes the text).
TEST(ServersListDialog, TabBetweenTextAndBrowseButtonAndItsKeys) {
    using Source = Orvex::Settings::UpdateSourceOptions::CustomSource;
    Orvex::CServersListDlg dialog(snapcore_test::OwnConnection(L""));
    dialog.SetSources({boost::make_shared<Source>(L"ftp://a", true)}, false);
    // Tells the editor's two controls apart by their ids: 100 is the text field, 101 the button.
    const auto focused = [] { return GetDlgCtrlID(GetFocus()); };
    UiScript script;
    for (const UINT key : {VK_RETURN, VK_ESCAPE}) {
        const std::wstring typed = key == VK_RETURN ? L"ftp://enter" : L"ftp://escape";
        script.WhenDialog(240, [](DialogDriver& d) {
            SelectRow(d.Item(337), 0);
            d.Click(339);
        });
        // The text is captured by value because it is local to the loop, while the callbacks run
        // later, inside DoModal. The same holds for step below.
        script.WhenDialog(240, [focused, typed](DialogDriver& d) {
            ASSERT_EQ(focused(), 100) << "the text field";
            SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
            d.Type(typed);
            d.Press(VK_TAB);
        });
        // Tab goes to the button, from there back to the text field and to the button again,
        // where the key is pressed.
        const struct {
            int focus;
            UINT next;
        } steps[] = {{101, VK_TAB}, {100, VK_TAB}, {101, key}};
        // A step checks where the last key put the focus and then presses the next one: button,
        // text field, button again, and there Enter or Escape.
        for (const auto& step : steps) {
            script.WhenDialog(240, [focused, step](DialogDriver& d) {
                ASSERT_EQ(focused(), step.focus);
                if (step.focus == 101) {
                    wchar_t caption[8] = {};
                    GetWindowTextW(GetFocus(), caption, 8);
                    EXPECT_EQ(std::wstring(caption), L"...");
                }
                d.Press(static_cast<WORD>(step.next));
            });
        }
        script.WhenDialog(240, [focused, typed](DialogDriver& d) {
            // Both keys must end with the typed text in the row. On the button Escape does not
            // discard it, in contrast to Escape pressed in the text field of a new entry.
            EXPECT_EQ(Rows(d.Item(337)), std::vector<std::wstring>{L"[x] " + typed});
            EXPECT_NE(focused(), 100) << "the editor closed";
        });
    }
    script.WhenDialog(240, [](DialogDriver& d) { d.Click(IDOK); });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_TRUE(script.asked().empty());
    SourceList sources;
    dialog.GetSources(sources);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0]->Url, L"ftp://escape");
}

// Catches the editor's "..." picker untitled or rooted elsewhere than this computer, its folder
// not put into the text field, and the controls not following a size past the first: the list
// grows, the buttons keep to the right edge, OK and Cancel to the bottom right, the help link to
// the bottom left, and an open editor follows its item.
TEST(ServersListDialog, SourcePickerAndResizing) {
    using Source = Orvex::Settings::UpdateSourceOptions::CustomSource;
    Orvex::CServersListDlg dialog(snapcore_test::OwnConnection(L""));
    dialog.SetSources({boost::make_shared<Source>(L"ftp://a", true)}, false);
    // Rectangles are in screen coordinates, so the comparisons below must allow for the dialog
    // itself having moved.
    const auto rectOf = [](HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    };
    UiScript script;
    script.WhenDialog(240, [](DialogDriver& d) { d.Click(208); });
    script.WhenDialog(240, [](DialogDriver& d) {
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), 100) << "the new entry's text field";
        d.Press(VK_TAB);
    });
    script.WhenDialog(240, [](DialogDriver& d) {
        wchar_t caption[8] = {};
        GetWindowTextW(GetFocus(), caption, 8);
        ASSERT_EQ(std::wstring(caption), L"...");
        // Space presses the focused button, which opens the folder picker answered by the next
        // entry of the script.
        d.Press(VK_SPACE);
    });
    script.Answer(platform::ui_host::QuestionKind::kBrowseFolder, {TRUE, L"/srv/updates"});
    script.WhenDialog(240, [&](DialogDriver& d) {
        wchar_t text[64] = {};
        GetWindowTextW(GetFocus(), text, 64);
        EXPECT_EQ(std::wstring(text), L"/srv/updates") << "the picked folder in the text field";
        // The text field's parent is the editor window, which holds the field and its button and
        // moves as one.
        const HWND editor = GetParent(GetFocus());
        const RECT dialogBefore = rectOf(d.dialog());
        const RECT list = rectOf(d.Item(337));
        const RECT add = rectOf(d.Item(208));
        const RECT ok = rectOf(d.Item(IDOK));
        const RECT cancel = rectOf(d.Item(IDCANCEL));
        const RECT help = rectOf(d.Item(471));
        const RECT editorBefore = rectOf(editor);
        constexpr int kWider = 150;
        constexpr int kTaller = 100;
        // Grows the dialog from 350 by 350 to 500 by 450 with the new entry's editor still open.
        SetWindowPos(d.dialog(), nullptr, 0, 0, 350 + kWider, 350 + kTaller,
                     SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
        const RECT dialogAfter = rectOf(d.dialog());
        ASSERT_EQ(dialogAfter.right - dialogAfter.left, 350 + kWider);
        // Expected screen shift of anything tied to the right edge: the added width plus whatever
        // the dialog's own left edge moved. If the dialog stays in place, dx is 150 and dy is 100.
        // Where kWider or kTaller is subtracted again below, just the dialog's own movement
        // remains, for controls tied to the left or the top.
        const int dx = kWider + (dialogAfter.left - dialogBefore.left);
        const int dy = kTaller + (dialogAfter.top - dialogBefore.top);
        const RECT listAfter = rectOf(d.Item(337));
        EXPECT_EQ(listAfter.right - listAfter.left, list.right - list.left + kWider);
        EXPECT_EQ(listAfter.bottom - listAfter.top, list.bottom - list.top + kTaller);
        // These three follow the right edge and must keep their width; a control that stretched
        // would fail the second check.
        for (const auto& [id, before] :
             {std::pair<int, RECT>{208, add}, {IDOK, ok}, {IDCANCEL, cancel}}) {
            const RECT after = rectOf(d.Item(id));
            EXPECT_EQ(after.left, before.left + dx) << id;
            EXPECT_EQ(after.right - after.left, before.right - before.left) << id;
        }
        EXPECT_EQ(rectOf(d.Item(208)).top, add.top + (dy - kTaller)) << "Add stays at the top";
        EXPECT_EQ(rectOf(d.Item(IDOK)).top, ok.top + dy);
        EXPECT_EQ(rectOf(d.Item(471)).left, help.left + (dx - kWider)) << "help at the left";
        EXPECT_EQ(rectOf(d.Item(471)).top, help.top + dy);
        const RECT editorAfter = rectOf(editor);
        EXPECT_EQ(editorAfter.top, editorBefore.top + (dy - kTaller)) << "the editor on its item";
        RECT item{};
        // Row 1 is the new entry, whose editor is open. Its label's rectangle is converted to
        // screen coordinates as two points, so that it can be compared with the editor's window.
        item.left = LVIR_LABEL;
        SendMessageW(d.Item(337), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
        MapWindowPoints(d.Item(337), nullptr, reinterpret_cast<POINT*>(&item), 2);
        EXPECT_EQ(editorAfter.left, item.left);
        EXPECT_EQ(editorAfter.top, item.top);
        // The smallest size allowed is the size the dialog opens with, so the layout never has to
        // fit into less.
        MINMAXINFO limits{};
        SendMessageW(d.dialog(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, 350);
        EXPECT_EQ(limits.ptMinTrackSize.y, 350);
        // Commits the picked folder after the resizing, so the editor must have kept its text
        // while it was moved.
        d.Press(VK_RETURN);
    });
    script.WhenDialog(240, [](DialogDriver& d) { d.Click(IDOK); });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    // The picker's question is the only one: a folder accepted as a source must not raise the
    // message about a wrong source.
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0], L"browse folder: Выберите источник | ");
    SourceList sources;
    dialog.GetSources(sources);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1]->Url, L"/srv/updates");
}

}  // namespace
