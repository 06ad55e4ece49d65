// The select-computer dialog and the add-snap-in computer page, run modally and driven by
// clicks and keys: the enabling rules, the name checks, the pickers, and the password that
// leaves them only in protected form, with the protection failing for real.
#include "choose_comp_page.h"
#include "select_comp_dialog.h"
#include "snapcore_test_support.h"

#include "connector/credentials.h"
#include "connector_testing/gui_log.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "ui_host/describe.h"

#include "crypt/dpapi.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "testing/protect_key_folder.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/ui/ui_script.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/input.h"
#include "user/message.h"
#include "user/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::testing::ScopedProtectKeyFolder;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;

constexpr int kLocal = 221, kOther = 222, kComputer = 223, kBrowseComputer = 224,
              kBrowseAccount = 225, kPassword = 336, kUseAccount = 396, kUser = 397;

// "1" for each enabled control of ids, "0" for each disabled one.
std::string Enabled(HWND dialog, std::initializer_list<int> ids) {
    std::string states;
    for (const int id : ids) states += IsWindowEnabled(GetDlgItem(dialog, id)) ? '1' : '0';
    return states;
}

std::wstring Unprotected(const Orvex::ProtectedPassword& password) {
    const Orvex::ClearPassword clear = password.Unprotect();
    return std::wstring(clear.Data() != nullptr ? clear.Data() : L"", clear.Length());
}

// Whether the UTF-16 bytes of text appear anywhere in bytes.
bool HoldsPlainText(const std::vector<BYTE>& bytes, const std::wstring& text) {
    std::vector<BYTE> plain;
    for (const wchar_t c : text) {
        plain.push_back(static_cast<BYTE>(c & 0xFF));
        plain.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
    return std::search(bytes.begin(), bytes.end(), plain.begin(), plain.end()) != bytes.end();
}

std::wstring MessageBoxAsked(UINT textId) {
    return L"message box: " + LoadText(141) + L" | " + LoadText(textId);
}

// The key folder under a plain file, so that making the user's key fails; the code
// CryptProtectData then gives.
DWORD BreakKeyFolder(ScopedProtectKeyFolder& keys) {
    std::ofstream(keys.root() / "plain") << "x";
    keys.Use("plain/keys");
    wchar_t data[] = L"x";
    DATA_BLOB in{sizeof data, reinterpret_cast<BYTE*>(data)};
    DATA_BLOB out{};
    EXPECT_FALSE(CryptProtectData(&in, L"", nullptr, nullptr, nullptr, 0, &out));
    return GetLastError();
}

// The dialog opens on the caller's choice: the radio, the account box (cleared for a local
// connection without a user), which controls are live and where the focus is.
TEST(CSelectCompDlg, OpensOnTheCallersChoice) {
    struct Case {
        const char* name;
        bool local;
        const wchar_t* computer;
        bool useCredentials;
        const wchar_t* user;
        int radio;
        bool checked;
        // 223, 224, 396, 397, 336, 225
        const char* enabled;
        int focus;  // 0: not checked
    };
    const Case cases[] = {
        {"local without user clears the box", true, nullptr, true, nullptr, kLocal, false, "000000",
         0},
        {"local with user keeps the box", true, L"", true, L"admin", kLocal, true, "000000", 0},
        {"remote with account", false, L"srv1", true, L"admin", kOther, true, "111111", kPassword},
        {"remote without account", false, L"srv1", false, L"admin", kOther, false, "111000", 0},
        // The dialog answers TRUE there, which gives the focus to the first tab stop.
        {"remote, account box without user", false, L"srv1", true, L"", kOther, true, "111111",
         kLocal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvex::CSelectCompDlg dialog(Orvex::ConnectionHolder(), c.local, c.computer,
                                     c.useCredentials, c.user);
        UiScript script;
        script.WhenDialog(205, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(kComputer), c.computer != nullptr ? c.computer : L"");
            EXPECT_EQ(d.Text(kUser), c.user != nullptr ? c.user : L"");
            EXPECT_TRUE(d.Checked(c.radio));
            EXPECT_EQ(d.Checked(kUseAccount), c.checked);
            EXPECT_EQ(Enabled(d.dialog(), {kComputer, kBrowseComputer, kUseAccount, kUser,
                                           kPassword, kBrowseAccount}),
                      c.enabled);
            if (c.focus != 0) {
                EXPECT_EQ(d.FocusedId(), c.focus);
            }
            d.Press(VK_ESCAPE);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    }
}

// The dialog as a person's tools see it, with a password typed: its texts and states, and no
// password.
TEST(CSelectCompDlg, AccessibleTree) {
    Orvex::CSelectCompDlg dialog(Orvex::ConnectionHolder(), false, L"srv1", true, L"admin");
    UiScript script;
    script.WhenDialog(205, [](DialogDriver& d) { d.Type(L"Пароль-7"); })
        .WhenDialog(205, [](DialogDriver& d) {
            const std::string tree =
                platform::WideToUtf8(platform::ui_host::Describe(d.dialog())).value_or("?");
            EXPECT_EQ(tree, snapcore_test::Golden("select_computer.tree", tree));
            EXPECT_EQ(tree.find("Пароль-7"), std::string::npos);
            d.Press(VK_ESCAPE);
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

// The radios and the account box switch the controls as a person clicks them.
TEST(CSelectCompDlg, ClicksSwitchTheControls) {
    Orvex::CSelectCompDlg dialog(Orvex::ConnectionHolder(), true, nullptr, false, nullptr);
    UiScript script;
    script.WhenDialog(205, [](DialogDriver& d) {
        const HWND w = d.dialog();
        d.Click(kOther).Pump();
        EXPECT_EQ(
            Enabled(w, {kComputer, kBrowseComputer, kUseAccount, kUser, kPassword, kBrowseAccount}),
            "111000");
        EXPECT_EQ(d.FocusedId(), kComputer);
        d.Click(kUseAccount).Pump();
        EXPECT_EQ(Enabled(w, {kUser, kPassword, kBrowseAccount}), "111");
        EXPECT_EQ(d.FocusedId(), kUser);
        d.Click(kUseAccount).Pump();
        EXPECT_EQ(Enabled(w, {kUser, kPassword, kBrowseAccount}), "000");
        d.Click(kUseAccount).Click(kLocal).Pump();
        EXPECT_EQ(
            Enabled(w, {kComputer, kBrowseComputer, kUseAccount, kUser, kPassword, kBrowseAccount}),
            "000000");
        d.Click(kOther).Pump();
        EXPECT_EQ(Enabled(w, {kUser, kPassword, kBrowseAccount}), "111")
            << "the box stayed checked while the local computer was chosen";
        d.Press(VK_ESCAPE);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

// OK checks the name of another computer only: an empty or bad one shows its text and keeps
// the dialog open, a local choice is taken whatever the edit holds; long names are cut.
TEST(CSelectCompDlg, OkChecksTheComputerName) {
    struct Case {
        const char* name;
        bool other;
        std::wstring typed;
        UINT refusal;  // 0: accepted
        std::wstring computer;
    };
    const Case cases[] = {
        {"local with a bad name", false, L"a*b", 0, L"a*b"},
        {"empty name", true, L"", 143, L""},
        {"digits only", true, L"12345", 597, L""},
        {"forbidden character", true, L"srv#1", 597, L""},
        {"good name", true, L"srv-07", 0, L"srv-07"},
        {"long name cut", true, std::wstring(2500, L'a'), 0, std::wstring(2000, L'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvex::CSelectCompDlg dialog(Orvex::ConnectionHolder(), !c.other, L"", false, L"");
        UiScript script;
        script.WhenDialog(205, [&](DialogDriver& d) {
            if (c.other) d.Click(kOther).Pump();
            SetDlgItemTextW(d.dialog(), kComputer, c.typed.c_str());
            d.Click(IDOK);
        });
        if (c.refusal != 0) {
            script.AnswerMessageBox(IDOK).WhenDialog(205,
                                                     [](DialogDriver& d) { d.Press(VK_ESCAPE); });
        }
        EXPECT_EQ(dialog.DoModal(nullptr), c.refusal != 0 ? IDCANCEL : IDOK);
        if (c.refusal != 0) {
            EXPECT_EQ(script.asked(), std::vector<std::wstring>{MessageBoxAsked(c.refusal)});
            continue;
        }
        EXPECT_TRUE(script.asked().empty());
        EXPECT_EQ(dialog.local(), !c.other);
        EXPECT_EQ(dialog.computer(), c.computer);
    }
}

// Only protected bytes leave the dialog, and OK with an empty field keeps the password of an
// earlier run of the same dialog.
TEST(CSelectCompDlg, PasswordLeavesProtected) {
    ScopedProtectKeyFolder keys;
    const std::wstring secret = L"Пароль-2026";
    Orvex::CSelectCompDlg dialog(Orvex::ConnectionHolder(), false, L"srv1", true, L"admin");
    {
        UiScript script;
        script.WhenDialog(205, [&](DialogDriver& d) {
            EXPECT_EQ(d.FocusedId(), kPassword);
            d.Type(secret).Click(IDOK);
        });
        ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    }
    const std::vector<BYTE> first = dialog.password().Bytes();
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(HoldsPlainText(first, secret));
    EXPECT_EQ(Unprotected(dialog.password()), secret);
    EXPECT_EQ(dialog.userName(), L"admin");
    EXPECT_TRUE(dialog.useCredentials());
    EXPECT_FALSE(dialog.local());
    {
        UiScript script;
        script.WhenDialog(205, [](DialogDriver& d) { d.Click(IDOK); });
        ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    }
    EXPECT_EQ(dialog.password().Bytes(), first) << "an empty field keeps the earlier password";
}

// A failed protection shows the system's text under the product's caption and keeps the dialog
// open: the choice is not taken without the password that was typed.
TEST(CSelectCompDlg, ProtectionFailureKeepsTheDialogOpen) {
    ScopedProtectKeyFolder keys;
    const DWORD code = BreakKeyFolder(keys);
    ASSERT_NE(code, static_cast<DWORD>(ERROR_SUCCESS));
    Orvex::CSelectCompDlg dialog(Orvex::ConnectionHolder(), false, L"srv1", true, L"admin");
    UiScript script;
    script
        .WhenDialog(205,
                    [](DialogDriver& d) {
                        d.Type(L"secret");
                        d.Click(IDOK);
                    })
        .AnswerMessageBox(IDOK)
        .WhenDialog(205, [](DialogDriver& d) {
            EXPECT_EQ(d.Text(kComputer), L"srv1") << "still open";
            d.Press(VK_ESCAPE);
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    ASSERT_EQ(script.asked().size(), 1u);
    const std::wstring expected = GetSystemErrorText(code);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(script.asked()[0], L"message box: " + LoadText(141) + L" | " + expected);
    EXPECT_TRUE(dialog.password().Empty());
}

// The browse buttons put a picked name into their edit and leave it on a cancel; accounts are
// picked on the computer the connection names, none (the local one) before it has connected.
TEST(CSelectCompDlg, BrowseButtons) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"srv9");
    Orvex::CSelectCompDlg dialog(connection, false, L"before", true, L"old");
    UiScript script;
    script.WhenDialog(205, [](DialogDriver& d) { d.Click(kBrowseComputer); })
        .Answer(QuestionKind::kObjectPicker, {IDCANCEL, L""})
        .WhenDialog(205,
                    [](DialogDriver& d) {
                        EXPECT_EQ(d.Text(kComputer), L"before");
                        d.Click(kBrowseComputer);
                    })
        .Answer(QuestionKind::kObjectPicker, {IDOK, L"SRV-07"})
        .WhenDialog(205, [](DialogDriver& d) { d.Click(kBrowseAccount); })
        .Answer(QuestionKind::kObjectPicker, {IDCANCEL, L""})
        .WhenDialog(205,
                    [](DialogDriver& d) {
                        EXPECT_EQ(d.Text(kUser), L"old");
                        d.Click(kBrowseAccount);
                    })
        .Answer(QuestionKind::kObjectPicker, {IDOK, L"DOMAIN\\operator"})
        .WhenDialog(205, [](DialogDriver& d) { d.Click(IDOK); });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(dialog.computer(), L"SRV-07");
    EXPECT_EQ(dialog.userName(), L"DOMAIN\\operator");
    EXPECT_EQ(script.asked(), (std::vector<std::wstring>{
                                  L"object picker: computer | ", L"object picker: computer | ",
                                  L"object picker: account | ", L"object picker: account | "}));
}

// What the snap-in object is handed.
struct Delivered {
    bool local = false;
    std::wstring computer;
    bool useAccount = false;
    std::wstring user;
    Orvex::ProtectedPassword password;
};

class RecordingSetter : public Orvex::Util::ISetConnection {
public:
    HRESULT SetConnection(bool local, const std::wstring& computer, bool useCredentials,
                          const std::wstring& user,
                          const Orvex::ProtectedPassword& password) override {
        calls.push_back({local, computer, useCredentials, user, password});
        return S_OK;
    }
    std::vector<Delivered> calls;
};

// Runs the page alone in a wizard and returns the sheet's result.
INT_PTR RunWizard(Orvex::CChooseCompPage* page) {
    HPROPSHEETPAGE handles[] = {page->Create()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_WIZARD;
    header.pszCaption = L"Добавление оснастки";
    header.nPages = 1;
    header.phpage = handles;
    return PropertySheetW(&header);
}

// The page opens on the local computer with every other field off and Finish as the only way
// on; its choice reaches the snap-in when the wizard goes, cancelled too.
TEST(CChooseCompPage, OpensLocalAndDeliversOnClose) {
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "cancelled");
        RecordingSetter setter;
        UiScript script;
        script.WhenSheet([&](SheetDriver& s) {
            s.Pump();
            EXPECT_TRUE(s.Shown(ID_WIZFINISH));
            EXPECT_FALSE(s.Shown(ID_WIZNEXT));
            DialogDriver d = s.PageDriver();
            EXPECT_TRUE(d.Checked(kLocal));
            EXPECT_FALSE(d.Checked(kUseAccount));
            EXPECT_EQ(Enabled(d.dialog(), {kComputer, kBrowseComputer, kUseAccount, kUser,
                                           kPassword, kBrowseAccount}),
                      "000000");
            d.Click(kOther);
            s.Pump();
            EXPECT_EQ(Enabled(d.dialog(), {kComputer, kBrowseComputer, kUseAccount, kUser,
                                           kPassword, kBrowseAccount}),
                      "111000")
                << "another computer without the account box";
            EXPECT_EQ(d.FocusedId(), kComputer);
            d.Type(L"srv2");
            s.Pump();
            if (finish) {
                s.Finish();
            } else {
                s.Cancel();
            }
        });
        RunWizard(new Orvex::CChooseCompPage(Orvex::ConnectionHolder(), 0, true, &setter));
        EXPECT_TRUE(script.done());
        ASSERT_EQ(setter.calls.size(), 1u);
        const Delivered& got = setter.calls[0];
        EXPECT_FALSE(got.local);
        EXPECT_EQ(got.computer, L"srv2") << "a computer without an account is delivered";
        EXPECT_FALSE(got.useAccount);
        EXPECT_EQ(got.user, L"");
        EXPECT_TRUE(got.password.Empty());
    }
}

// A long name reaches the snap-in cut to 2000 characters, the account from the picker, and the
// password only in protected form.
TEST(CChooseCompPage, DeliversCutNamesAndTheProtectedPassword) {
    ScopedProtectKeyFolder keys;
    const std::wstring secret = L"Секрет 9";
    RecordingSetter setter;
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"srv9");
    UiScript script;
    script
        .WhenSheet([&](SheetDriver& s) {
            DialogDriver d = s.PageDriver();
            d.Click(kOther).Click(kUseAccount);
            s.Pump();
            EXPECT_EQ(Enabled(d.dialog(), {kUser, kPassword, kBrowseAccount}), "111");
            EXPECT_EQ(d.FocusedId(), kUser);
            SetDlgItemTextW(d.dialog(), kComputer, std::wstring(2500, L'c').c_str());
            d.Click(kBrowseAccount);
            s.Pump();
        })
        .Answer(QuestionKind::kObjectPicker, {IDOK, L"SRV9\\admin"})
        .WhenSheet([&](SheetDriver& s) {
            DialogDriver d = s.PageDriver();
            EXPECT_EQ(d.Text(kUser), L"SRV9\\admin");
            d.Click(kPassword).Type(secret);
            s.Pump();
            s.Finish();
        });
    RunWizard(new Orvex::CChooseCompPage(connection, 0, true, &setter));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.asked(), std::vector<std::wstring>{L"object picker: account | "});
    ASSERT_EQ(setter.calls.size(), 1u);
    const Delivered& got = setter.calls[0];
    EXPECT_FALSE(got.local);
    EXPECT_EQ(got.computer, std::wstring(2000, L'c'));
    EXPECT_TRUE(got.useAccount);
    EXPECT_EQ(got.user, L"SRV9\\admin");
    ASSERT_FALSE(got.password.Empty());
    EXPECT_FALSE(HoldsPlainText(got.password.Bytes(), secret));
    EXPECT_EQ(Unprotected(got.password), secret);
}

// A password that cannot be protected is not handed on, and the failure is logged.
TEST(CChooseCompPage, UnprotectedPasswordIsNotDelivered) {
    ScopedProtectKeyFolder keys;
    BreakKeyFolder(keys);
    Orvex::testing::GuiLog log;
    RecordingSetter setter;
    UiScript script;
    script.WhenSheet([&](SheetDriver& s) {
        DialogDriver d = s.PageDriver();
        d.Click(kOther)
            .Type(L"srv3")
            .Click(kUseAccount)
            .Type(L"admin")
            .Click(kPassword)
            .Type(L"secret");
        s.Pump();
        s.Finish();
    });
    RunWizard(new Orvex::CChooseCompPage(Orvex::ConnectionHolder(), 0, true, &setter));
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_EQ(setter.calls[0].user, L"admin");
    EXPECT_TRUE(setter.calls[0].password.Empty());
    EXPECT_TRUE(log.Has("could not be protected")) << log.Text();
    EXPECT_FALSE(log.Has("secret"));
}

}  // namespace
