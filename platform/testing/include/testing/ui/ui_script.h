// A test's script of what a person does: steps run in order at idle points (inside nested modal
// loops too) and answer the questions that pass through the seam; every question is recorded,
// and one the script does not expect fails the test with a dump of the open windows.
#pragma once

#include "ui_host/describe.h"
#include "ui_host/dialog_info.h"
#include "ui_host/modal_loop.h"
#include "ui_host/questions.h"
#include "ui_host/sheets.h"

#include "kernel/codepage.h"
#include "kernel/process.h"
#include "testing/ui/dialog_driver.h"
#include "testing/ui/menu_driver.h"
#include "testing/ui/sheet_driver.h"
#include "testing/virtual_clock.h"
#include "user/geometry.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform::testing::ui {

class UiScript {
public:
    // Advance steps move clock (none: they fail the test).
    explicit UiScript(VirtualClock* clock = nullptr) : clock_(clock) {
        ui_host::SetIdleHook([this] { RunIdleSteps(); });
        before_ =
            ui_host::SetQuestionHandler([this](const ui_host::Question& q) { return Answer(q); });
    }
    ~UiScript() {
        ui_host::SetIdleHook(nullptr);
        ui_host::SetQuestionHandler(std::move(before_));
        if (!steps_.empty()) ADD_FAILURE() << steps_.size() << " steps of the script never ran";
    }
    UiScript(const UiScript&) = delete;
    UiScript& operator=(const UiScript&) = delete;

    // Once a visible dialog made from template id is open, drives it.
    UiScript& WhenDialog(int id, std::function<void(DialogDriver&)> act) {
        steps_.push_back(DialogStep{id, std::move(act)});
        return *this;
    }
    // Once a visible window of this title is open (a dialog made in code has no template
    // number), drives it as a dialog.
    UiScript& WhenTitled(std::wstring title, std::function<void(DialogDriver&)> act) {
        steps_.push_back(WindowStep{[title = std::move(title)] { return FindTitled(title); },
                                    [act = std::move(act)](HWND w) {
                                        DialogDriver driver(w);
                                        act(driver);
                                    }});
        return *this;
    }
    // Once a visible property sheet or wizard that takes input is open, drives it (a sheet
    // disabled beneath a modal window is not the one a person acts on).
    UiScript& WhenSheet(std::function<void(SheetDriver&)> act) {
        steps_.push_back(WindowStep{[] { return FindWindowOf(&TakesInputSheet); },
                                    [act = std::move(act)](HWND w) {
                                        SheetDriver driver(w);
                                        act(driver);
                                    }});
        return *this;
    }
    // Once a visible property sheet or wizard that takes input shows its page at index (or at
    // any index from index to last), drives it.
    UiScript& WhenSheetPage(int index, std::function<void(SheetDriver&)> act, int last = -1) {
        if (last < index) last = index;
        steps_.push_back(WindowStep{[index, last]() -> HWND {
                                        const HWND w = FindWindowOf(&TakesInputSheet);
                                        if (w == nullptr) return nullptr;
                                        const HWND page = PropSheet_GetCurrentPageHwnd(w);
                                        if (page == nullptr) return nullptr;
                                        const int at = PropSheet_HwndToIndex(w, page);
                                        return at >= index && at <= last ? w : nullptr;
                                    },
                                    [act = std::move(act)](HWND w) {
                                        SheetDriver driver(w);
                                        act(driver);
                                    }});
        return *this;
    }
    // Once a popup menu shows, chooses in it (or dismisses it).
    UiScript& WhenPopupMenu(std::function<void(MenuDriver&)> act) {
        steps_.push_back(WindowStep{
            [] { return FindWindowOf([](HWND w) { return ui_host::PopupMenuOf(w) != nullptr; }); },
            [act = std::move(act)](HWND w) {
                MenuDriver driver(w);
                act(driver);
            }});
        return *this;
    }
    // Answers the next message box with the button.
    UiScript& AnswerMessageBox(int button) {
        steps_.push_back(AnswerStep{ui_host::QuestionKind::kMessageBox, {button, L""}});
        return *this;
    }
    // Answers the next question of the kind (a file or folder dialog: TRUE and the path).
    UiScript& Answer(ui_host::QuestionKind kind, ui_host::Answer answer) {
        steps_.push_back(AnswerStep{kind, std::move(answer)});
        return *this;
    }
    // Moves the virtual clock at the next idle point.
    UiScript& Advance(std::chrono::milliseconds step) {
        steps_.push_back(AdvanceStep{step});
        return *this;
    }
    // Every question asked so far: "kind: caption | text".
    const std::vector<std::wstring>& asked() const { return asked_; }
    bool done() const { return steps_.empty(); }

private:
    struct DialogStep {
        int id;
        std::function<void(DialogDriver&)> act;
    };
    struct AnswerStep {
        ui_host::QuestionKind kind;
        ui_host::Answer answer;
    };
    struct AdvanceStep {
        std::chrono::milliseconds step;
    };
    struct WindowStep {
        std::function<HWND()> find;
        std::function<void(HWND)> act;
    };
    using Step = std::variant<DialogStep, AnswerStep, AdvanceStep, WindowStep>;

    // A property sheet that is not disabled beneath a modal window.
    static bool TakesInputSheet(HWND w) {
        return ui_host::IsPropertySheet(w) && IsWindowEnabled(w) != FALSE;
    }

    // A visible top-level window of the calling thread that matches.
    static HWND FindWindowOf(bool (*matches)(HWND)) {
        struct Search {
            bool (*matches)(HWND);
            HWND found;
        } search{matches, nullptr};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM lparam) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lparam);
                if (!IsWindowVisible(w) || !s->matches(w)) return TRUE;
                s->found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A visible top-level window of the calling thread with the title.
    static HWND FindTitled(const std::wstring& title) {
        struct Search {
            const std::wstring* title;
            HWND found;
        } search{&title, nullptr};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM lparam) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lparam);
                wchar_t text[256] = {};
                GetWindowTextW(w, text, 256);
                if (!IsWindowVisible(w) || *s->title != text) return TRUE;
                s->found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A visible dialog of the template among the calling thread's windows.
    static HWND FindDialog(int id) {
        struct Search {
            int id;
            HWND found;
        } search{id, nullptr};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM lparam) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lparam);
                if (!IsWindowVisible(w) || ui_host::DialogTemplateId(w) != s->id) return TRUE;
                s->found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    void RunIdleSteps() {
        while (!steps_.empty()) {
            Step& step = steps_.front();
            if (auto* advance = std::get_if<AdvanceStep>(&step)) {
                const auto by = advance->step;
                steps_.pop_front();
                if (clock_ == nullptr) {
                    ADD_FAILURE() << "the script advances time without a virtual clock";
                    continue;
                }
                clock_->Advance(by);
                WakeAgain();  // the timers run first, then the next step
                return;
            }
            if (auto* dialog = std::get_if<DialogStep>(&step)) {
                const HWND hwnd = FindDialog(dialog->id);
                if (hwnd == nullptr) return;  // not open yet
                auto act = std::move(dialog->act);
                steps_.pop_front();
                DialogDriver driver(hwnd);
                act(driver);
                WakeAgain();  // its input is handled first, then the next step
                return;
            }
            if (auto* window = std::get_if<WindowStep>(&step)) {
                const HWND hwnd = window->find();
                if (hwnd == nullptr) return;  // not open yet
                auto act = std::move(window->act);
                steps_.pop_front();
                act(hwnd);
                WakeAgain();
                return;
            }
            return;  // an answer waits for its question
        }
    }

    // Another idle point comes even when a step queued nothing.
    static void WakeAgain() { PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0); }

    std::optional<ui_host::Answer> Answer(const ui_host::Question& q) {
        // The picker, the rights editor and the file dialogs open their own dialogs when the
        // next step drives a window rather than answering them.
        const bool has_dialog = q.kind == ui_host::QuestionKind::kObjectPicker ||
                                q.kind == ui_host::QuestionKind::kEditSecurity ||
                                q.kind == ui_host::QuestionKind::kOpenFile ||
                                q.kind == ui_host::QuestionKind::kSaveFile;
        if (has_dialog && !steps_.empty() &&
            (std::holds_alternative<DialogStep>(steps_.front()) ||
             std::holds_alternative<WindowStep>(steps_.front()))) {
            return std::nullopt;
        }
        asked_.push_back(KindName(q.kind) + L": " + q.caption + L" | " + q.text);
        if (!steps_.empty()) {
            if (auto* answer = std::get_if<AnswerStep>(&steps_.front());
                answer != nullptr && answer->kind == q.kind) {
                ui_host::Answer given = std::move(answer->answer);
                steps_.pop_front();
                return given;
            }
        }
        ADD_FAILURE() << "unexpected question: " << Narrow(asked_.back()) << "\nopen windows:\n"
                      << Narrow(ui_host::Describe(nullptr));
        // Cancel: the safe way out of what was not expected.
        return ui_host::Answer{IDCANCEL, L""};
    }

    static std::wstring KindName(ui_host::QuestionKind kind) {
        switch (kind) {
            case ui_host::QuestionKind::kMessageBox:
                return L"message box";
            case ui_host::QuestionKind::kOpenFile:
                return L"open file";
            case ui_host::QuestionKind::kSaveFile:
                return L"save file";
            case ui_host::QuestionKind::kBrowseFolder:
                return L"browse folder";
            case ui_host::QuestionKind::kShellExecute:
                return L"shell execute";
            case ui_host::QuestionKind::kHelp:
                return L"help";
            case ui_host::QuestionKind::kObjectPicker:
                return L"object picker";
            case ui_host::QuestionKind::kEditSecurity:
                return L"edit security";
        }
        return L"?";
    }

    static std::string Narrow(const std::wstring& text) {
        if (text.empty()) return {};
        const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size, nullptr, nullptr);
        return out;
    }

    VirtualClock* clock_;
    std::deque<Step> steps_;
    std::vector<std::wstring> asked_;
    ui_host::QuestionHandler before_;
};

}  // namespace platform::testing::ui
