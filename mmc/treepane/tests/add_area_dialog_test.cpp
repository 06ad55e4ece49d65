// The add-area dialog run modally: typed paths checked and refused with their messages, paths
// of a remote computer's administrative shares stored as its drive paths, several paths, an
// unchanged edit, areas already in the scope, titles and the NetApp form.
#include "add_area_dialog.h"

#include "area_node_kind.h"
#include "golden.h"
#include "module.h"

#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Orvex::TreePane::CAddAreaDlg;
using Orvex::TreePane::ComponentPath;
using Orvex::TreePane::CSettingsTree;
using Orvex::TreePane::LoadText;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;

// Runs the add-area dialog through DoModal with steps registered beforehand for its template, 220,
// or 262 for the NetApp form. An accepted entry closes the dialog, and GetResult then returns the
// kind of area and fills in its paths, split into components. A refused entry raises a message box
// and leaves the dialog open, so such scripts go on with an answer and a second dialog step that
// cancels. The dialog is also given a settings tree of the same task type, against which it checks
// for areas already included.
constexpr LONG kOnDemand = 0x2000 | 1;
constexpr LONG kOnAccess = 4097;
constexpr LONG kNetApp = 513;

// A scope tree for the task with two fixed drives, C: and D:, the drives used by the typed paths
// below.
CSettingsTree Model(LONG taskType) {
    CSettingsTree model;
    model.Init(taskType, {{Orvex::TreePane::kNodeFixedDrive, L"C:"},
                          {Orvex::TreePane::kNodeFixedDrive, L"D:"}});
    return model;
}

// Gives wide text in the printable form of the test library, for use in narrow failure messages.
std::string Narrow(const std::wstring& text) { return testing::PrintToString(text); }

// Catches malformed paths let through, valid ones refused, the wrong message, and typed
// administrative-share paths of the managed computer kept as UNC paths.
TEST(AddAreaDialog, TypedPaths) {
    // The refusal decides which half of a row counts: when it is not 0, the last three members are
    // unused and stay empty, and the field is compared with the typed text instead.
    struct Case {
        const char* label;
        LONG task;
        const wchar_t* computer;  // null: the local computer
        int radio;                // 269 folder, 270 file
        std::wstring typed;
        UINT refusal;                      // 0: accepted
        std::wstring stored;               // the field after OK
        long kind;                         // GetResult's kind
        std::vector<ComponentPath> paths;  // GetResult's paths
    };
    // Text 5069 answers a path of the wrong form, 5070 a forbidden character such as a second
    // colon, a bar or an angle bracket. A mask is allowed in the last component only, and only on
    // demand. An accepted path is stored in quotes, and a root's backslash yields no component.
    // With the computer SRV, \\srv\c$\temp becomes c:\temp, so the name is matched without regard
    // to case and the drive letter stays as typed. A plain share remains one component ending in a
    // backslash.
    const Case cases[] = {
        {"drive", kOnDemand, nullptr, 269, L"C:", 0, L"\"C:\"", 2, {{L"C:"}}},
        {"drive root", kOnDemand, nullptr, 269, L"C:\\", 0, L"\"C:\\\"", 2, {{L"C:"}}},
        {"digit drive", kOnDemand, nullptr, 269, L"1:\\x", 5069, L"", 0, {}},
        {"accented drive", kOnDemand, nullptr, 269, L"é:\\x", 5069, L"", 0, {}},
        {"second colon", kOnDemand, nullptr, 269, L"C:\\a:b", 5070, L"", 0, {}},
        {"unc colon", kOnDemand, nullptr, 269, L"\\\\srv\\a:b", 5070, L"", 0, {}},
        {"bar", kOnDemand, nullptr, 269, L"C:\\a|b", 5070, L"", 0, {}},
        {"angle", kOnDemand, nullptr, 269, L"C:\\a<b", 5070, L"", 0, {}},
        {"mask on demand",
         kOnDemand,
         nullptr,
         269,
         L"C:\\*.tmp",
         0,
         L"\"C:\\*.tmp\"",
         2,
         {{L"C:", L"*.tmp"}}},
        {"mask on access", kOnAccess, nullptr, 269, L"C:\\*.tmp", 5069, L"", 0, {}},
        {"inner mask", kOnDemand, nullptr, 269, L"C:\\*\\x", 5069, L"", 0, {}},
        {"dot dot", kOnDemand, nullptr, 269, L"C:\\..\\x", 5069, L"", 0, {}},
        {"blank in a path",
         kOnDemand,
         nullptr,
         269,
         L"C:\\Program Files\\x",
         0,
         L"\"C:\\Program Files\\x\"",
         2,
         {{L"C:", L"Program Files", L"x"}}},
        {"two quoted",
         kOnDemand,
         nullptr,
         269,
         L"\"C:\\a b\" \"D:\\c\"",
         0,
         L"\"C:\\a b\" \"D:\\c\"",
         2,
         {{L"C:", L"a b"}, {L"D:", L"c"}}},
        {"admin share",
         kOnDemand,
         L"SRV",
         269,
         L"\\\\srv\\c$\\temp",
         0,
         L"\"c:\\temp\"",
         2,
         {{L"c:", L"temp"}}},
        {"other share",
         kOnDemand,
         L"SRV",
         269,
         L"\\\\srv\\share\\temp",
         0,
         L"\"\\\\srv\\share\\temp\"",
         2,
         {{L"\\\\srv\\share\\temp\\"}}},
        {"empty", kOnDemand, nullptr, 269, L"", 5069, L"", 0, {}},
        {"file",
         kOnDemand,
         nullptr,
         270,
         L"C:\\x.txt",
         0,
         L"\"C:\\x.txt\"",
         1,
         {{L"C:", L"x.txt"}}},
        {"file inner mask", kOnDemand, nullptr, 270, L"C:\\*\\x.txt", 5069, L"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSettingsTree model = Model(c.task);
        // A null computer name goes together with the flag for the local computer. The 0 and the
        // null path at the end mean that an area is added, not edited.
        CAddAreaDlg dialog(c.task, true, model, c.computer == nullptr, c.computer, 0, nullptr);
        UiScript script;
        std::wstring stored;
        script.WhenDialog(220, [&](DialogDriver& d) {
            const int edit = c.radio == 269 ? 272 : 274;
            // The radio button comes first, since the choice enables the field that belongs to it:
            // 272 for a folder, 274 for a file.
            d.Click(c.radio).Click(edit);
            // Note: the driver types "$" as the key of its code, VK_HOME; such text is set.
            if (c.typed.find(L'$') != std::wstring::npos) {
                SetDlgItemTextW(d.dialog(), edit, c.typed.c_str());
            } else {
                d.Type(c.typed);
            }
            d.Click(IDOK);
        });
        if (c.refusal != 0) {
            // The dialog is still open after the message box, so a second step for the same
            // template reads the field and then cancels. Without the cancel DoModal would not
            // return.
            script.AnswerMessageBox(IDOK).WhenDialog(220, [&](DialogDriver& d) {
                stored = d.Text(c.radio == 269 ? 272 : 274);
                d.Click(IDCANCEL);
            });
        }
        const INT_PTR result = dialog.DoModal(nullptr);
        if (c.refusal != 0) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(script.asked().size(), 1u);
            // The script records a message box as its caption and its text with a bar between
            // them; 5051 is the caption.
            const std::wstring expected =
                L"message box: " + LoadText(5051) + L" | " + LoadText(c.refusal);
            EXPECT_EQ(script.asked()[0], expected) << Narrow(script.asked()[0]);
            EXPECT_EQ(stored, c.typed) << "the typed text stays";
            continue;
        }
        EXPECT_EQ(result, IDOK);
        // No question may have been raised on the way to an accepted path.
        EXPECT_TRUE(script.asked().empty());
        EXPECT_EQ(c.radio == 269 ? dialog.folderText() : dialog.fileText(), c.stored);
        std::vector<ComponentPath> paths;
        // The kind follows the radio button: 2 for a folder, 1 for a file. Several quoted paths
        // give one kind and several entries in paths.
        EXPECT_EQ(dialog.GetResult(paths), c.kind);
        EXPECT_EQ(paths, c.paths);
    }
}

// An area with an entry of its own is refused with the task's text; a predefined area gives
// its kind and an empty path.
TEST(AddAreaDialog, AlreadyIncludedAndPredefined) {
    for (const LONG task : {kOnDemand, kOnAccess}) {
        SCOPED_TRACE(task);
        CSettingsTree model = Model(task);
        // Puts C:\data into the tree as a folder, the same place the script types below.
        auto node = model.FindOrCreateNode(2, ComponentPath{L"C:", L"data"}, true);
        ASSERT_NE(node, nullptr);
        // The flag gives the node an entry of its own, the condition for the refusal tested here.
        node->isExplicit = true;
        CAddAreaDlg dialog(task, true, model, true, nullptr, 0, nullptr);
        UiScript script;
        script
            .WhenDialog(
                220, [](DialogDriver& d) { d.Click(269).Click(272).Type(L"C:\\data").Click(IDOK); })
            .AnswerMessageBox(IDOK)
            .WhenDialog(220, [](DialogDriver& d) { d.Click(IDCANCEL); });
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
        ASSERT_EQ(script.asked().size(), 1u);
        // On access has its own wording, 5207; on demand uses 5067.
        const std::wstring text = LoadText(task == kOnAccess ? 5207 : 5067);
        // Searches for the text within the question, so the caption plays no part in this case.
        EXPECT_NE(script.asked()[0].find(text), std::wstring::npos);

        // The same tree, which still holds C:\data, must not hinder a predefined area.
        CAddAreaDlg predefined(task, true, model, true, nullptr, 0, nullptr);
        UiScript choose;
        // OK is pressed with nothing touched, so this also covers the initial state: the
        // predefined list is chosen, with its first entry selected.
        choose.WhenDialog(220, [](DialogDriver& d) { d.Click(IDOK); });
        EXPECT_EQ(predefined.DoModal(nullptr), IDOK);
        std::vector<ComponentPath> paths;
        EXPECT_EQ(predefined.GetResult(paths), 6) << "the first entry, my computer";
        // A predefined area gives one empty path and not an empty list, so a caller that loops
        // over the paths still gets one area to add.
        EXPECT_EQ(paths, std::vector<ComponentPath>{ComponentPath{}});
    }
}

// Titles by task, kind of entry and mode; the list's entries by task; an unchanged edit
// closes with IDCANCEL and a changed one with IDOK.
TEST(AddAreaDialog, TitlesListsAndEdits) {
    struct Case {
        LONG task;
        bool isArea;
        bool editing;
        UINT title;  // 0: the template's caption
        int topic;
    };
    // The title depends on all three inputs, the help topic only on the task and on area or
    // exclusion: 11189 stands both for editing and for adding an on-access area.
    const Case cases[] = {
        {kOnAccess, true, true, 5040, 11189},   {kOnDemand, true, true, 5042, 11191},
        {kOnAccess, false, true, 5041, 11192},  {kOnDemand, false, true, 5043, 11193},
        {kOnAccess, true, false, 5039, 11189},  {kOnDemand, true, false, 0, 11191},
        {kOnAccess, false, false, 5038, 11192}, {kOnDemand, false, false, 5074, 11193},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.task << " " << c.isArea << " " << c.editing);
        CSettingsTree model = Model(c.task);
        const ComponentPath path{L"C:", L"data"};
        // Editing passes kind 2 and the present path, adding passes 0 and null.
        CAddAreaDlg dialog(c.task, c.isArea, model, true, nullptr, c.editing ? 2 : 0,
                           c.editing ? &path : nullptr);
        EXPECT_EQ(dialog.GetHelpTopic(), c.topic);
        UiScript script;
        std::wstring title;
        std::vector<std::wstring> entries;
        std::wstring field;
        script.WhenDialog(220, [&](DialogDriver& d) {
            wchar_t text[128] = {};
            GetWindowTextW(d.dialog(), text, 128);
            title = text;
            // The entries are read while the dialog is open and in the order shown, which is part
            // of the expectation.
            const HWND list = d.Item(271);
            const auto count = SendMessageW(list, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                wchar_t entry[64] = {};
                SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(entry));
                entries.push_back(entry);
            }
            field = d.Text(272);
            d.Click(IDOK);
        });
        const INT_PTR result = dialog.DoModal(nullptr);
        EXPECT_EQ(title, c.title != 0 ? LoadText(c.title) : L"Добавление области проверки");
        // The network entry exists on access only; on demand has startup objects, shared folders
        // and system memory in its place.
        const std::vector<std::wstring> expected =
            c.task == kOnAccess
                ? std::vector<std::wstring>{L"Мой компьютер", L"Жесткие диски", L"Съемные диски",
                                            L"Сетевое окружение"}
                : std::vector<std::wstring>{L"Мой компьютер",        L"Жесткие диски",
                                            L"Съемные диски",        L"Объекты автозапуска",
                                            L"Папки общего доступа", L"Системная память"};
        EXPECT_EQ(entries, expected);
        // The field and the result are checked for editing only. The path is shown without quotes,
        // and pressing OK on it unchanged must count as no edit.
        if (c.editing) {
            EXPECT_EQ(field, L"C:\\data");
            EXPECT_EQ(result, IDCANCEL) << "nothing changed";
        }
    }
    CSettingsTree model = Model(kOnDemand);
    const ComponentPath path{L"C:", L"data"};
    CAddAreaDlg changed(kOnDemand, true, model, true, nullptr, 2, &path);
    UiScript script;
    script.WhenDialog(220, [](DialogDriver& d) {
        // The field already holds C:\data, so it is emptied before typing; otherwise the new path
        // would be combined with the old one.
        SetDlgItemTextW(d.dialog(), 272, L"");
        d.Click(272).Type(L"C:\\other").Click(IDOK);
    });
    EXPECT_EQ(changed.DoModal(nullptr), IDOK);
    std::vector<ComponentPath> paths;
    EXPECT_EQ(changed.GetResult(paths), 2);
    // The edited area keeps its kind, 2, and gives only the new path, with nothing of the old one.
    EXPECT_EQ(paths, (std::vector<ComponentPath>{{L"C:", L"other"}}));
}

// What a person and a screen reader get of the on-demand dialog editing a folder: its title,
// the three choices with the folder's chosen, and the fields the choice enables.
TEST(AddAreaDialog, EditingAFolderGolden) {
    CSettingsTree model = Model(kOnDemand);
    const ComponentPath path{L"C:", L"Data"};
    CAddAreaDlg dialog(kOnDemand, true, model, true, nullptr, 2, &path);
    // The dialog is run here and captured as text, which is then compared as a whole with the
    // stored tree. An intended change to its controls therefore needs the stored text updated too.
    const std::string tree = pane_test::ModalTreeOf(dialog, 220);
    EXPECT_EQ(tree, pane_test::Golden("ods_add_area_dialog.tree", tree));
}

// The NetApp form trims the server's name and refuses one with a volume.
TEST(AddAreaDialog, NetAppServer) {
    struct Case {
        std::wstring typed;
        bool accepted;
        std::wstring stored;
    };
    // Blanks around the name are dropped, so "  filer1  " gives "filer1". Blanks alone leave
    // nothing and are refused, just as a name followed by a volume is.
    const Case cases[] = {
        {L"  filer1  ", true, L"filer1"}, {L"filer1\\vol0", false, L""}, {L"   ", false, L""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        CSettingsTree model = Model(kNetApp);
        CAddAreaDlg dialog(kNetApp, true, model, true, nullptr, 0, nullptr);
        UiScript script;
        // The NetApp form has a template of its own, 262, with the server's name in field 276.
        script.WhenDialog(262, [&](DialogDriver& d) { d.Click(276).Type(c.typed).Click(IDOK); });
        if (!c.accepted) {
            // As with the other form, a refusal leaves the dialog open, and the extra step closes
            // it.
            script.AnswerMessageBox(IDOK).WhenDialog(262,
                                                     [](DialogDriver& d) { d.Click(IDCANCEL); });
        }
        EXPECT_EQ(dialog.DoModal(nullptr), c.accepted ? IDOK : IDCANCEL);
        if (!c.accepted) {
            ASSERT_EQ(script.asked().size(), 1u);
            // Both refusals use the text for a path of the wrong form.
            EXPECT_NE(script.asked()[0].find(LoadText(5069)), std::wstring::npos);
            continue;
        }
        EXPECT_EQ(dialog.serverText(), c.stored);
        std::vector<ComponentPath> paths;
        // A server has the kind 18, and its trimmed name is the single component of the single
        // path.
        EXPECT_EQ(dialog.GetResult(paths), 18);
        EXPECT_EQ(paths, std::vector<ComponentPath>{ComponentPath{c.stored}});
    }
}

}  // namespace
