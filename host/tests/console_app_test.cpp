// The program's parts together on this thread: the sample snap-in in the console host, its
// frames reaching a page socket at idle, and the socket's key records typed into an edit by
// the UI thread.
#include "console_app.h"

#include "beast_client.h"
#include "server.h"
#include "ui_bridge.h"

#include "sample/sample_snapin.h"
#include "ui_host/modal_loop.h"

#include "kernel/sync.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/system_metrics.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {
namespace {

struct Found {
    int id;
    HWND hwnd;
};

BOOL FindById(HWND hwnd, LPARAM lparam) noexcept {
    auto* found = reinterpret_cast<Found*>(lparam);
    if (GetDlgCtrlID(hwnd) != found->id) return TRUE;
    found->hwnd = hwnd;
    return FALSE;
}

// Pumps this thread until done holds; false when it did not within about ten seconds.
bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (!platform::ui_host::PumpUntilIdle()) return false;
        if (done()) return true;
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return false;
}

// Frames of the console reach the page socket; keys from it reach the focused edit through
// the UI thread, and the next frames show the typed text.
TEST(ConsoleApp, FramesOutAndKeysIn) {
    ASSERT_TRUE(sample::RegisterSampleSnapIn());
    UiBridge bridge(GetCurrentThreadId());
    ServerOptions options;
    options.on_input = [&bridge](InputRecord record) {
        bridge.Post([record = std::move(record)] { ApplyInputRecord(record); });
    };
    Server server(options);
    ASSERT_TRUE(server.Start());
    {
        ConsoleApp app(server, bridge);
        ASSERT_TRUE(app.Open(platform::mmc::HostOptions{}, sample::kSampleSnapIn));
        Found name{sample::kNameEdit, nullptr};
        EnumChildWindows(FindWindowW(platform::mmc::kMainFrameClass, nullptr), &FindById,
                         reinterpret_cast<LPARAM>(&name));
        ASSERT_NE(name.hwnd, nullptr);
        SetFocus(name.hwnd);

        const std::string cookie = test::CookieOf(server.gate().MintAddress());
        test::PageSocket socket(server.port(), cookie,
                                "http://127.0.0.1:" + std::to_string(server.port()));
        ASSERT_TRUE(socket.connected());
        std::mutex lock;
        std::vector<std::string> messages;
        std::thread reader([&] {
            for (std::string m = socket.Read(); !m.empty(); m = socket.Read()) {
                std::scoped_lock hold(lock);
                messages.push_back(std::move(m));
            }
        });
        const auto heard = [&](const std::string& part) {
            std::scoped_lock hold(lock);
            for (const std::string& m : messages) {
                if (m.find(part) != std::string::npos) return true;
            }
            return false;
        };
        EXPECT_TRUE(PumpUntil([&] { return heard("\"name\":\"Подождать\""); }))
            << "the form's button is in a frame's tree";
        socket.Send(R"({"t":"key","vk":81,"code":"KeyQ","ch":"q","down":true})");
        socket.Send(R"({"t":"key","vk":81,"code":"KeyQ","ch":"q","down":false})");
        EXPECT_TRUE(PumpUntil([&] { return GetWindowTextLengthW(name.hwnd) == 1; }));
        wchar_t text[8] = {};
        GetWindowTextW(name.hwnd, text, 8);
        EXPECT_STREQ(text, L"q");
        EXPECT_TRUE(PumpUntil([&] { return heard("\"value\":\"q\""); }))
            << "a later frame shows the typed text";
        server.Stop();
        reader.join();
    }
}

// A page resize makes the frame fill the new work area and lays its panes out again: the
// result pane and the form in it grow with it, the status bar keeps to the bottom.
TEST(ConsoleApp, PageResizeLaysTheFrameOut) {
    ASSERT_TRUE(sample::RegisterSampleSnapIn());
    UiBridge bridge(GetCurrentThreadId());
    Server server(ServerOptions{});
    ConsoleApp app(server, bridge);
    ASSERT_TRUE(app.Open(platform::mmc::HostOptions{}, sample::kSampleSnapIn));
    HWND frame = FindWindowW(platform::mmc::kMainFrameClass, nullptr);
    ASSERT_NE(frame, nullptr);
    Found name{sample::kNameEdit, nullptr};
    EnumChildWindows(frame, &FindById, reinterpret_cast<LPARAM>(&name));
    ASSERT_NE(name.hwnd, nullptr);
    HWND form = GetParent(name.hwnd);
    HWND pane = GetParent(form);
    RECT before{};
    GetWindowRect(pane, &before);

    InputRecord resize;
    resize.kind = InputRecord::Kind::kResize;
    resize.width = 1500;
    resize.height = 1000;
    ApplyInputRecord(resize);
    ASSERT_TRUE(platform::ui_host::PumpUntilIdle());
    RECT area{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    RECT now{};
    GetWindowRect(frame, &now);
    EXPECT_EQ(now.right - now.left, area.right - area.left);
    EXPECT_EQ(now.bottom - now.top, area.bottom - area.top);
    EXPECT_EQ(now.bottom, 1000) << "the frame fills the page: it has no task bar";
    RECT after{};
    GetWindowRect(pane, &after);
    EXPECT_EQ(after.right, now.right) << "the result pane reaches the frame's right edge";
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    RECT form_rect{};
    GetWindowRect(form, &form_rect);
    EXPECT_EQ(form_rect.right - form_rect.left, after.right - after.left) << "the form fills it";

    HWND status = nullptr;
    for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        if (r.bottom == now.bottom && r.right == now.right) status = child;
    }
    EXPECT_NE(status, nullptr) << "a bar keeps to the bottom right";
}

}  // namespace
}  // namespace host
