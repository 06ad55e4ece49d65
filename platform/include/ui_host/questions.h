// The one seam through which questions that a person answers pass: message boxes, file and
// folder dialogs, help and shell actions. A test's script answers them here; without one, our
// own dialogs ask the person.
#pragma once

#include "user/window.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::ui_host {

enum class QuestionKind {
    kMessageBox,
    kOpenFile,
    kSaveFile,
    kBrowseFolder,
    kShellExecute,
    kHelp,
    kObjectPicker,
    kEditSecurity,
};

struct Question {
    QuestionKind kind = QuestionKind::kMessageBox;
    HWND owner = nullptr;
    std::wstring text;     // the message, the help topic, the file to open, the picker's
                           // target computer, or the descriptor edited (as SDDL text)
    std::wstring caption;  // the title, the shell verb, the kind of object picked, or the name
                           // of the object whose descriptor is edited
    UINT flags = 0;        // MB_ type, OFN_, BIF_ or SI_ flags, HH_ command
    std::wstring path;     // the starting path of a file or folder dialog
    std::wstring filter;   // a file dialog's filter: its texts, each ended by a NUL
};

struct Answer {
    INT_PTR result = 0;  // the button id, or TRUE/FALSE for a file or folder dialog
    std::wstring path;   // the path chosen (the object's name for a picker, the edited
                         // descriptor's SDDL text for the access editor); for a multi-select
                         // open dialog, names joined by NUL
};

// Answers a question, or nullopt to let our own dialog ask the person. Called on the thread
// that asks.
using QuestionHandler = std::function<std::optional<Answer>(const Question&)>;

// Sets the calling thread's handler; null removes it. The handler before, for nesting.
QuestionHandler SetQuestionHandler(QuestionHandler handler);
// Gives the question to the thread's handler; nullopt when there is none or it declined.
std::optional<Answer> Ask(const Question& question);

}  // namespace platform::ui_host
