// A console of no view that records into a journal what the snap-in asks of it: selections,
// expansions and item updates; its main window, which it has none of, is only counted. And a
// group's answer, through it, to a change of one task's state.
#pragma once

#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"

#include "mmc/mmc.h"
#include "testing/ui/console_stub.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace snapcore_test {

class RecordingConsole final : public platform::testing::ConsoleStub<IConsoleNameSpace2> {
public:
    explicit RecordingConsole(std::vector<std::string>* journal) : journal_(journal) {}

    HRESULT SelectScopeItem(HSCOPEITEM item) noexcept override {
        return Note("select " + std::to_string(item));
    }
    HRESULT GetMainWindow(HWND* window) noexcept override {
        ++mainWindowAsked;
        *window = nullptr;
        return E_FAIL;
    }
    HRESULT InsertItem(LPSCOPEDATAITEM) noexcept override { return E_NOTIMPL; }
    HRESULT DeleteItem(HSCOPEITEM, long) noexcept override { return S_OK; }
    HRESULT SetItem(LPSCOPEDATAITEM) noexcept override { return Note("set item"); }
    HRESULT GetItem(LPSCOPEDATAITEM) noexcept override { return E_NOTIMPL; }
    HRESULT GetChildItem(HSCOPEITEM, HSCOPEITEM*, MMC_COOKIE*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT GetNextItem(HSCOPEITEM, HSCOPEITEM*, MMC_COOKIE*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT GetParentItem(HSCOPEITEM, HSCOPEITEM*, MMC_COOKIE*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Expand(HSCOPEITEM item) noexcept override {
        return Note("expand " + std::to_string(item));
    }
    HRESULT AddExtension(HSCOPEITEM, LPCLSID) noexcept override { return E_NOTIMPL; }

    // How often the main window was asked for (the view's refresh starts there).
    int mainWindowAsked = 0;

private:
    HRESULT Note(std::string text) {
        journal_->push_back(std::move(text));
        return S_OK;
    }

    std::vector<std::string>* journal_;
};

// A group whose list is hidden and then shown, after one task's state changed in the cache:
// refresh is the group's update of its nodes from the task list, info the task's descriptor as
// its node holds it, show the group's view shown or hidden. Nothing is asked while nothing
// changed; a change updates the node's item, and refreshes the view only while it shows.
inline void ExpectStateChangesUpdateTheItem(Orvex::CTaskListCache& cache,
                                            const std::function<Orvex::TaskInfo()>& info,
                                            const std::function<void(bool)>& show,
                                            const std::function<void(IConsole*)>& refresh) {
    std::vector<std::string> journal;
    const auto console = platform::MakeRefCounted<RecordingConsole>(&journal);
    refresh(console.get());
    EXPECT_TRUE(journal.empty()) << "nothing changed";
    EXPECT_EQ(console->mainWindowAsked, 0);
    const struct {
        bool shown;
        LONG state;
        bool refreshed;
    } cases[] = {{false, 12, false}, {true, 11, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown ? "shown" : "hidden");
        show(c.shown);
        Orvex::TaskInfo changed = info();
        changed.RuntimeInfo.RuntimeTaskId = {
            0x51, 0, 0, {1, 2, 3, 4, 5, 6, 7, static_cast<BYTE>(c.state)}};
        changed.RuntimeInfo.CurrentState = c.state;
        cache.AddOrUpdateTask(changed);
        journal.clear();
        console->mainWindowAsked = 0;
        refresh(console.get());
        EXPECT_EQ(journal, std::vector<std::string>{"set item"});
        EXPECT_EQ(console->mainWindowAsked > 0, c.refreshed);
        EXPECT_EQ(info().RuntimeInfo.CurrentState, c.state);
    }
}

}  // namespace snapcore_test
