// Windows: creation and destruction messages and their order, extra data, subclassing, text,
// and the errors of the window functions.
#include "user/window.h"

#include "window_test_support.h"

#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/winerror.h"
#include "user/message.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using platform::testing::kRecordingClass;
using platform::testing::MakeWindow;
using platform::testing::Received;
using platform::testing::Recorder;

// Creation must send WM_NCCREATE then WM_CREATE with the creation parameters; a procedure that
// refuses either must leave no window behind.
TEST(Window, CreationMessagesAndRefusals) {
    // A zero in refused marks the case where nothing is refused. The refusing values differ by
    // message: FALSE stops WM_NCCREATE, while WM_CREATE needs -1. The expected lists show how far
    // creation got: a window refused at WM_NCCREATE gets only WM_NCDESTROY, one refused at
    // WM_CREATE gets WM_DESTROY as well.
    const struct {
        const char* name;
        UINT refused;
        LRESULT refusal;
        std::vector<UINT> expected;
    } cases[] = {
        {"accepted", 0, 0, {WM_NCCREATE, WM_CREATE}},
        {"NCCREATE refused", WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {"CREATE refused", WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const auto& c : cases) {
        LPVOID seen_param = nullptr;
        // The handler runs inside CreateWindowExW, because creation messages are sent and not
        // posted, so seen_param is filled by the time MakeWindow returns.
        Recorder recorder([&](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            if (message == WM_CREATE) {
                seen_param = reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams;
            }
            // RecordingProcedure adds a message to the recorder before it asks the handler, so a
            // refused message still shows up in the expected list. A returned value also keeps
            // DefWindowProcW from seeing the message.
            if (message == c.refused) return c.refusal;
            return std::nullopt;
        });
        HWND window = MakeWindow(&recorder);
        // Read before the DestroyWindow below, so the accepted case must show the two creation
        // messages and no destruction. Other messages sent during creation are filtered out and
        // cannot break the comparison.
        EXPECT_EQ(recorder.MessagesAmong({WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
                  c.expected)
            << c.name;
        if (c.refused == 0) {
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(seen_param, &recorder);
            EXPECT_TRUE(IsWindow(window));
            EXPECT_TRUE(DestroyWindow(window));
        } else {
            EXPECT_EQ(window, nullptr) << c.name;
        }
        // Covers both outcomes: a handle just destroyed in the accepted case, a null handle in the
        // refused ones.
        EXPECT_FALSE(IsWindow(window)) << c.name;
    }
}

// Destruction: owned windows first, then WM_DESTROY down the tree and WM_NCDESTROY back up, and
// every window of the tree gone.
TEST(Window, DestructionOrder) {
    // One recorder serves all five windows, which gives a single sequence across the tree; the
    // hwnd in each entry tells the windows apart.
    Recorder recorder;
    HWND parent = MakeWindow(&recorder, nullptr, WS_OVERLAPPEDWINDOW);
    HWND first = MakeWindow(&recorder, parent, WS_CHILD);
    HWND grandchild = MakeWindow(&recorder, first, WS_CHILD);
    HWND second = MakeWindow(&recorder, parent, WS_CHILD);
    // WS_POPUP with a parent argument makes an owned top-level window and not a child, so it takes
    // a different place in the destruction order from first and second.
    HWND owned = MakeWindow(&recorder, parent, WS_POPUP);
    ASSERT_TRUE(parent && first && grandchild && second && owned);
    EXPECT_EQ(GetParent(first), parent);
    EXPECT_EQ(GetParent(grandchild), first);
    EXPECT_EQ(GetParent(owned), parent) << "the owner of a top-level window";
    EXPECT_EQ(GetParent(parent), nullptr);

    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<Received> ends;
    for (const Received& r : recorder.received()) {
        if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) ends.push_back(r);
    }
    // The tree is walked depth first, with each child's subtree finished before the next sibling
    // starts: first, grandchild down, then grandchild, first back up, and only then second. The
    // owned window is completely gone before parent gets its WM_DESTROY. Received compares wparam
    // too, hence the zeros.
    const std::vector<Received> expected = {
        {owned, WM_DESTROY, 0},    {owned, WM_NCDESTROY, 0},    {parent, WM_DESTROY, 0},
        {first, WM_DESTROY, 0},    {grandchild, WM_DESTROY, 0}, {grandchild, WM_NCDESTROY, 0},
        {first, WM_NCDESTROY, 0},  {second, WM_DESTROY, 0},     {second, WM_NCDESTROY, 0},
        {parent, WM_NCDESTROY, 0},
    };
    EXPECT_EQ(ends, expected);
    for (HWND window : {parent, first, grandchild, second, owned}) EXPECT_FALSE(IsWindow(window));
    // Cleared so that the code read below can only come from the second DestroyWindow on the same
    // handle.
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A popup given a child as its parent is owned by the child's top-level window, so it goes when
// that window goes.
TEST(Window, PopupOfAChildIsOwnedByItsTopLevelWindow) {
    Recorder recorder;
    HWND top = MakeWindow(&recorder, nullptr, WS_OVERLAPPEDWINDOW);
    HWND child = MakeWindow(&recorder, top, WS_CHILD);
    HWND popup = MakeWindow(&recorder, child, WS_POPUP);
    ASSERT_TRUE(top && child && popup);
    // The popup was created with child as its parent, yet it reports top: ownership moves up to
    // the top-level window.
    EXPECT_EQ(GetParent(popup), top);
    ASSERT_TRUE(DestroyWindow(top));
    EXPECT_FALSE(IsWindow(popup));
}

// Window extra bytes are per window, class extra bytes shared; indexes past them fail.
TEST(Window, ExtraDataAndValues) {
    Recorder recorder;
    HWND one = MakeWindow(&recorder);
    HWND two = MakeWindow(&recorder);
    // Created directly because MakeWindow passes a null menu. For a WS_CHILD window the menu
    // argument carries the child identifier, which GWLP_ID reads back as 1234 below.
    HWND child = CreateWindowExW(0, kRecordingClass, L"", WS_CHILD, 0, 0, 0, 0, one,
                                 reinterpret_cast<HMENU>(1234), nullptr, &recorder);
    ASSERT_TRUE(one && two && child);
    // The index is a byte offset, so the second slot starts at sizeof(LONG_PTR). The setter
    // returns the previous value, and 0 here shows that new slots start out zeroed.
    EXPECT_EQ(SetWindowLongPtrW(one, 0, 11), 0);
    EXPECT_EQ(SetWindowLongPtrW(one, sizeof(LONG_PTR), 12), 0);
    EXPECT_EQ(SetWindowLongPtrW(two, 0, 21), 0);
    EXPECT_EQ(GetWindowLongPtrW(one, 0), 11);
    EXPECT_EQ(GetWindowLongPtrW(one, sizeof(LONG_PTR)), 12);
    EXPECT_EQ(GetWindowLongPtrW(two, 0), 21);
    EXPECT_EQ(SetWindowLongPtrW(one, 0, 13), 11) << "returns the value before";

    // The recording class is registered once per process and its slot outlives the windows of a
    // test. Expecting 0 here relies on no earlier test having written to it.
    EXPECT_EQ(SetClassLongPtrW(one, 0, 99), 0u);
    EXPECT_EQ(GetClassLongPtrW(two, 0), 99u) << "one class, one slot";
    EXPECT_EQ(GetClassLongPtrW(one, GCL_CBWNDEXTRA), 2 * sizeof(LONG_PTR));

    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 1234);
    EXPECT_EQ(GetWindowLongPtrW(child, GWL_STYLE), static_cast<LONG>(WS_CHILD));
    // RecordingProcedure stored this pointer at WM_NCCREATE. A test that overwrites GWLP_USERDATA
    // would cut its window off from its recorder.
    EXPECT_EQ(GetWindowLongPtrW(one, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&recorder));

    // With 8-byte pointers the two slots cover bytes 0 to 15. Index 16 starts past them, index 9
    // starts inside but would need bytes up to 16, and -100 is not one of the predefined negative
    // indexes.
    const int bad_indexes[] = {2 * static_cast<int>(sizeof(LONG_PTR)), 9, -100};
    for (int index : bad_indexes) {
        // Zero is also a legal slot value, so only the last error tells a failure from an empty
        // slot; it has to be cleared before each call.
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtrW(one, index), 0) << index;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << index;
    }
    EXPECT_EQ(GetClassLongPtrW(one, sizeof(LONG_PTR)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    // This takes child along as well, since one is its parent.
    DestroyWindow(one);
    DestroyWindow(two);
}

// A window procedure is a plain function pointer and cannot capture anything, so Subclass reaches
// the log and the replaced procedure through these globals. The log pointer refers to a local of
// the Subclassing test and is valid only while that test runs.
std::vector<UINT>* g_subclass_log = nullptr;
WNDPROC g_original = nullptr;

// Logs WM_APP and then either answers 77 itself, when wparam is 1, or forwards to g_original, as
// it does with other messages. g_original must hold the replaced procedure before a message
// arrives here.
LRESULT Subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP) {
        g_subclass_log->push_back(message);
        if (wparam == 1) return 77;  // swallowed here
    }
    return CallWindowProcW(g_original, window, message, wparam, lparam);
}

// A subclass sees each message first and passes it on to the procedure it replaced; putting the
// old one back ends that.
TEST(Window, Subclassing) {
    std::vector<UINT> log;
    g_subclass_log = &log;
    Recorder recorder([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_APP) return std::nullopt;
        // Logged as message + 1 so that entries made by the original procedure can be told from
        // those made by Subclass in the shared log.
        log.push_back(message + 1);
        return 5;
    });
    HWND window = MakeWindow(&recorder);
    // SetWindowLongPtrW returns the procedure it replaces, which is what Subclass needs for
    // forwarding and what the test puts back at the end.
    g_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    EXPECT_EQ(g_original, &platform::testing::RecordingProcedure);
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Subclass));
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_WNDPROC),
              reinterpret_cast<ULONG_PTR>(&platform::testing::RecordingProcedure))
        << "the class keeps its procedure";

    EXPECT_EQ(SendMessageW(window, WM_APP, 0, 0), 5);
    EXPECT_EQ(SendMessageW(window, WM_APP, 1, 0), 77);
    // A posted message waits in the thread's queue until it is dispatched, so this checks that
    // DispatchMessageW also goes through the subclass and returns the procedure's result.
    ASSERT_TRUE(PostMessageW(window, WM_APP, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageW(&msg), 5);
    // The sent message with wparam 0 gives WM_APP, WM_APP + 1; the swallowed one gives WM_APP
    // alone; the dispatched one gives the pair again.
    EXPECT_EQ(log, (std::vector<UINT>{WM_APP, WM_APP + 1, WM_APP, WM_APP, WM_APP + 1}));

    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
    log.clear();
    // With wparam 1 Subclass would swallow this and log WM_APP, so a lone WM_APP + 1 proves it is
    // out of the chain.
    SendMessageW(window, WM_APP, 1, 0);
    EXPECT_EQ(log, std::vector<UINT>{WM_APP + 1});
    DestroyWindow(window);
}

// Text set at creation, by SetWindowTextW and read back (cut to the buffer); WM_CLOSE destroys
// through the default procedure.
TEST(Window, TextAndClose) {
    Recorder recorder;
    platform::testing::RegisterRecordingClass();
    // MakeWindow always passes an empty title, so the window is created directly, and the class
    // therefore has to be registered by hand first.
    HWND window = CreateWindowExW(0, kRecordingClass, L"Заголовок", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, &recorder);
    wchar_t text[32];
    EXPECT_EQ(GetWindowTextW(window, text, 32), 9);
    EXPECT_STREQ(text, L"Заголовок");
    EXPECT_TRUE(SetWindowTextW(window, L"abcdef"));
    // A buffer of 4 holds three characters and the terminating NUL, and the NUL is not counted in
    // the result. The window keeps its full text, as the length of 6 below shows.
    EXPECT_EQ(GetWindowTextW(window, text, 4), 3);
    EXPECT_STREQ(text, L"abc");
    EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 6);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
}

// Keeps no state and needs no creation parameter, so windows of ErrorsTestClass can be created
// with a null one.
LRESULT PlainProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

// The documented failures of class registration and window creation, each with its code.
TEST(Window, ClassAndCreationErrors) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &PlainProcedure;
    wc.lpszClassName = L"ErrorsTestClass";
    const ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);

    // Each copy differs from the valid wc in one field, so a failure can be pinned on that field.
    // The upper-case name checks that class names ignore case.
    WNDCLASSEXW same_name = wc;
    same_name.lpszClassName = L"ERRORSTESTCLASS";
    WNDCLASSEXW bad_size = wc;
    bad_size.cbSize = 4;
    WNDCLASSEXW no_procedure = wc;
    no_procedure.lpfnWndProc = nullptr;
    const struct {
        const char* name;
        const WNDCLASSEXW* info;
        DWORD error;
    } registrations[] = {{"same name other case", &same_name, ERROR_CLASS_ALREADY_EXISTS},
                         {"wrong size", &bad_size, ERROR_INVALID_PARAMETER},
                         {"no procedure", &no_procedure, ERROR_INVALID_PARAMETER},
                         {"null", nullptr, ERROR_INVALID_PARAMETER}};
    for (const auto& r : registrations) {
        SetLastError(0);
        EXPECT_EQ(RegisterClassExW(r.info), 0) << r.name;
        EXPECT_EQ(GetLastError(), r.error) << r.name;
    }

    // This window has two later uses: while it exists the class cannot be unregistered, and it is
    // the window another thread tries to destroy.
    HWND by_atom = CreateWindowExW(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(by_atom, nullptr) << "a class named by its atom";
    const struct {
        const char* name;
        LPCWSTR class_name;
        DWORD style;
        HWND parent;
        DWORD error;
    } creations[] = {
        {"unknown class", L"NoSuchClass", 0, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"child without parent", L"ErrorsTestClass", WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
        {"parent not a window", L"ErrorsTestClass", WS_CHILD, reinterpret_cast<HWND>(0x1234),
         ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const auto& c : creations) {
        SetLastError(0);
        EXPECT_EQ(CreateWindowExW(0, c.class_name, nullptr, c.style, 0, 0, 0, 0, c.parent, nullptr,
                                  nullptr, nullptr),
                  nullptr)
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }

    // Fails because by_atom still belongs to the class.
    EXPECT_FALSE(UnregisterClassW(L"ErrorsTestClass", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DWORD result = TRUE;
    DWORD error = 0;
    // The last error is kept per thread, so it must be read inside the thread that made the call.
    // The join makes both results safe to read afterwards.
    std::thread([&] {
        result = DestroyWindow(by_atom);
        error = GetLastError();
    }).join();
    EXPECT_EQ(result, static_cast<DWORD>(FALSE)) << "a window of another thread";
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    // The creating thread may destroy the window, and with no window left the class can be
    // unregistered, again under a name in another case. The second attempt then finds no class.
    ASSERT_TRUE(DestroyWindow(by_atom));
    EXPECT_TRUE(UnregisterClassW(L"errorstestclass", nullptr));
    EXPECT_FALSE(UnregisterClassW(L"ErrorsTestClass", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

}  // namespace
