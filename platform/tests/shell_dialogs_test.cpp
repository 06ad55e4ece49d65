// File and folder dialogs, shell actions and help: answered through the question seam by a
// script, or by our own path dialog driven as a person would.
#include "idle_steps.h"
#include "ui_test_support.h"

#include "ui_host/modal_loop.h"
#include "ui_host/questions.h"

#include "testing/temp_folder.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/ui_script.h"
#include "user/common_dialogs.h"
#include "user/dialog.h"
#include "user/html_help.h"
#include "user/message_box.h"
#include "user/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::Answer;
using platform::ui_host::Question;
using platform::ui_host::QuestionKind;

// Enter types into this control id in the file dialogs and in the folder dialog alike.
constexpr int kPathEdit = 0x480;

// Owns the two text buffers that ofn points into, so it has to outlive the dialog call that writes
// there. The pointers in ofn are raw: a copy of the struct would still point at the buffers of its
// source. Tests change single fields of ofn after construction to build their case.
struct FileBuffers {
    std::vector<WCHAR> file = std::vector<WCHAR>(260, 0);
    std::vector<WCHAR> title = std::vector<WCHAR>(260, 0);
    OPENFILENAMEW ofn{};
    explicit FileBuffers(DWORD flags, const wchar_t* initial = L"") {
        // At most 259 characters go into 260 zeroed ones, so the last one stays NUL however long
        // the initial name is.
        std::wcsncpy(file.data(), initial, file.size() - 1);
        ofn.lStructSize = sizeof ofn;
        // Label and pattern alternate, each ended by a NUL. The literal's own closing NUL then
        // gives the empty text that ends the list.
        ofn.lpstrFilter = L"(*.xml)\0*.xml\0Все файлы\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        ofn.lpstrFileTitle = title.data();
        ofn.nMaxFileTitle = static_cast<DWORD>(title.size());
        ofn.Flags = flags;
    }
    std::wstring File() const { return file.data(); }
};

// Leaves file and folder dialogs to our own dialog and answers message boxes from a list.
class PersonAnswers {
public:
    explicit PersonAnswers(std::vector<int> boxes) : boxes_(std::move(boxes)) {
        // The handler captures this, so the object must stay where it was built until the
        // destructor puts the previous handler back.
        before_ = platform::ui_host::SetQuestionHandler(
            [this](const Question& q) -> std::optional<Answer> {
                // No answer means the question is declined, which lets the real dialog open and
                // wait for the idle steps.
                if (q.kind != QuestionKind::kMessageBox) return std::nullopt;
                texts.push_back(q.text);
                // A list that is used up, or was empty from the start, answers OK, so a test
                // without a particular box in mind can pass {}.
                if (boxes_.empty()) return Answer{IDOK, L""};
                const int button = boxes_.front();
                boxes_.erase(boxes_.begin());
                return Answer{button, L""};
            });
    }
    ~PersonAnswers() { platform::ui_host::SetQuestionHandler(std::move(before_)); }
    std::vector<std::wstring> texts;

private:
    std::vector<int> boxes_;
    platform::ui_host::QuestionHandler before_;
};

// Types the path into the open dialog of the caption and presses Enter.
std::function<void()> Enter(const wchar_t* caption, std::wstring path) {
    // The step runs later, while the dialog call is still waiting, so the window is looked up then
    // and the path is held by value. The caption is kept as a bare pointer and must live as long
    // as the step, which string literals do.
    return [caption, path] {
        const HWND dialog = FindWindowW(L"#32770", caption);
        // A failure here leaves just this step; the test body goes on.
        ASSERT_NE(dialog, nullptr);
        SetDlgItemTextW(dialog, kPathEdit, path.c_str());
        DialogDriver(dialog).Press(VK_RETURN);
    };
}

// A scripted answer fills the caller's buffers: the path, the name's and extension's offsets,
// the title; a default extension goes on a name without one; the question names the dialog.
TEST(FileDialogs, ScriptedAnswersFillTheBuffers) {
    UiScript script;
    // One answer for each of the three dialog calls below, in the same order.
    script.Answer(QuestionKind::kOpenFile, {TRUE, L"C:\\Данные\\policy.xml"})
        .Answer(QuestionKind::kSaveFile, {TRUE, L"C:\\out\\export"})
        .Answer(QuestionKind::kSaveFile, {FALSE, L""});
    FileBuffers open(OFN_FILEMUSTEXIST | OFN_EXPLORER);
    open.ofn.lpstrTitle = L"Импорт";
    ASSERT_TRUE(GetOpenFileNameW(&open.ofn));
    EXPECT_EQ(open.File(), L"C:\\Данные\\policy.xml");
    // "C:\" is 3 characters, the folder 6 and its backslash 1, so the name starts at 10. "policy."
    // is 7 more, which puts the extension at 17.
    EXPECT_EQ(open.ofn.nFileOffset, 10);
    EXPECT_EQ(open.ofn.nFileExtension, 17);
    EXPECT_EQ(std::wstring(open.title.data()), L"policy.xml");

    FileBuffers save(OFN_CREATEPROMPT, L"старое.xml");
    save.ofn.lpstrDefExt = L"xml";
    ASSERT_TRUE(GetSaveFileNameW(&save.ofn));
    EXPECT_EQ(save.File(), L"C:\\out\\export.xml");

    FileBuffers cancelled(0, L"keep.xml");
    // Cancelling and failing both return FALSE. The extended error tells them apart: 0 means the
    // person cancelled, and the initial name is then left in the buffer.
    EXPECT_FALSE(GetSaveFileNameW(&cancelled.ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cancelled.File(), L"keep.xml");
    ASSERT_EQ(script.asked().size(), 3u);
    // The log reads "kind: title | initial name". This call had a title and no name, the next one
    // a name and no title, hence the gap after its colon.
    EXPECT_EQ(script.asked()[0], L"open file: Импорт | ");
    EXPECT_EQ(script.asked()[1], L"save file:  | старое.xml");
}

// The question carries the dialog's filter up to the empty text that ends it.
TEST(FileDialogs, QuestionCarriesTheFilter) {
    std::wstring filter;
    // A handler of its own takes the place of UiScript here, because the test needs the raw filter
    // of the question.
    auto before =
        platform::ui_host::SetQuestionHandler([&](const Question& q) -> std::optional<Answer> {
            filter = q.filter;
            return Answer{FALSE, L""};
        });
    FileBuffers open(OFN_EXPLORER);
    EXPECT_FALSE(GetOpenFileNameW(&open.ofn));
    // Restored before the checks: the handler refers to the local filter and must not stay
    // installed once the test returns.
    platform::ui_host::SetQuestionHandler(std::move(before));
    // The length is given because the text holds NULs: 7+1, 5+1, 9+1 and 3+1 make 28. The last
    // pattern keeps its NUL, while the empty text after it is left out.
    EXPECT_EQ(filter, std::wstring(L"(*.xml)\0*.xml\0Все файлы\0*.*\0", 28));
}

// Multi-select answers come back as the folder and the names, ended by two NULs; a buffer too
// small fails with the size needed; a wrong structure size and no buffer fail before asking.
TEST(FileDialogs, MultiSelectAndErrors) {
    UiScript script;
    // 17 characters with the inner NULs: the folder 5+1, the first name 5+1 and the second 5.
    // Without the count the text would stop after the folder.
    const std::wstring chosen(L"C:\\in\0a.xml\0b.xml", 17);
    script.Answer(QuestionKind::kOpenFile, {TRUE, chosen})
        .Answer(QuestionKind::kOpenFile, {TRUE, L"C:\\a\\very-long-name.xml"});
    FileBuffers multi(OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    ASSERT_TRUE(GetOpenFileNameW(&multi.ofn));
    EXPECT_EQ(std::wstring(multi.file.data(), 19), chosen + std::wstring(2, L'\0'));
    // The first name follows the 5 characters of the folder and its NUL.
    EXPECT_EQ(multi.ofn.nFileOffset, 6);

    FileBuffers small(0);
    // The memory still has 260 places; the dialog has to go by this stated size.
    small.ofn.nMaxFile = 10;
    EXPECT_FALSE(GetOpenFileNameW(&small.ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // The path has 23 characters, so 24 with its NUL. On this error the first element of the
    // buffer carries that number instead of text.
    EXPECT_EQ(small.file[0], 24);

    FileBuffers wrong(0);
    wrong.ofn.lStructSize = 88;
    EXPECT_FALSE(GetOpenFileNameW(&wrong.ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    FileBuffers none(0);
    none.ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetSaveFileNameW(&none.ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    // Four calls, two questions: the last two were turned down on the structure alone and used no
    // scripted answer.
    EXPECT_EQ(script.asked().size(), 2u);
}

// Gives the tests that drive our own dialogs a temporary folder, through root() and Path() of the
// base class.
class PersonFileDialog : public platform::testing::TempFolderTest {
protected:
    std::wstring Make(const std::string& name) {
        // The unnamed stream closes at the end of this statement, so the file is complete on disk
        // before its path is handed out.
        std::ofstream(root() / name) << "x";
        return Path(name);
    }
};

// Our own open dialog keeps asking while the file named does not exist, and Esc cancels.
TEST_F(PersonFileDialog, OpenWantsAnExistingFile) {
    const std::wstring existing = Make("policy.xml");
    PersonAnswers boxes({IDOK});
    FileBuffers open(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER);
    {
        // The first path raises the "not found" box, which PersonAnswers closes with OK. The
        // dialog is then still open for the second step, and the existing file ends the call. The
        // block ends these steps before the next set is made.
        IdleSteps steps({Enter(L"Открыть", Path("missing.xml")), Enter(L"Открыть", existing)});
        ASSERT_TRUE(GetOpenFileNameW(&open.ofn));
    }
    EXPECT_EQ(open.File(), existing);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(L"Файл не найден"), std::wstring::npos);

    FileBuffers cancelled(0, L"keep.xml");
    {
        IdleSteps steps(
            {[] { DialogDriver(FindWindowW(L"#32770", L"Открыть")).Press(VK_ESCAPE); }});
        EXPECT_FALSE(GetOpenFileNameW(&cancelled.ofn));
    }
    EXPECT_EQ(cancelled.File(), L"keep.xml");
}

// Saving over an existing file asks first (the default extension added); No keeps the dialog.
TEST_F(PersonFileDialog, SaveAsksBeforeReplacing) {
    const std::wstring existing = Make("export.xml");
    PersonAnswers boxes({IDNO, IDYES});
    FileBuffers save(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    save.ofn.lpstrDefExt = L"xml";
    save.ofn.lpstrTitle = L"Экспорт";
    {
        // Both steps type the same name without an extension. It becomes export.xml, which exists,
        // so the box appears each time: No returns to the dialog, Yes lets the second try through.
        // A check made on the bare "export" would find no file and raise no box.
        IdleSteps steps({Enter(L"Экспорт", Path("export")), Enter(L"Экспорт", Path("export"))});
        ASSERT_TRUE(GetSaveFileNameW(&save.ofn));
    }
    EXPECT_EQ(save.File(), existing);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(boxes.texts[0].find(L"уже существует"), std::wstring::npos);
}

// Proves through the caller's own structure that it was called: lParam of WM_INITDIALOG is taken
// as that structure and its custom data is raised by one. Adding, not setting, makes a second call
// visible too, as 43 instead of 42. Returning 0 leaves the message to the dialog.
UINT_PTR RecordingHook(HWND, UINT message, WPARAM, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lparam);
        ofn->lCustData += 1;
    }
    return 0;
}

// The hook sees WM_INITDIALOG with the caller's structure.
TEST_F(PersonFileDialog, HookGetsTheStructure) {
    PersonAnswers boxes({});
    FileBuffers open(OFN_ENABLEHOOK);
    open.ofn.lpfnHook = &RecordingHook;
    open.ofn.lCustData = 41;
    IdleSteps steps({Enter(L"Открыть", Path("any.txt"))});
    // The test does not create any.txt. The name is accepted because the flags lack
    // OFN_FILEMUSTEXIST.
    ASSERT_TRUE(GetOpenFileNameW(&open.ofn));
    EXPECT_EQ(open.ofn.lCustData, 42);
    EXPECT_EQ(open.File(), Path("any.txt"));
}

// Opens the browser at a start folder once it is ready. TRUE says that data is a path string and
// not an item list; data is the lParam of the BROWSEINFOW.
int ExpandCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) SendMessageW(hwnd, BFFM_SETEXPANDED, TRUE, data);
    return 0;
}

// Owns an item list and frees it at the end of its scope. The pointer stays null after a failed
// parse or a cancelled browser, and ILFree gets it then as well.
struct ItemList {
    PIDLIST_ABSOLUTE pidl = nullptr;
    ~ItemList() { ILFree(pidl); }
    std::wstring Path() const {
        WCHAR path[MAX_PATH] = L"?";
        return SHGetPathFromIDListW(pidl, path) ? std::wstring(path) : L"<none>";
    }
};

// Parses through the desktop folder and hands the list over to the caller. The result code goes to
// hr when one is given; without it a failure shows as a null list.
ItemList Parse(const wchar_t* name, HRESULT* hr = nullptr) {
    IShellFolder* desktop = nullptr;
    EXPECT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    // A writable copy, because ParseDisplayName takes its text as non-const.
    std::wstring text = name;
    ItemList list;
    ULONG eaten = 0;
    const HRESULT result =
        desktop->ParseDisplayName(nullptr, nullptr, text.data(), &eaten, &list.pidl, nullptr);
    if (hr != nullptr) *hr = result;
    if (SUCCEEDED(result)) {
        // Success has to mean the whole text was understood, not just its beginning.
        EXPECT_EQ(eaten, text.size());
    }
    desktop->Release();
    return list;
}

// The desktop parses absolute names into item lists; computers are items without a path.
TEST_F(PersonFileDialog, DesktopParsesNames) {
    const std::wstring folder = Path("");
    struct Row {
        std::wstring name;
        HRESULT hr;
        std::wstring path;
    };
    // Empty and relative names are bad arguments, while a well-formed local name that is missing
    // gives the wrapped Win32 error. "\\SRV" parses but has no path; with a share behind it, it
    // has one.
    const Row rows[] = {
        {L"", E_INVALIDARG, L"<none>"},
        {L"relative\\x", E_INVALIDARG, L"<none>"},
        {Path("missing"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"<none>"},
        {L"\\\\SRV", S_OK, L"<none>"},
        {L"\\\\SRV\\D$\\Data", S_OK, L"\\\\SRV\\D$\\Data"},
        {folder, S_OK, folder},
    };
    for (const Row& row : rows) {
        HRESULT hr = S_OK;
        const ItemList list = Parse(row.name.c_str(), &hr);
        EXPECT_EQ(hr, row.hr);
        EXPECT_EQ(list.Path(), row.path);
    }
    IShellFolder* desktop = nullptr;
    ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    // Parsed with a closing backslash, which must not show up in the name within the folder.
    const ItemList share = Parse(L"\\\\SRV\\D$\\Data\\");
    STRRET name{};
    ASSERT_EQ(desktop->GetDisplayNameOf(share.pidl, SHGDN_INFOLDER, &name), S_OK);
    EXPECT_EQ(std::wstring(name.pOleStr), L"Data");
    // The name was allocated for the caller, who frees it.
    CoTaskMemFree(name.pOleStr);
    desktop->Release();
}

// A scripted folder browser starts where the callback expanded, under the root it was given,
// and gives the chosen folder's list and name; cancelling gives null.
TEST(FolderBrowser, ScriptedAnswer) {
    UiScript script;
    // TRUE equals IDOK. IDCANCEL is 2, so for this question a nonzero button alone does not mean
    // that a folder was chosen.
    script.Answer(QuestionKind::kBrowseFolder, {TRUE, L"\\\\SRV\\D$\\Data\\x"})
        .Answer(QuestionKind::kBrowseFolder, {IDCANCEL, L""});
    // info borrows this list as its root, so it stays alive across both calls.
    const ItemList root = Parse(L"\\\\SRV");
    WCHAR shown[MAX_PATH] = L"";
    BROWSEINFOW info{};
    info.pidlRoot = root.pidl;
    info.pszDisplayName = shown;
    info.lpszTitle = L"Выберите папку";
    info.ulFlags = 0x8051;
    info.lpfn = &ExpandCallback;
    // lParam carries a bare pointer to this text, and the callback passes it on during the call,
    // so the text needs a variable that lasts.
    std::wstring start = L"\\\\SRV\\D$\\Data";
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    ItemList chosen;
    chosen.pidl = SHBrowseForFolderW(&info);
    EXPECT_EQ(chosen.Path(), L"\\\\SRV\\D$\\Data\\x");
    EXPECT_EQ(std::wstring(shown), L"x");
    // With no callback nobody sets a start folder, so the second question ends in an empty text.
    info.lpfn = nullptr;
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[0], L"browse folder: Выберите папку | \\\\SRV\\D$\\Data");
    EXPECT_EQ(script.asked()[1], L"browse folder: Выберите папку | ");
}

// Our own folder dialog takes only an existing folder under the root.
TEST_F(PersonFileDialog, FolderBrowserWantsAFolderUnderTheRoot) {
    const std::wstring file = Make("file.txt");
    std::filesystem::create_directory(root() / "inner");
    const ItemList top = Parse(Path("").c_str());
    PersonAnswers boxes({});
    BROWSEINFOW info{};
    info.pidlRoot = top.pidl;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    // The count runs on across tests, so the difference is what gets checked.
    const int beeps = platform::ui::BeepCount();
    ItemList chosen;
    {
        // The file is no folder and "/" lies outside the root: one beep each, and the dialog stays
        // open. The third path is accepted and closes it.
        IdleSteps steps({Enter(L"Обзор папок", file), Enter(L"Обзор папок", L"/"),
                         Enter(L"Обзор папок", Path("inner"))});
        chosen.pidl = SHBrowseForFolderW(&info);
    }
    EXPECT_EQ(chosen.Path(), Path("inner"));
    EXPECT_EQ(platform::ui::BeepCount() - beeps, 2);
}

// Shell actions and help go to the handler and are recorded; without one nothing happens.
TEST(ShellActions, ThroughTheSeam) {
    {
        UiScript script;
        script.Answer(QuestionKind::kShellExecute, {TRUE, L""})
            .Answer(QuestionKind::kShellExecute, {FALSE, L""})
            .Answer(QuestionKind::kHelp, {TRUE, L""})
            .Answer(QuestionKind::kHelp, {TRUE, L""})
            .Answer(QuestionKind::kHelp, {TRUE, L""});
        // Not a window, just a value to recognise when HtmlHelpW returns its owner.
        const HWND owner = reinterpret_cast<HWND>(1);
        // ShellExecuteW reports success as a value above 32 and errors as 32 or below.
        EXPECT_GT(reinterpret_cast<INT_PTR>(
                      ShellExecuteW(nullptr, L"open", L"http://example.test/support/helpdesk.html",
                                    nullptr, nullptr, SW_HIDE)),
                  32);
        // A FALSE answer from the handler comes out as "access denied".
        EXPECT_EQ(reinterpret_cast<INT_PTR>(
                      ShellExecuteW(nullptr, nullptr, L"app.exe", L"/x", nullptr, SW_SHOW)),
                  SE_ERR_ACCESSDENIED);
        EXPECT_EQ(HtmlHelpW(owner, L"help.chm", HH_HELP_CONTEXT, 11151), owner);
        EXPECT_EQ(HtmlHelpW(owner, L"help.chm", HH_DISPLAY_TOC, 0), owner);
        EXPECT_EQ(HtmlHelpW(owner, L"help.chm", HH_DISPLAY_TOPIC,
                            reinterpret_cast<DWORD_PTR>(L"12.html")),
                  owner);
        // Closing help asks nothing: the list below has three help entries for four calls.
        EXPECT_EQ(HtmlHelpW(owner, L"help.chm", HH_CLOSE_ALL, 0), nullptr);
        // A null verb is logged as "open" and parameters follow the file after a space. Help adds
        // "#" and the number for a context, "::/" and the page for a topic.
        const std::vector<std::wstring> expected{
            L"shell execute: open | http://example.test/support/helpdesk.html",
            L"shell execute: open | app.exe /x", L"help:  | help.chm#11151", L"help:  | help.chm",
            L"help:  | help.chm::/12.html"};
        EXPECT_EQ(script.asked(), expected);
    }
    // The script went away with the block above, so no handler is left to take the action.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, L"open", L"http://x", nullptr, nullptr, SW_HIDE)),
              SE_ERR_NOASSOC);
    // An empty name is refused with its own code, not with the one for a missing handler.
    EXPECT_EQ(
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", L"", nullptr, nullptr, SW_HIDE)),
        SE_ERR_FNF);
    EXPECT_EQ(HtmlHelpW(nullptr, L"help.chm", HH_DISPLAY_TOC, 0), nullptr);
}

}  // namespace
