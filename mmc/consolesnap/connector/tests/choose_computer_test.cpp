// Reading the computer-selection page from real controls: the choice, names cut to their
// limit, the password protected at once, and a password that is too long or cannot be protected
// refused with its text.
#include "connector/choose_computer.h"

#include "crypt/protect_key_folder.h"
#include "testing/protect_key_folder.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace Orvex;

// A page window with the page's six controls.
class Page {
public:
    Page() {
        // The static runs the registration once per process. A second registration of the same
        // class name would fail and give a zero atom, and the later pages would then have no
        // window.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &DefWindowProcW;
            wc.lpszClassName = L"ChooseComputerPageTest";
            return RegisterClassExW(&wc);
        }();
        page_ = CreateWindowExW(0, MAKEINTATOM(atom), L"", WS_POPUP, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
        Make(WC_BUTTONW, BS_AUTORADIOBUTTON, IDC_LOCAL_COMPUTER);
        Make(WC_BUTTONW, BS_AUTORADIOBUTTON, IDC_OTHER_COMPUTER);
        Make(WC_EDITW, ES_AUTOHSCROLL, IDC_COMPUTER_NAME);
        Make(WC_BUTTONW, BS_AUTOCHECKBOX, IDC_USE_ACCOUNT);
        Make(WC_EDITW, ES_AUTOHSCROLL, IDC_USER_NAME);
        Make(WC_EDITW, ES_AUTOHSCROLL | ES_PASSWORD, IDC_PASSWORD);
    }
    // Destroying the page also destroys its child controls, so their handles are not kept.
    ~Page() { DestroyWindow(page_); }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    HWND get() const { return page_; }
    void Fill(bool local, bool account, const std::wstring& computer, const std::wstring& user,
              const std::wstring& password) {
        // Checks one button and clears the other ones in the id range, so the two computer choices
        // stay exclusive whatever the page held before.
        CheckRadioButton(page_, IDC_LOCAL_COMPUTER, IDC_OTHER_COMPUTER,
                         local ? IDC_LOCAL_COMPUTER : IDC_OTHER_COMPUTER);
        CheckDlgButton(page_, IDC_USE_ACCOUNT, account ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextW(page_, IDC_COMPUTER_NAME, computer.c_str());
        SetDlgItemTextW(page_, IDC_USER_NAME, user.c_str());
        SetDlgItemTextW(page_, IDC_PASSWORD, password.c_str());
    }

private:
    void Make(const wchar_t* kind, DWORD style, int id) {
        // For a child window the menu argument carries the control id, by which the dialog
        // functions find it. The cast through LONG_PTR widens the int to pointer size first.
        CreateWindowExW(0, kind, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 20, page_,
                        reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }
    HWND page_ = nullptr;
};

TEST(ReadChooseComputerPage, ChoicesNamesAndPasswords) {
    platform::testing::ScopedProtectKeyFolder keys;
    // 500 characters over the limit of 2000 that the third case expects.
    const std::wstring longName(2500, L'n');
    struct Case {
        const char* label;
        bool local;
        bool account;
        std::wstring computer;
        std::wstring user;
        std::wstring password;
        bool read;
        const wchar_t* error;
        std::size_t computerLength;
        std::size_t userLength;
    } const cases[] = {
        {"this computer, no account", true, false, L"", L"", L"", true, nullptr, 0, 0},
        {"another computer as an account", false, true, L"scanhost", L"CORP\\alice",
         L"s3cret-пароль", true, nullptr, 8, 10},
        {"names cut to 2000", false, true, longName, longName, L"x", true, nullptr, 2000, 2000},
        {"a password of 999 characters", false, true, L"h", L"u", std::wstring(999, L'p'), true,
         nullptr, 1, 1},
        {"a password of 1000 characters", false, true, L"h", L"u", std::wstring(1000, L'p'), false,
         kPasswordTooLongText, 1, 1},
        {"a password of 1200 characters", false, true, L"h", L"u", std::wstring(1200, L'p'), false,
         kPasswordTooLongText, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new page, choice and error text for each case keep a refused password or a long name
        // from leaking into the next one.
        Page page;
        page.Fill(c.local, c.account, c.computer, c.user, c.password);
        ChooseComputerChoice choice;
        std::wstring error;
        EXPECT_EQ(ReadChooseComputerPage(page.get(), choice, &error), c.read);
        EXPECT_EQ(error, c.error != nullptr ? c.error : L"");
        EXPECT_EQ(choice.local, c.local);
        EXPECT_EQ(choice.usesCredentials, c.account);
        // Lengths count characters: CORP, one backslash and alice make 10, and the name of 2500
        // characters must come back as 2000.
        EXPECT_EQ(choice.computer.size(), c.computerLength);
        EXPECT_EQ(choice.user.size(), c.userLength);
        EXPECT_EQ(choice.computer, c.computer.substr(0, c.computerLength));
        // A refused password still leaves the choice and the names filled in, as checked above,
        // but the password must be empty, so there is nothing to unprotect.
        if (!c.read) {
            EXPECT_TRUE(choice.password.Empty());
            continue;
        }
        EXPECT_EQ(choice.password.Empty(), c.password.empty());
        const ClearPassword clear = choice.password.Unprotect();
        // Built from pointer and length while clear is still alive, and compared in full, so the
        // 999-character password and the Cyrillic one must survive the round trip.
        EXPECT_EQ(std::wstring(clear.Data(), clear.Length()), c.password);
    }
}

TEST(ReadChooseComputerPage, PasswordThatCannotBeProtectedIsRefused) {
    platform::testing::ScopedProtectKeyFolder keys;
    // A regular file used as the parent of the key folder: no folder can be created below it,
    // which makes protecting the password fail.
    const std::filesystem::path blocker = keys.root() / "file";
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // key folder is pointed below it.
    std::ofstream(blocker) << "x";
    platform::SetDataProtectionKeyFolder(blocker / "keys");
    Page page;
    page.Fill(false, true, L"scanhost", L"alice", L"secret");
    ChooseComputerChoice choice;
    std::wstring error;
    EXPECT_FALSE(ReadChooseComputerPage(page.get(), choice, &error));
    EXPECT_EQ(error, kPasswordNotProtectedText);
    EXPECT_TRUE(choice.password.Empty());

    // Without a password there is nothing to protect.
    page.Fill(false, false, L"scanhost", L"", L"");
    // The key folder is still blocked here, so success shows that an empty password does not
    // depend on it. The null error pointer is accepted too.
    EXPECT_TRUE(ReadChooseComputerPage(page.get(), choice, nullptr));
}

}  // namespace
