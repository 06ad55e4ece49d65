// The trusted-zone dialogs on their own: the trusted process dialog (its checks, the executable
// chooser locally, remotely and on an unmapped share, the running processes with injected
// faults), the exclusion rule dialog's enabling and OK state, the object chooser's path checks,
// the threat list and the import mode page.
#include "path_helpers.h"
#include "scan_area_dialog.h"
#include "snapcore_test_support.h"
#include "threat_exclude_dialog.h"
#include "trust_proc_dialog.h"
#include "trust_zone_dialog.h"
#include "trusted_zone_import.h"
#include "trusted_zone_texts.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "connector_testing/worker_seams.h"
#include "datastruct/proc_snapshot_ser.h"
#include "datastruct/record_io.h"
#include "datastruct/variant_helpers.h"
#include "ui_host/describe.h"
#include "ui_host/questions.h"
#include "wtl/list_view.h"

#include "com/owners.h"
#include "controls/list_view.h"
#include "kernel/drive_table.h"
#include "testing/temp_folder.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using snapcore_test::Utf8;
namespace ui_host = platform::ui_host;
using Rule = S::TrustedZoneSettings::ExclusionRule;
using AreaType = S::Types::TrustedZone::ScanAreaEnum::Type;

// Gives a message box in the form in which UiScript::asked() lists it, so one comparison checks
// the caption and the text together. RunningProcesses also uses it as a prefix, so the text must
// stay at the end of the string.
std::wstring Box(const std::wstring& caption, const std::wstring& text) {
    return L"message box: " + caption + L" | " + text;
}

// Records the starting path of each file dialog and passes the question on.
class PathRecorder {
public:
    PathRecorder() {
        // The handler that was set before is kept in before_ and called from the new one, so the
        // recorder only listens and the script still gives the answers.
        before_ = ui_host::SetQuestionHandler([this](const ui_host::Question& q) {
            if (q.kind == ui_host::QuestionKind::kOpenFile) paths.push_back(q.path);
            // With no earlier handler the question goes back unanswered as nullopt, since calling
            // an empty std::function would throw.
            return before_ ? before_(q) : std::nullopt;
        });
    }
    // Puts back whatever was set at construction, so recorders that overlap must be destroyed in
    // the reverse order of their creation.
    ~PathRecorder() { ui_host::SetQuestionHandler(std::move(before_)); }
    // The installed lambda holds this, so a copy would receive no questions, yet its destructor
    // would set the handler a second time.
    PathRecorder(const PathRecorder&) = delete;
    PathRecorder& operator=(const PathRecorder&) = delete;

    // Only file dialogs are listed, in the order they were asked; message boxes and folder dialogs
    // pass through without an entry.
    std::vector<std::wstring> paths;

private:
    ui_host::QuestionHandler before_;
};

class TrustProcDialogTest : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Both .exe files of the fixture hold the same three bytes, which is why the single
        // constant abcDigest serves the local and the remote test.
        std::ofstream(root() / "abc.exe", std::ios::binary) << "abc";
        std::filesystem::create_directories(root() / "dir");
        std::ofstream(root() / "dir" / "tool.exe", std::ios::binary) << "abc";
        // Read before a test body can call SetDriveTable, so that TearDown has the table to put
        // back.
        drives_ = platform::DriveTable();
    }
    void TearDown() override {
        // The share table is emptied, not restored, while the drive table returns to its saved
        // state. Both happen before the base class tears down, so neither table is left pointing
        // into the test's folder.
        EXPECT_TRUE(platform::SetShareTable({}));
        EXPECT_TRUE(platform::SetDriveTable(drives_));
        TempFolderTest::TearDown();
    }
    std::vector<platform::DriveEntry> drives_;
    // The Windows path of a file of the folder on drive C:.
    std::wstring WindowsPath(const std::string& name) const {
        std::wstring path = L"C:" + Path(name);
        for (wchar_t& c : path) {
            if (c == L'/') c = L'\\';
        }
        return path;
    }
    // Each byte is the XOR of two constants, and the first pair gives the lowest byte. It must be
    // changed together with the contents written in SetUp.
    const std::vector<unsigned char> abcDigest = Orvex::DigestBytes(
        (0x90ull ^ 0xd6) | (0x01ull ^ 0x96) << 8 | (0x50ull ^ 0x3f) << 16 | (0x98ull ^ 0x7d) << 24 |
        (0x3cull ^ 0x28) << 32 | (0xd2ull ^ 0xe1) << 40 | (0x4full ^ 0x7f) << 48 |
        (0xb0ull ^ 0x72) << 56);
};

// OK without a file says text 399 under caption 400; a chosen file C:\temp\abc.exe gives its
// digest, its name and its folder "C:\temp\", which OK stores as it is.
TEST_F(TrustProcDialogTest, ChosenFileLocally) {
    std::filesystem::create_directories(root() / "temp");
    std::filesystem::copy_file(root() / "abc.exe", root() / "temp" / "abc.exe");
    // Drive C: stands for the test's folder, so the answer C:\temp\abc.exe leads to
    // root()/temp/abc.exe, and the digest is taken from the copy made above.
    ASSERT_TRUE(platform::SetDriveTable({{L'C', root(), DRIVE_FIXED, L""}}));
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    Orvex::AddTrustProcDlg dialog(L"localhost", connection);
    PathRecorder* recorder = nullptr;
    UiScript script;
    // Created after the script, so that its handler sits in front of the script's and sees each
    // file question first.
    PathRecorder paths;
    recorder = &paths;
    // The steps run in the order given and the dialog stays open between them: OK with no file
    // brings the message box, and only then does the next step press 100 for the chooser.
    script.WhenDialog(132, [](DialogDriver& d) { d.Click(IDOK); })
        .AnswerMessageBox(IDOK)
        .WhenDialog(132, [](DialogDriver& d) { d.Click(100); })
        .Answer(ui_host::QuestionKind::kOpenFile, {TRUE, L"C:\\temp\\abc.exe"})
        .WhenDialog(132, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(1083), L"abc.exe");
            // The chosen path is split after its last separator: "C:\temp\" keeps the separator
            // and goes to 1084, "abc.exe" goes to 1083.
            EXPECT_EQ(d.Text(1084), L"C:\\temp\\");
            EXPECT_EQ(d.Text(0), L"");
            wchar_t caption[128] = {};
            GetWindowTextW(d.dialog(), caption, 128);
            EXPECT_STREQ(caption, L"Добавление доверенного процесса");
            d.Click(IDOK);
        });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    // Only the first entry is examined, because asked() lists file dialogs as well as message
    // boxes.
    ASSERT_GE(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0], Box(L"Ошибка", L"Введите имя файла"));
    S::TrustedZoneSettings::TrustedProcess process;
    // A marker value set before SaveProcess, so the check below shows that the field is left
    // untouched.
    process.ExecuteModuleHashType = 9;
    dialog.SaveProcess(process);
    EXPECT_EQ(process.ExecuteModule, L"abc.exe");
    EXPECT_EQ(process.ExecutePath, L"C:\\temp\\");
    EXPECT_EQ(process.ExecuteModuleHash, abcDigest);
    EXPECT_EQ(process.ExecuteModuleHashType, 9) << "the digest type is not the dialog's";
    // One entry, so the refused OK opened no chooser; on a local connection the chooser gets an
    // empty starting path.
    EXPECT_EQ(recorder->paths, std::vector<std::wstring>{L""});
}

// On a remote computer the chooser starts at "\\server1"; a file on its administrative share d$
// reads as "d:\dir\"; an unmapped share shows text 420 and leaves the fields as they were; in
// edit mode the caption is text 572.
TEST_F(TrustProcDialogTest, RemoteShares) {
    // Only d$ of server1 is mapped. The first answer below names server2, which the table lacks,
    // and so takes the error branch.
    ASSERT_TRUE(platform::SetShareTable({{L"\\\\server1\\d$", root()}}));
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"server1");
    // Makes the connection count as remote without a real server. The check on the next line
    // guards the rest of the test, as a local connection starts the chooser at an empty path.
    Orvex::testing::SetConnectTarget(*connection->GetImpl(), false, L"server1", false);
    ASSERT_FALSE(connection->IsLocal());
    Orvex::AddTrustProcDlg dialog(L"server1", connection);
    // The name, path and digest differ from those of tool.exe, so the checks can tell old fields
    // from new ones. The false flag is loaded to see whether it survives a change of file.
    S::TrustedZoneSettings::TrustedProcess old(L"old.exe", L"C:\\old\\", {1, 2}, 2, false);
    // Loading a process before DoModal is what makes this the edit mode, with its own caption.
    dialog.LoadProcess(old);
    UiScript script;
    PathRecorder paths;
    script
        .WhenDialog(132,
                    [](DialogDriver& d) {
                        wchar_t caption[128] = {};
                        GetWindowTextW(d.dialog(), caption, 128);
                        EXPECT_STREQ(caption, L"Изменение доверенного процесса");
                        d.Click(100);
                    })
        .Answer(ui_host::QuestionKind::kOpenFile, {TRUE, L"\\\\server2\\d$\\dir\\tool.exe"})
        .AnswerMessageBox(IDOK)
        .WhenDialog(132,
                    [](DialogDriver& d) {
                        // The refused file must leave the loaded name and path in place; the
                        // dialog stays open and the chooser can be used again.
                        EXPECT_EQ(d.Text(1083), L"old.exe");
                        EXPECT_EQ(d.Text(1084), L"C:\\old\\");
                        d.Click(100);
                    })
        .Answer(ui_host::QuestionKind::kOpenFile, {TRUE, L"\\\\server1\\d$\\dir\\tool.exe"})
        .WhenDialog(132, [](DialogDriver& d) {
            EXPECT_EQ(d.Text(1083), L"tool.exe");
            // The administrative share name d$ becomes the drive "d:", the server name is dropped
            // and the rest of the folder follows: \\server1\d$\dir\tool.exe gives "d:\dir\" and
            // "tool.exe".
            EXPECT_EQ(d.Text(1084), L"d:\\dir\\");
            d.Click(IDOK);
        });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    // The three questions are file dialog, message box, file dialog, so the error text stands at
    // index 1.
    ASSERT_EQ(script.asked().size(), 3u);
    EXPECT_EQ(script.asked()[1], Box(L"Ошибка", L"Невозможно добавить доверенный процесс. "));
    // The second chooser starts at the server again: neither the refused path nor the old
    // process's folder is used as its starting point.
    EXPECT_EQ(paths.paths, (std::vector<std::wstring>{L"\\\\server1", L"\\\\server1"}));
    S::TrustedZoneSettings::TrustedProcess process;
    // Saved into a new object, so the path and digest checked below can only come from the dialog.
    dialog.SaveProcess(process);
    EXPECT_EQ(process.ExecutePath, L"d:\\dir\\");
    EXPECT_EQ(process.ExecuteModuleHash, abcDigest);
    EXPECT_FALSE(process.IsTrustedProcess) << "the flag of the process edited stays";
}

// "Процессы..." reports a failed read with text 165 and the error, a snapshot that does not
// unpack with text 246; a process picked gives its path and digest.
TEST_F(TrustProcDialogTest, RunningProcesses) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    // The hook takes this lock before it touches replies, so it may be called from a thread other
    // than the test's.
    std::mutex lock;
    std::vector<std::pair<std::string, HRESULT>> replies;
    Orvex::ProcessSnapshot snapshot;
    auto entry = boost::make_shared<Orvex::ProcessSnapshot::ProcessEntry>();
    entry->FileName = L"svc.exe";
    entry->FullPath = L"C:\\Program Files\\svc.exe";
    // The digest travels as one 64-bit number, lowest byte first: 0x0807060504030201 must come out
    // as the bytes 1, 2, 3, 4, 5, 6, 7, 8 at the end of the test.
    entry->Value4 = 0x0807060504030201;
    snapshot.Entries = {entry};
    platform::unique_variant good;
    // The good reply is written with the snapshot's own serializer, so the dialog's unpacking is
    // tested on real data and not on a hand-made string.
    ASSERT_TRUE(Orvex::detail::RecordToBytes(
        snapshot, good.get(),
        [](const Orvex::ProcessSnapshot& s, basalt::Serialization::IContainer& c) {
            Orvex::ProcSnapshotSerializer::Write(s, c);
        }));
    std::vector<char> goodBytes;
    ASSERT_TRUE(VariantToBinary(*good.get(), goodBytes));
    // One reply for each press of 101, in order: a failed read, a read that succeeds but does not
    // unpack, and a good snapshot. The hook takes them from the front, so their number and order
    // must match the script.
    replies = {{"", E_ACCESSDENIED},
               {"garbage", S_OK},
               {std::string(goodBytes.begin(), goodBytes.end()), S_OK}};
    Orvex::testing::SetCommandHook(
        *connection.Connector(), [&](Orvex::BLCommand& command, Orvex::CBLConnectorImpl* impl) {
            // Other commands pass through without using up a reply, which would put the three
            // answers out of step with the script.
            if (command.code != 37) return;
            std::scoped_lock guard(lock);
            // Bound to a copy of the pair, not to a reference, because the element is erased on
            // the next line.
            const auto [bytes, hr] = replies.front();
            replies.erase(replies.begin());
            platform::unique_variant value;
            BinaryToVariant(std::vector<char>(bytes.begin(), bytes.end()), value.get());
            // The bytes and the HRESULT are put into the service state cache together, so a
            // failure reaches the dialog by the same way as a good answer.
            impl->GetServiceStateCache().SetPendingTaskSettings(*value.get(), hr);
        });
    Orvex::AddTrustProcDlg dialog(L"localhost", connection);
    UiScript script;
    script.WhenDialog(132, [](DialogDriver& d) { d.Click(101); })
        .AnswerMessageBox(IDOK)
        .WhenDialog(132, [](DialogDriver& d) { d.Click(101); })
        .AnswerMessageBox(IDOK)
        .WhenDialog(132, [](DialogDriver& d) { d.Click(101); })
        .WhenDialog(282,
                    [](DialogDriver& d) {
                        // The snapshot has a single entry, so row 0 is svc.exe. It must be
                        // selected before OK for the process dialog to get its path and digest.
                        CListViewCtrl(d.Item(1081)).SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                        d.Click(IDOK);
                    })
        .WhenDialog(132, [](DialogDriver& d) {
            EXPECT_EQ(d.Text(1083), L"svc.exe");
            EXPECT_EQ(d.Text(1084), L"C:\\Program Files\\");
            d.Click(IDCANCEL);
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    // The hook refers to locals of this test by reference, so it is taken off before they go out
    // of scope.
    Orvex::testing::SetCommandHook(*connection.Connector(), nullptr);
    ASSERT_EQ(script.asked().size(), 2u);
    // Only the beginning is compared, as rfind with position 0 matches at the start or not at all;
    // the error description after the bracket is left open.
    EXPECT_EQ(script.asked()[0].rfind(Box(L"Корвейн", L"Не удалось загрузить параметры. ("), 0), 0u)
        << Utf8(script.asked()[0]);
    EXPECT_EQ(script.asked()[1], Box(L"Корвейн", L"Не удалось распаковать параметры."));
    // The dialog ended with Cancel, yet the digest of the picked process can still be read from
    // the object, as picking it had already stored it.
    EXPECT_EQ(dialog.digest(), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Component enabling by object type with every component present, and by the product's
// components; unchecking "Объект:" enables all.
TEST(AddTrustZoneDialog, ComponentEnabling) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    struct Case {
        LONG type;
        std::vector<LONG> components;
        // One digit for each box in the order just named. "1011" means that all but the script
        // checker are enabled.
        const char* enabled;  // file monitor, script checker, on demand, NetApp
    };
    // A box needs both an object type that suits it and its component in the product. Type 3 with
    // all components gives "1011"; with component 1 alone NetApp drops out and "1010" remains;
    // with none only the scan on demand is left, "0010", as it depends on no component.
    const Case cases[] = {
        {1, {1, 3, 10}, "1011"},  {3, {1, 3, 10}, "1011"},  {4, {1, 3, 10}, "1011"},
        {2, {1, 3, 10}, "1110"},  {5, {1, 3, 10}, "1110"},  {6, {1, 3, 10}, "1110"},
        {7, {1, 3, 10}, "1000"},  {8, {1, 3, 10}, "0010"},  {9, {1, 3, 10}, "0010"},
        {10, {1, 3, 10}, "0010"}, {11, {1, 3, 10}, "0100"}, {0, {1, 3, 10}, "1111"},
        {3, {}, "0010"},          {11, {3}, "0100"},        {3, {1}, "1010"},
    };
    const Rule::Object* none = nullptr;
    static_cast<void>(none);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << ", components " << c.components.size());
        Orvex::product_info info;
        info.Components = c.components;
        // The cases share one connection, so each overwrites the product info of the one before,
        // and does so before its dialog is built.
        connection->GetImpl()->GetServiceStateCache().SetProductInfo(info);
        Rule rule;
        rule.Objects = {boost::make_shared<Rule::Object>(c.type, L"x")};
        // Set in every case, so that where NetApp is disabled the check below shows that the
        // dialog cleared a flag the rule really had.
        rule.ApplyForNetAppMonitor = true;
        const S::SharedList<Rule> rules;
        Orvex::AddTrustZoneDlg dialog(connection, rules);
        dialog.LoadRule(rule);
        UiScript script;
        script
            .WhenDialog(178,
                        [&](DialogDriver& d) {
                            std::string enabled;
                            // The order of the ids fixes the order of the digits in Case::enabled;
                            // here and in the second step they must stay the same.
                            for (int id : {1120, 1094, 1121, 581})
                                enabled += IsWindowEnabled(d.Item(id)) ? '1' : '0';
                            EXPECT_EQ(enabled, c.enabled);
                            for (int id : {1120, 1094, 1121, 581}) {
                                // A disabled box must also be unchecked, or the rule would keep a
                                // component that the user can no longer switch off.
                                if (!IsWindowEnabled(d.Item(id))) {
                                    EXPECT_FALSE(d.Checked(id)) << id;
                                }
                            }
                            // Unchecks "Объект:", after which the object type no longer limits the
                            // boxes.
                            d.Click(1116);
                        })
            .WhenDialog(178, [&](DialogDriver& d) {
                std::string enabled;
                for (int id : {1120, 1094, 1121, 581})
                    enabled += IsWindowEnabled(d.Item(id)) ? '1' : '0';
                std::string expected;
                // The numbers are component ids in the order of the boxes, and -1 marks the scan
                // on demand, which needs none. For type 11 with component 3 the first step expects
                // "0100", but here the result is "0110".
                for (LONG component : {1, 3, -1, 10}) {
                    expected += component < 0 || std::count(c.components.begin(),
                                                            c.components.end(), component)
                                    ? '1'
                                    : '0';
                }
                EXPECT_EQ(enabled, expected) << "without the object only the components count";
                d.Click(IDCANCEL);
            });
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    }
}

// OK is enabled at first even with no component; once a box is toggled it follows the rule;
// the missing object and the missing threat are texts 259 and 282; a rule of threats only with
// one component is confirmed with an empty object.
TEST(AddTrustZoneDialog, OkStateAndMissingNames) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    Orvex::product_info info;
    info.Components = {1, 3, 10};
    connection->GetImpl()->GetServiceStateCache().SetProductInfo(info);
    Rule rule;
    rule.Objects.clear();
    // With no object and these three flags off the rule starts incomplete, which shows that OK is
    // not worked out when the dialog opens.
    rule.ApplyForFileMonitor = rule.ApplyForOnDemandScan = rule.ApplyForScriptChecker = false;
    const S::SharedList<Rule> rules;
    Orvex::AddTrustZoneDlg dialog(connection, rules);
    dialog.LoadRule(rule);
    UiScript script;
    script
        .WhenDialog(178,
                    [](DialogDriver& d) {
                        // OK can be pressed here, so the check on confirming has to catch the
                        // missing object; this gives the first message box.
                        EXPECT_TRUE(IsWindowEnabled(d.Item(IDOK)));
                        d.Click(IDOK);
                    })
        .AnswerMessageBox(IDOK)
        .WhenDialog(178, [](DialogDriver& d) { d.Click(1121); })
        .WhenDialog(178,
                    [](DialogDriver& d) {
                        // The step before toggled 1121, which makes the dialog work out OK again;
                        // a component is now chosen, but the object still has no name.
                        EXPECT_FALSE(IsWindowEnabled(d.Item(IDOK))) << "no object named";
                        // Switches from an object to threats: 1116 is unchecked and 1118 checked,
                        // so the missing name is now that of the threat.
                        d.Click(1116).Click(1118);
                    })
        .WhenDialog(178,
                    [](DialogDriver& d) {
                        EXPECT_FALSE(IsWindowEnabled(d.Item(IDOK))) << "no threat named";
                        // The command is sent straight to the dialog because the button is
                        // disabled. The handler must do its own check and not rely on the button's
                        // state.
                        SendMessageW(d.dialog(), WM_COMMAND, IDOK, 0);
                    })
        .AnswerMessageBox(IDOK)
        .WhenDialog(178,
                    [](DialogDriver& d) {
                        SetWindowTextW(d.Item(1119), L"EICAR*; Worm");
                        // The two clicks leave the box as it was, but have OK worked out again now
                        // that the threat names are filled in.
                        d.Click(1121).Click(1121);
                    })
        .WhenDialog(178, [](DialogDriver& d) {
            EXPECT_TRUE(IsWindowEnabled(d.Item(IDOK)));
            d.Click(IDOK);
        });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    ASSERT_EQ(script.asked().size(), 2u);
    // The order matters: the object was missing on the first OK, the threat on the second, after
    // the object had been unchecked.
    EXPECT_EQ(script.asked()[0], Box(L"Корвейн", L"Необходимо указать имя объекта"));
    EXPECT_EQ(script.asked()[1], Box(L"Корвейн", L"Необходимо указать имя угрозы"));
    Rule saved;
    dialog.SaveRule(saved);
    EXPECT_FALSE(saved.UseObjects);
    // The text is split at the semicolon and the space after it is dropped: "EICAR*; Worm" gives
    // two masks.
    EXPECT_EQ(saved.ThreatNameMasks, (std::vector<std::wstring>{L"EICAR*", L"Worm"}));
    EXPECT_TRUE(saved.ApplyForOnDemandScan);
}

// The chooser's path checks: a folder typed with slashes and doubled separators is stored
// normalised; a file must not end in a separator; script paths refuse masks before the file
// name, the server name included, and an empty text.
TEST(ScanAreaDialog, PathChecks) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    struct Case {
        int radio;
        int edit;
        const wchar_t* typed;
        std::wstring error;  // empty: accepted
        LONG type;
        const wchar_t* path;
    };
    // In the first row slashes turn into backslashes, the doubled one shrinks to one and a folder
    // gets a closing separator: "c:/temp//x" becomes "c:\temp\x\". "c:x" fails, having no
    // separator after the drive. A script path keeps its outer spaces when stored, yet one of
    // blanks alone counts as empty. In refused rows the type and path are not compared.
    const Case cases[] = {
        {1027, 1021, L"c:/temp//x", L"", 3, L"c:\\temp\\x\\"},
        {1027, 1021, L"c:x", L"Путь задан некорректно.", 0, L""},
        {1026, 1020, L"c:\\dir\\file.exe", L"", 4, L"c:\\dir\\file.exe"},
        {1026, 1020, L"c:\\dir\\", L"Путь задан некорректно.", 0, L""},
        {1029, 1022, L" \\\\server\\share\\*.js ", L"", 11, L" \\\\server\\share\\*.js "},
        {1029, 1022, L"\\\\server\\sh*re\\a.js",
         L"Путь задан некорректно. Допускается использовать маску только в конце пути.", 0, L""},
        {1029, 1022, L"\\\\ser*ver\\share\\a.js",
         L"Путь задан некорректно. Допускается использовать маску только в конце пути.", 0, L""},
        {1029, 1022, L" \t",
         L"Внимание! Путь к файлу или URL-адрес скрипта не задан. Пожалуйста, укажите путь к файлу "
         L"или URL-адрес скрипта.",
         0, L""},
        {1029, 1022, L"http://host/a/b*.js", L"", 11, L"http://host/a/b*.js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        Orvex::AddScanAreaDlg<AreaType> chooser(connection, {AreaType::HardDisks},
                                                L"Выбор объекта");
        UiScript script;
        script.WhenDialog(179, [&](DialogDriver& d) { d.Click(c.radio); })
            .WhenDialog(179, [&](DialogDriver& d) {
                // Checked before the text is set, since SetWindowTextW does not need the focus and
                // would hide a radio that failed to move it.
                EXPECT_EQ(d.FocusedId(), c.edit) << "the radio moves the focus to its edit";
                SetWindowTextW(d.Item(c.edit), c.typed);
                d.Click(IDOK);
            });
        if (!c.error.empty()) {
            // A refused path shows the message and leaves the dialog open, so the script needs
            // another step to cancel it; without one DoModal would have nothing to end it.
            script.AnswerMessageBox(IDOK).WhenDialog(179, [&](DialogDriver& d) {
                // For the script field, 1022, the focus after the error is not checked.
                if (c.edit != 1022) {
                    EXPECT_EQ(d.FocusedId(), c.edit) << "the focus on the path";
                }
                d.Click(IDCANCEL);
            });
        }
        const INT_PTR result = chooser.DoModal(nullptr);
        if (c.error.empty()) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(chooser.resultType(), c.type);
            EXPECT_EQ(chooser.resultPath(), c.path);
            // An accepted path must pass without a question, so a message box that still ended in
            // IDOK would fail here.
            EXPECT_TRUE(script.asked().empty());
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(script.asked(), std::vector<std::wstring>{Box(L"Корвейн", c.error)});
        }
    }
}

// The threat list: a name present in the same case is text 645, in another case it is added;
// new names go to the top of the list and the end of the vector; removing several rows removes
// each name once; Cancel keeps the changes in the caller's vector; OK leaves typed text alone.
TEST(ThreatExcludeDialog, EditsTheCallersList) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    // The dialog works on this vector itself. "A" is there twice to show that names already
    // doubled are accepted and can be removed together.
    std::vector<std::wstring> names = {L"A", L"B", L"A"};
    Orvex::ThreatExcludeDlg dialog(connection, names);
    UiScript script;
    script.WhenDialog(158, [](DialogDriver& d) { d.Click(1049).Type(L"B").Click(208); })
        .AnswerMessageBox(IDOK)
        .WhenDialog(158,
                    [](DialogDriver& d) {
                        SetWindowTextW(d.Item(1049), L"b");
                        d.Click(208);
                    })
        .WhenDialog(158,
                    [&](DialogDriver& d) {
                        const HWND list = d.Item(1050);
                        // Three rows at the start and one for "b"; the refused "B" added none. A
                        // failed ASSERT leaves only this step, not the whole test.
                        ASSERT_EQ(CListViewCtrl(list).GetItemCount(), 4);
                        wchar_t text[16] = {};
                        // The new name is row 0 of the list but the last element of the vector, so
                        // a row number must not be used as an index into names.
                        CListViewCtrl(list).GetItemText(0, 0, text, 16);
                        EXPECT_STREQ(text, L"b");
                        EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"B", L"A", L"b"}));
                        // The two rows of "A".
                        for (int row = 0; row < 4; ++row) {
                            // The rows are found by their text, because the new row on top has
                            // moved the others down.
                            CListViewCtrl(list).GetItemText(row, 0, text, 16);
                            if (std::wstring(text) == L"A")
                                CListViewCtrl(list).SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                        }
                        SetFocus(list);
                        d.Click(338);
                    })
        .WhenDialog(158, [](DialogDriver& d) {
            // Two of the four rows went with the two "A" entries, and the vector must lose both as
            // well.
            EXPECT_EQ(CListViewCtrl(d.Item(1050)).GetItemCount(), 2);
            SetWindowTextW(d.Item(1049), L"typed");
            d.Click(IDCANCEL);
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(script.asked(),
              std::vector<std::wstring>{
                  Box(L"Корвейн", L"Угроза с таким именем уже присутствует в списке.")});
    // Cancel ends the dialog but undoes nothing: "b" stays, both "A" stay removed, and the text
    // "typed" was never added.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"B", L"b"}));
}

// OK with a name still typed ends the dialog without adding it.
TEST(ThreatExcludeDialog, OkLeavesTheTypedNameOut) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    std::vector<std::wstring> names = {L"A"};
    Orvex::ThreatExcludeDlg dialog(connection, names);
    UiScript script;
    // Typed as a user would do it, with no press of the add button 208, so OK alone decides what
    // becomes of the name.
    script.WhenDialog(158, [](DialogDriver& d) { d.Click(1049).Type(L"B").Click(IDOK); });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(names, std::vector<std::wstring>{L"A"});
}

// The object shown first selects its radio, so OK takes it as it is; a folder, a file or a script
// whose radio was left unchecked would keep the dialog open.
TEST(ScanAreaDialog, InitialObjectSelectsItsRadio) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    // FolderPath and Folder select the same radio and both come back as type 3 with a closing
    // separator, so "C:\a" returns as "C:\a\". The null path of NetworkPlaces means that its
    // result path is not compared.
    const struct {
        AreaType type;
        const wchar_t* path;
        int radio;
        LONG resultType;
        const wchar_t* resultPath;
    } cases[] = {
        {AreaType::FolderPath, L"C:\\a", 1027, 3, L"C:\\a\\"},
        {AreaType::Folder, L"C:\\a\\", 1027, 3, L"C:\\a\\"},
        {AreaType::File, L"C:\\a\\b.exe", 1026, 4, L"C:\\a\\b.exe"},
        {AreaType::Script, L"C:\\s\\*.js", 1029, 11, L"C:\\s\\*.js"},
        {AreaType::NetworkPlaces, L"", 1028, 7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        Orvex::AddScanAreaDlg<AreaType> chooser(
            connection, {AreaType::HardDisks, AreaType::NetworkPlaces}, L"Выбор объекта");
        // Set before DoModal, as the radio is chosen from it when the dialog opens.
        chooser.SetObject(c.type, c.path);
        std::vector<int> checked;
        UiScript script;
        script.WhenDialog(179, [&](DialogDriver& d) {
            // All checked radios are gathered and compared with a list of one, so a second radio
            // left checked fails as well as a missing one.
            for (int id : {1028, 1027, 1026, 1029}) {
                if (d.Checked(id)) checked.push_back(id);
            }
            d.Click(IDOK);
        });
        ASSERT_EQ(chooser.DoModal(nullptr), IDOK);
        EXPECT_EQ(checked, std::vector<int>{c.radio});
        EXPECT_EQ(chooser.resultType(), c.resultType);
        if (c.resultPath != nullptr) {
            EXPECT_EQ(chooser.resultPath(), c.resultPath);
        }
    }
}

// A cancelled folder browse keeps the text in the folder field; a chosen folder replaces it.
TEST(ScanAreaDialog, FolderBrowse) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    Orvex::AddScanAreaDlg<AreaType> chooser(connection, {AreaType::HardDisks}, L"Выбор объекта");
    chooser.SetObject(AreaType::Folder, L"C:\\typed\\");
    UiScript script;
    script.WhenDialog(179, [](DialogDriver& d) { d.Click(101); })
        .Answer(ui_host::QuestionKind::kBrowseFolder, {FALSE, L""})
        .WhenDialog(179,
                    [](DialogDriver& d) {
                        // The FALSE answer stands for a cancelled browse; its empty path must not
                        // reach the field.
                        EXPECT_EQ(d.Text(1021), L"C:\\typed\\");
                        d.Click(101);
                    })
        .Answer(ui_host::QuestionKind::kBrowseFolder, {TRUE, L"D:\\chosen"})
        .WhenDialog(179, [](DialogDriver& d) {
            EXPECT_EQ(d.Text(1021), L"D:\\chosen");
            d.Click(IDOK);
        });
    ASSERT_EQ(chooser.DoModal(nullptr), IDOK);
    EXPECT_EQ(chooser.resultType(), 3);
    // The field showed the folder as it was chosen; the closing separator is added only when OK
    // takes the result.
    EXPECT_EQ(chooser.resultPath(), L"D:\\chosen\\");
}

// The duplicate check leaves out only the rule being changed: confirmed unchanged it passes,
// changed into another rule of the list it is text 843, and a new rule like a listed one too.
TEST(AddTrustZoneDialog, DuplicatesLeaveOutTheChangedRule) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    Orvex::product_info info;
    info.Components = {1, 3, 10};
    connection->GetImpl()->GetServiceStateCache().SetProductInfo(info);
    S::SharedList<Rule> rules;
    for (const wchar_t* path : {L"C:\\a\\", L"C:\\b\\"}) {
        auto rule = boost::make_shared<Rule>();
        rule->Objects = {boost::make_shared<Rule::Object>(3, path)};
        // A folder has its script checker box disabled and unchecked, as ComponentEnabling shows,
        // so the listed rules need the flag off to equal what the dialog builds.
        rule->ApplyForScriptChecker = false;
        rules.push_back(rule);
    }
    // Makes the second rule differ from its loaded copy in Enabled alone, which the last case
    // needs.
    rules[1]->Enabled = false;
    // Loading rule 1 while changing rule 1 compares it only with rule 0, whose path differs, so it
    // passes. Loading rule 0 while changing rule 1 finds rule 0. A new rule like rule 1 is found
    // although the listed one is disabled, so Enabled does not count in the comparison.
    const struct {
        const char* name;
        int changed;  // -1: a new rule
        int loaded;
        bool refused;
    } cases[] = {
        {"changed, unchanged", 1, 1, false},
        {"changed into the other", 1, 0, true},
        {"new, like a listed one but for Enabled", -1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Orvex::AddTrustZoneDlg dialog(connection, rules);
        // A copy, so setting Enabled on it does not touch the rule in the list.
        Rule loaded = *rules[static_cast<std::size_t>(c.loaded)];
        loaded.Enabled = true;
        dialog.LoadRule(loaded);
        // The rule to leave out is given by its address in the list, as the loaded copy has
        // another one. A new rule has no such address, and -1 must not be used as an index.
        if (c.changed >= 0) dialog.SetChangedRule(rules[static_cast<std::size_t>(c.changed)].get());
        UiScript script;
        script.WhenDialog(178, [](DialogDriver& d) { d.Click(IDOK); });
        if (c.refused) {
            script.AnswerMessageBox(IDOK).WhenDialog(178,
                                                     [](DialogDriver& d) { d.Click(IDCANCEL); });
        }
        // After the duplicate message the dialog stays open, so a refused case ends through the
        // extra Cancel step.
        EXPECT_EQ(dialog.DoModal(nullptr), c.refused ? IDCANCEL : IDOK);
        EXPECT_EQ(script.asked(), c.refused
                                      ? std::vector<std::wstring>{Box(
                                            L"Корвейн", L"Добавляемое исключение уже существует.")}
                                      : std::vector<std::wstring>{});
    }
}

// The component column: each component in its order, file monitoring and script checking only
// when the product has them, the ICAP flag never.
TEST(TrustedZoneTexts, ComponentText) {
    // In the second row all four shown components are set, but the product has neither file
    // monitoring nor script checking, so only the scan on demand and NetApp remain; these two have
    // no product check. The last row sets ICAP alone and gives an empty text.
    const struct {
        bool fileMonitor, onDemand, scriptChecker, netApp, icap;
        bool hasFileMonitor, hasScriptChecker;
        const wchar_t* text;
    } cases[] = {
        {true, true, true, true, true, true, true,
         L"Постоянная защита файлов, Проверка по требованию, Проверка скриптов, Монитор "
         L"хранилищ NetApp"},
        {true, true, true, true, false, false, false,
         L"Проверка по требованию, Монитор хранилищ NetApp"},
        {true, false, false, false, false, true, false, L"Постоянная защита файлов"},
        {false, false, true, false, false, true, true, L"Проверка скриптов"},
        {false, false, false, false, true, true, true, L""},
    };
    for (const auto& c : cases) {
        Rule rule;
        rule.ApplyForFileMonitor = c.fileMonitor;
        rule.ApplyForOnDemandScan = c.onDemand;
        rule.ApplyForScriptChecker = c.scriptChecker;
        rule.ApplyForNetAppMonitor = c.netApp;
        rule.ApplyForICAPScanner = c.icap;
        EXPECT_EQ(Orvex::ComponentText(rule, c.hasFileMonitor, c.hasScriptChecker), c.text)
            << Utf8(c.text);
    }
}

// The four dialogs as they open: the trusted process being changed, the rule with its object and
// threats, the object chooser on a folder and the threat list.
TEST(TrustedZoneDialogs, Layouts) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    Orvex::product_info info;
    info.Components = {1, 3, 10};
    connection->GetImpl()->GetServiceStateCache().SetProductInfo(info);
    std::string dump;
    // Makes a script step that adds the dialog's description under a title and cancels it. The
    // inner lambda outlives this call, so it takes the title pointer by value; that is fine for
    // the string literals used here.
    const auto describe = [&dump](const char* title) {
        return [&dump, title](DialogDriver& d) {
            dump += std::string(title) + ":\n" + Utf8(ui_host::Describe(d.dialog()));
            d.Click(IDCANCEL);
        };
    };
    {
        // Each dialog has its own block, so its script is gone before the next one is created.
        Orvex::AddTrustProcDlg dialog(L"localhost", connection);
        dialog.LoadProcess(
            S::TrustedZoneSettings::TrustedProcess(L"tool.exe", L"C:\\tools\\", {1, 2}, 2, true));
        UiScript script;
        script.WhenDialog(132, describe("trusted process"));
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    }
    {
        Rule rule;
        rule.Objects = {boost::make_shared<Rule::Object>(3, L"C:\\data\\")};
        rule.UseThreatNameMasks = true;
        rule.ThreatNameMasks = {L"EICAR*", L"Worm.*"};
        rule.Description = L"комментарий";
        const S::SharedList<Rule> rules;
        Orvex::AddTrustZoneDlg dialog(connection, rules);
        dialog.LoadRule(rule);
        UiScript script;
        script.WhenDialog(178, describe("exclusion rule"));
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    }
    {
        Orvex::AddScanAreaDlg<AreaType> chooser(
            connection, {AreaType::HardDisks, AreaType::NetworkPlaces}, L"Выбор объекта");
        chooser.SetObject(AreaType::Folder, L"C:\\data\\");
        UiScript script;
        script.WhenDialog(179, describe("object chooser"));
        EXPECT_EQ(chooser.DoModal(nullptr), IDCANCEL);
    }
    {
        std::vector<std::wstring> names = {L"EICAR*", L"Worm.*"};
        Orvex::ThreatExcludeDlg dialog(connection, names);
        UiScript script;
        script.WhenDialog(158, describe("threat list"));
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    }
    // The four descriptions are compared as one text, so the order of the blocks above is part of
    // the expected result.
    EXPECT_EQ(dump, snapcore_test::Golden("trusted_zone_dialogs.tree", dump));
}

// The mode stays 0 (replace) without a change; cancelling asks text 602 and posts WM_APP+29 to
// the sheet on OK.
TEST(ModeImportPage, DefaultModeAndCancelQuestion) {
    const Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"");
    Orvex::TrustedZoneImportPropertySheet sheet(connection);
    Orvex::ModeImportPage page(&sheet);
    HPROPSHEETPAGE pages[] = {page.Create()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // PSH_MODELESS makes PropertySheetW return the window at once instead of running its own loop,
    // so the test can go on and send messages itself.
    header.dwFlags = PSH_WIZARD | PSH_MODELESS;
    header.nPages = 1;
    // The array holds page handles, not page structures, which fits the flags, as
    // PSH_PROPSHEETPAGE is not set.
    header.phpage = pages;
    const HWND wizard = reinterpret_cast<HWND>(PropertySheetW(&header));
    ASSERT_NE(wizard, nullptr);
    // Handles the messages queued while the wizard was created before its page is examined.
    snapcore_test::Pump();
    const HWND shown = PropSheet_GetCurrentPageHwnd(wizard);
    EXPECT_EQ(IsDlgButtonChecked(shown, 566), BST_CHECKED);
    EXPECT_EQ(page.mode(), 0);
    // The opposite value is set first, so the 0 seen afterwards must have been written by
    // OnWizardNext from the page's mode.
    sheet.SetAdd(1);
    page.OnWizardNext();
    EXPECT_EQ(sheet.add(), 0);
    {
        UiScript script;
        script.AnswerMessageBox(IDOK);
        // The notification a property sheet sends to its page when the user cancels; sent by hand,
        // it needs no press of the wizard's own button.
        NMHDR query{wizard, 0, PSN_QUERYCANCEL};
        SendMessageW(shown, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&query));
        EXPECT_EQ(script.asked(),
                  std::vector<std::wstring>{Box(L"Корвейн",
                                                L"Вы действительно хотите прервать работу мастера "
                                                L"импорта параметров приложения?")});
        // The message is posted, not sent, so it is looked for in the wizard's queue. The filter
        // admits only this number, and PM_REMOVE takes it out so that the last Pump does not
        // deliver it.
        MSG msg{};
        EXPECT_TRUE(PeekMessageW(&msg, wizard, WM_APP + 29, WM_APP + 29, PM_REMOVE));
    }
    // A modeless sheet is destroyed by its creator. This is done while page and sheet still exist,
    // and Pump then handles what is left in the queue.
    DestroyWindow(wizard);
    snapcore_test::Pump();
}

}  // namespace
