// HTML Help through the question seam.
#include "user/html_help.h"

#include "ui_host/questions.h"

#include "user/control_messages.h"

#include <string>

// Turns a help command into one text and puts it to ui_host::Ask as a kHelp question; closing, a
// missing file or an unlisted command gives null without asking.
HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) noexcept {
    if (command == HH_CLOSE_ALL || file == nullptr || *file == 0) return nullptr;
    try {
        std::wstring text = file;
        switch (command) {
            case HH_DISPLAY_TOPIC:
                if (data != 0) {
                    const auto* topic = reinterpret_cast<LPCWSTR>(data);
                    // help.chm and intro.htm give help.chm::/intro.htm; the separator is left out
                    // when either part brings its own.
                    if (text.find(L"::") == std::wstring::npos && topic[0] != L':') text += L"::/";
                    text += topic;
                }
                break;
            case HH_HELP_CONTEXT:
                // Context 42 gives help.chm#42.
                text += L"#" + std::to_wstring(data);
                break;
            case HH_DISPLAY_TOC:
            case HH_DISPLAY_INDEX:
            case HH_DISPLAY_SEARCH:
                break;
            default:
                return nullptr;
        }
        platform::ui_host::Question question;
        question.kind = platform::ui_host::QuestionKind::kHelp;
        question.owner = caller;
        question.text = std::move(text);
        question.flags = command;
        const auto answer = platform::ui_host::Ask(question);
        // There is no help window to return, so the caller's handle stands for success.
        if (!answer || answer->result == 0 || answer->result == IDCANCEL) return nullptr;
        return caller;
    } catch (...) {
        return nullptr;
    }
}
