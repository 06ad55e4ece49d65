// The rule and exclusion dialogs driven as a person does: the account picker answered and
// cancelled, exclusions added, edited and deleted, Cancel; and the criteria built from real
// files: a PE signed for the run by osslsigncode with a CA made by the openssl tool, an unsigned
// PE, files whose hash fails for each reason, and a module whose version cannot be read.
#include "rule_dialogs.h"

#include "list_texts.h"
#include "module.h"
#include "rules_list_page.h"
#include "ui_utils.h"

#include "localizer/task_settings_readers.h"
#include "trustee_provider/crypto_provider.h"
#include "trustee_testing/pe_image.h"
#include "ui_host/questions.h"

#include "controls/list_view.h"
#include "kernel/local_memory.h"
#include "kernel/sid.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
namespace fs = std::filesystem;
using namespace Orvex::TreePane;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

int RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

// The SID text of an account name as the platform looks it up.
std::wstring SidOf(const std::wstring& name) {
    BYTE sid[260] = {};
    DWORD sidSize = sizeof sid;
    wchar_t domain[64] = {};
    DWORD domainSize = 64;
    SID_NAME_USE use = SidTypeInvalid;
    if (!LookupAccountNameW(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use)) {
        return L"";
    }
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

void Select(HWND list, std::initializer_list<int> rows) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED;
    for (int row : rows) {
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&state));
    }
}

boost::shared_ptr<S::ApplicationControlRule> Exclusion(const wchar_t* name, LONG type) {
    auto rule = boost::make_shared<S::ApplicationControlRule>();
    rule->NameOfRule = name;
    rule->TypeOfRule = S::RuleTypeEnumeration{type};
    return rule;
}

// Files made once for the suite: a CA and a signer certificate, and the executables.
class RuleFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("rule_dialogs." + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const std::string openssl = Quote(OPENSSL_TOOL);
        const auto at = [](const char* name) { return Quote(folder_ / name); };
        ASSERT_EQ(RunQuietly(openssl +
                             " req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Rule Root "
                             "CA/O=Rule Lab' -keyout " +
                             at("ca.key") + " -out " + at("ca.pem")),
                  0);
        ASSERT_EQ(RunQuietly(openssl +
                             " req -newkey rsa:2048 -nodes -subj "
                             "'/C=RU/ST=Moscow/L=Zelenograd/O=Rule Org/CN=Rule Signer' -keyout " +
                             at("signer.key") + " -out " + at("signer.csr")),
                  0);
        // A serial with a leading zero byte, so that the thumbprint check below also covers the
        // prefix of a text beginning with 0 whatever the hash gives.
        ASSERT_EQ(RunQuietly(openssl + " x509 -req -days 2 -set_serial 0x00A1 -in " +
                             at("signer.csr") + " -CA " + at("ca.pem") + " -CAkey " + at("ca.key") +
                             " -out " + at("signer.pem")),
                  0);
        WriteBytes(folder_ / "plain.exe", trustee_testing::WritePeImage({}));
        ASSERT_EQ(RunQuietly(Quote(OSSLSIGNCODE) + " sign -certs " + at("signer.pem") + " -key " +
                             at("signer.key") + " -h sha256 -in " + at("plain.exe") + " -out " +
                             at("signed.exe")),
                  0);
        WriteBytes(folder_ / "empty.bin", {});
        WriteBytes(folder_ / "three.bin", {'M', 'Z', 0});
        // "MZ" with a header offset that runs past the end, 0xFFFFFFF0 wrapping in 32 bits.
        std::vector<std::uint8_t> bad(64, 0);
        bad[0] = 'M';
        bad[1] = 'Z';
        bad[60] = 0xF0;
        bad[61] = bad[62] = bad[63] = 0xFF;
        WriteBytes(folder_ / "bad.exe", bad);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static std::wstring File(const char* name) { return (folder_ / name).wstring(); }
    static std::wstring Folder() { return Upper(folder_.wstring() + L"/"); }

    static fs::path folder_;
};

fs::path RuleFiles::folder_;

std::wstring HashOf(const std::wstring& file) {
    try {
        return tool::crypt::crypto_provider()->get_sha256(file);
    } catch (const std::exception&) {
        return L"";
    }
}

// The criteria of each kind of file: signed (certificate kind, upper-case subject and the
// product name in the rule's name, "0x" prefixes), unsigned (hash kind, the file's name), and
// the path kind with the folder as name for every hash failure: a win32 error (empty file), a
// file of 3 bytes and a PE header beyond the end; a version that cannot be read gives the name
// and folder of the path.
TEST_F(RuleFiles, CriteriaFromFiles) {
    const std::wstring subject = L"O=RULE ORG, L=ZELENOGRAD, S=MOSCOW, C=RU";
    const std::wstring untranslated = Wide(UNTRANSLATED_MODULE);
    const std::wstring untranslatedFolder =
        Upper(untranslated.substr(0, untranslated.rfind(L'/') + 1));
    const struct Case {
        std::wstring file;
        int kind;
        bool use;
        std::wstring name;
        std::wstring subject;
        bool hash;
        std::wstring path;
    } cases[] = {
        {File("signed.exe"), 0, true, L"signed.exe, подписанный " + subject, subject, true,
         Folder()},
        {File("plain.exe"), 1, false, L"plain.exe", L"", true, Folder()},
        {File("empty.bin"), 2, false, Folder(), L"", false, Folder()},
        {File("three.bin"), 2, false, Folder(), L"", false, Folder()},
        {File("bad.exe"), 2, false, Folder(), L"", false, Folder()},
        {untranslated, 1, false, untranslated.substr(untranslated.rfind(L'/') + 1), L"", true,
         untranslatedFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
        const FileCriteria criteria = CriteriaFromFile(c.file);
        EXPECT_EQ(criteria.kind, c.kind);
        EXPECT_EQ(criteria.useSubject, c.use);
        EXPECT_EQ(criteria.useThumbprint, c.use);
        EXPECT_EQ(criteria.name, c.name);
        EXPECT_EQ(criteria.subject, c.subject);
        EXPECT_EQ(criteria.path, c.path);
        if (c.hash) {
            EXPECT_EQ(criteria.sha256, L"0x" + HashOf(c.file));
            EXPECT_EQ(criteria.sha256.size(), 66u);
        } else {
            EXPECT_EQ(criteria.sha256, L"");
        }
        if (c.use) {
            EXPECT_EQ(criteria.thumbprint.size(), 42u);
            EXPECT_EQ(criteria.thumbprint.substr(0, 2), L"0x");
        } else {
            EXPECT_EQ(criteria.thumbprint, L"");
        }
    }
}

// "0x" comes before a text longer than 2 characters, also one beginning with 0; not twice, and
// not before short texts.
TEST(WithHexPrefix, PrefixesLongTexts) {
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {{L"0A1B2C", L"0x0A1B2C"}, {L"ABC", L"0xABC"}, {L"0xABC", L"0xABC"},
                 {L"AB", L"AB"},           {L"0", L"0"},       {L"", L""}};
    for (const auto& c : cases) EXPECT_EQ(WithHexPrefix(c.text), c.expected) << c.text;
}

// The file chosen in the rule dialog fills its fields; a cancelled file dialog changes nothing,
// and the user stays as it was.
TEST_F(RuleFiles, RuleDialogBuildsFromFile) {
    const HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                       400, 300, nullptr, nullptr, nullptr, nullptr);
    CRulePropertiesDlg dialog;
    S::ApplicationControlRule rule;
    rule.NameOfRule = L"было";
    rule.UserOrGroupOfRule = L"S-1-5-18";
    dialog.SetRule(rule);
    std::vector<std::wstring> filters;
    UiScript script;
    script.WhenDialog(270, [](DialogDriver& d) { d.Click(457); })
        .Answer(QuestionKind::kOpenFile, {FALSE, L""})
        .WhenDialog(270,
                    [](DialogDriver& d) {
                        EXPECT_EQ(d.Text(342), L"было") << "cancelled";
                        d.Click(457);
                    })
        .Answer(QuestionKind::kOpenFile, {TRUE, File("signed.exe")})
        .WhenDialog(270, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(342).rfind(L"signed.exe, подписанный O=RULE ORG", 0), 0u);
            EXPECT_EQ(d.Text(472), L"O=RULE ORG, L=ZELENOGRAD, S=MOSCOW, C=RU");
            EXPECT_EQ(d.Text(475), Folder());
            EXPECT_EQ(SendMessageW(d.Item(470), BM_GETCHECK, 0, 0), BST_CHECKED);
            EXPECT_EQ(SendMessageW(d.Item(459), BM_GETCHECK, 0, 0), BST_CHECKED);
            EXPECT_EQ(SendMessageW(d.Item(460), BM_GETCHECK, 0, 0), BST_CHECKED);
            EXPECT_EQ(d.Text(471), L"NT AUTHORITY\\SYSTEM") << "the user stays";
            d.Click(IDOK);
        });
    ASSERT_EQ(dialog.DoModal(owner), IDOK);
    dialog.GetRule(rule);
    EXPECT_EQ(rule.TypeOfRule.code, 1);
    EXPECT_TRUE(rule.UseCertificateSubject);
    EXPECT_EQ(rule.CertificateThumbprint.substr(0, 2), L"0x");
    EXPECT_EQ(rule.Sha256Hash, L"0x" + HashOf(File("signed.exe")));
    EXPECT_EQ(rule.Path, Folder());
    EXPECT_EQ(rule.UserOrGroupOfRule, L"S-1-5-18");
    DestroyWindow(owner);
}

class RuleDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                 300, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override { DestroyWindow(owner_); }
    HWND owner_ = nullptr;
};

// A name typed, then a user chosen: the name stays and the user and its SID come from the
// picker; a cancelled picker changes nothing. Action, scope and kind are read on OK.
TEST_F(RuleDialogTest, ChoosesUserKeepingTypedName) {
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    const std::wstring account = Wide(me->pw_name);
    const std::wstring sid = SidOf(account);
    ASSERT_FALSE(sid.empty());
    CRulePropertiesDlg dialog;
    dialog.SetRule(S::ApplicationControlRule{});
    UiScript script;
    script
        .WhenDialog(270,
                    [](DialogDriver& d) {
                        d.Type(L"набрано");
                        d.Click(458);
                    })
        .Answer(QuestionKind::kObjectPicker, {IDCANCEL, L""})
        .WhenDialog(270,
                    [](DialogDriver& d) {
                        EXPECT_EQ(d.Text(471), SidToAccountName(L"S-1-1-0")) << "cancelled";
                        d.Click(458);
                    })
        .Answer(QuestionKind::kObjectPicker, {IDOK, account})
        .WhenDialog(270, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(342), L"набрано");
            EXPECT_NE(d.Text(471), SidToAccountName(L"S-1-1-0"));
            SendMessageW(d.Item(476), CB_SETCURSEL, 1, 0);
            SendMessageW(d.Item(271), CB_SETCURSEL, 1, 0);
            d.Click(456);
            d.Click(IDOK);
        });
    ASSERT_EQ(dialog.DoModal(owner_), IDOK);
    S::ApplicationControlRule rule;
    dialog.GetRule(rule);
    EXPECT_EQ(rule.NameOfRule, L"набрано");
    EXPECT_EQ(rule.UserOrGroupOfRule, sid);
    EXPECT_EQ(rule.ActionOfRule.code, 2);
    EXPECT_EQ(rule.TargetTypeOfRule.code, 2);
    EXPECT_EQ(rule.TypeOfRule.code, 3);
}

// Exclusions: their rows with kind and name; a new one added by the exclusion dialog (origin
// "Добавленное пользователем"); one edited in place; 0 and 2 of three deleted leave the middle
// one; and Cancel of the rule dialog leaves the page's rule without any of it.
TEST_F(RuleDialogTest, EditsExclusions) {
    S::ApplicationControlRule rule;
    rule.RuleExcludes.push_back(Exclusion(L"первое", 1));
    rule.RuleExcludes.push_back(Exclusion(L"второе", 2));
    CRulePropertiesDlg dialog;
    dialog.SetRule(rule);
    UiScript script;
    script
        .WhenDialog(270,
                    [](DialogDriver& d) {
                        const HWND list = d.Item(464);
                        EXPECT_EQ(pane_test::ColumnTexts(list, 0),
                                  (std::vector<std::wstring>{L"По цифровому сертификату",
                                                             L"По хэшу SHA256"}));
                        EXPECT_EQ(pane_test::ColumnTexts(list, 1),
                                  (std::vector<std::wstring>{L"первое", L"второе"}));
                        d.Click(463);
                    })
        .WhenDialog(271,
                    [](DialogDriver& d) {
                        d.Type(L"третье");
                        d.Click(456);
                        d.Click(IDOK);
                    })
        .WhenDialog(270,
                    [](DialogDriver& d) {
                        const HWND list = d.Item(464);
                        EXPECT_EQ(pane_test::ColumnTexts(list, 1),
                                  (std::vector<std::wstring>{L"первое", L"второе", L"третье"}));
                        EXPECT_EQ(pane_test::ColumnTexts(list, 0)[2], L"По пути");
                        Select(list, {1});
                        d.Click(465);
                    })
        .WhenDialog(271,
                    [](DialogDriver& d) {
                        EXPECT_EQ(d.Text(342), L"второе");
                        SetDlgItemTextW(d.dialog(), 342, L"второе правленое");
                        d.Click(IDOK);
                    })
        .WhenDialog(270,
                    [](DialogDriver& d) {
                        const HWND list = d.Item(464);
                        EXPECT_EQ(pane_test::ColumnTexts(list, 1)[1], L"второе правленое");
                        Select(list, {0, 2});
                        d.Click(466);
                    })
        .WhenDialog(270, [](DialogDriver& d) {
            EXPECT_EQ(pane_test::ColumnTexts(d.Item(464), 1),
                      (std::vector<std::wstring>{L"второе правленое"}));
            d.Click(IDOK);
        });
    ASSERT_EQ(dialog.DoModal(owner_), IDOK);
    S::ApplicationControlRule edited;
    dialog.GetRule(edited);
    ASSERT_EQ(edited.RuleExcludes.size(), 1u);
    EXPECT_EQ(edited.RuleExcludes[0]->NameOfRule, L"второе правленое");
    EXPECT_EQ(edited.RuleExcludes[0]->TypeOfRule.code, 2);
    EXPECT_EQ(rule.RuleExcludes.size(), 2u) << "the dialog worked on its own copy";
    EXPECT_EQ(rule.RuleExcludes[1]->NameOfRule, L"второе");

    // An exclusion added, then the rule dialog cancelled from the page: the page keeps its rule.
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                        900, 700, nullptr, nullptr, nullptr, nullptr);
    CRulesListPage page;
    ASSERT_EQ(page.Init(4103, nullptr), S_OK);
    ASSERT_NE(page.CreatePage(parent), nullptr);
    S::ApplicationControlSettings settings;
    settings.RuleCollection.value.push_back(boost::make_shared<S::ApplicationControlRule>(rule));
    platform::unique_variant written;
    ASSERT_TRUE(Orvex::WriteApplicationControlSettings(settings, written.get()));
    const platform::unique_variant none;
    ASSERT_EQ(page.SetData(*none.get(), *written.get(), *none.get(), *none.get(), L"", L""), S_OK);
    const HWND list = GetDlgItem(page.m_hWnd, 407);
    Select(list, {0});
    UiScript cancel;
    cancel.WhenDialog(270, [](DialogDriver& d) { d.Click(463); })
        .WhenDialog(271, [](DialogDriver& d) { d.Click(IDOK); })
        .WhenDialog(270, [](DialogDriver& d) { d.Click(IDCANCEL); });
    page.EditSelectedRule();
    S::ApplicationControlSettings after;
    page.GetSettings(after);
    EXPECT_EQ(after, settings) << "Cancel discards the exclusion added";
    DestroyWindow(page.m_hWnd);
    DestroyWindow(parent);
}

}  // namespace
