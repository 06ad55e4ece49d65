// The state page control as the console hosts it: made by class id and activated in place in a
// real window, given records in their VARIANT forms, and read back through its windows, its
// display lists, its colours and the calls its links make on a recording taskpad; and its frame
// built directly over a rule list page whose settings cannot be written.
#include "new_state_page.h"

#include "golden.h"
#include "newer_record.h"
#include "recording_taskpad.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"
#include "localizer/general_localizer.h"
#include "localizer/task_settings_readers.h"
#include "ole/ole_control.h"
#include "settings/app_settings_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/nubis_settings_ser.h"
#include "settings/predefined_tasks_settings.h"
#include "settings/task_settings_ser.h"
#include "treepane/dashboard.h"
#include "treepane/new_state_page.h"
#include "treepane/taskpad.h"
#include "ui_host/display_list.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "controls/list_view.h"
#include "testing/ui/input_driver.h"
#include "testing/variant_builders.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/window.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace S = Orvex::Settings;
using platform::com_ptr;
using platform::unique_variant;

// Make, SendRaw and the click helpers finish with this, so whatever the control has posted to its
// own windows is handled before the test reads them.
void Pump() { pane_test::PumpMessages(); }

// An object that answers for IUnknown and nothing more. LinksCallTheTaskpad passes it to Init
// where a taskpad is expected: Init still returns S_OK, and the links must then do nothing.
class Other final : public platform::RefCounted<IUnknown> {};

using pane_test::RecordingTaskpad;

// Where the text ops, nested ones included, draw the text, in the window's coordinates.
std::vector<RECT> TextRects(const ui_host::OpList& ops, const std::wstring& text) {
    // The recursion returns rectangles in the coordinates of the nested list, and each level
    // shifts them on the way out, so text inside several blits gathers the offset of each one.
    std::vector<RECT> found;
    for (const auto& op : ops) {
        if (op.kind == ui_host::OpKind::kText && op.text == text) found.push_back(op.rect);
        if (!op.nested) continue;
        const bool blit = op.kind == ui_host::OpKind::kBlit;
        for (RECT r : TextRects(*op.nested, text)) {
            // Only a blit moves its contents, by destination minus source. Text at (5, 5) in a
            // buffer copied from (0, 0) to (10, 40) is reported at (15, 45). Lists nested in other
            // kinds of op already use the outer coordinates.
            if (blit) {
                OffsetRect(&r, op.rect.left - op.source.left, op.rect.top - op.source.top);
            }
            found.push_back(r);
        }
    }
    return found;
}

// The recorded ops are cleared first and the whole client area is invalidated, so the result holds
// one complete paint and nothing left from earlier ones. UpdateWindow paints before it returns, so
// no pumping is needed. Because it forces a paint, it cannot be used to ask whether the control
// repainted by itself.
ui_host::OpList Painted(HWND window) {
    ui_host::ClearWindowOps(window);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return ui_host::WindowOps(window);
}

// Holds up to 4095 characters and cuts off longer text. The buffer starts zeroed, so a window that
// gives no text yields an empty string.
std::wstring TextOf(HWND window) {
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// A settings record in the service's byte form.
template <class Record>
unique_variant Blob(const Record& record) {
    unique_variant v;
    // EXPECT, not ASSERT, here and in the other builders: a fatal assertion needs a function that
    // returns void, and these return the variant.
    EXPECT_TRUE(Orvex::detail::RecordToBytes(
        record, v.get(), [](const Record& r, basalt::Serialization::IContainer& c) {
            S::WriteRecord(r, c, S::SettingsForm::kService);
        }));
    return v;
}

// This record takes another way than Blob: it is written to a tree container without a settings
// form, the tree is turned into bytes, and the bytes are wrapped in a variant.
unique_variant Section(const S::PredefinedTasksSettings& settings) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    S::WriteRecord(settings, *tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    unique_variant v;
    EXPECT_TRUE(BinaryToVariant(bytes, v.get()));
    return v;
}

unique_variant Text(const wchar_t* text) {
    unique_variant v;
    v.get()->vt = VT_BSTR;
    // A null text gives a VT_BSTR with a null pointer, which by BSTR convention means the empty
    // string. The GetSettings test sends one and accepts either null or empty back.
    v.get()->bstrVal = text != nullptr ? SysAllocString(text) : nullptr;
    return v;
}

unique_variant State(const Orvex::TaskInfo& info) {
    unique_variant v;
    EXPECT_TRUE(Orvex::TaskInfoSerializer::ToVariant(info, v.get()));
    return v;
}

// A task in the state, running (with a runtime id) or not.
Orvex::TaskInfo Task(const wchar_t* name, LONG state, bool running) {
    Orvex::TaskInfo info;
    info.PersistentInfo.Name = name;
    info.PersistentInfo.PersistentTaskId = GUID{7, 0, 0, {}};
    // The state goes into just one half of the record, and the other keeps its defaults. With
    // running false the runtime id stays unset, which is what makes the control turn to the last
    // final state.
    if (running) {
        info.RuntimeInfo.RuntimeTaskId = GUID{8, 0, 0, {}};
        info.RuntimeInfo.CurrentState = state;
    } else {
        info.HistoricalInfo.LastFinalState = state;
    }
    return info;
}

// Each call allocates new rule objects, so when GetSettings compares the record it read back with
// a fresh TwoRules(), no rule pointer is shared between the two sides.
S::ApplicationControlSettings TwoRules() {
    S::ApplicationControlSettings settings;
    for (const wchar_t* name : {L"Разрешить системные", L"Запретить временные"}) {
        auto rule = boost::make_shared<S::ApplicationControlRule>();
        rule->NameOfRule = name;
        settings.RuleCollection.value.push_back(rule);
    }
    settings.MonitorDllLoading = S::Lockable<bool>(true);
    return settings;
}

// A test calls Make, fills a Data, passes it to Send and reads the windows back through Item and
// the other readers. Make and Destroy can be repeated within one test to go through several task
// types on the same parent window and the same taskpad.
class NewStatePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the parent and the control exist, so that the comparison in TearDown
        // covers all that the test creates.
        gdiBefore_ = ui_host::GdiObjectCount();
        Orvex::TreePane::RegisterClasses();
        // The parent has to be visible: IsWindowVisible is true only when each ancestor is visible
        // too, and the tab and link tests rely on it. Its size leaves room for the default control
        // rectangle of Make.
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | SS_NOTIFY,
                                  0, 0, 1200, 900, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        taskpad_ = platform::MakeRefCounted<RecordingTaskpad>();
    }
    void TearDown() override {
        // The control goes first, since its window is a child of the parent, and the GDI objects
        // are counted only once both are gone. This is harmless after a test that has already
        // called Destroy.
        Destroy();
        if (parent_ != nullptr) DestroyWindow(parent_);
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_) << "the control frees its GDI";
    }

    // A control in place over the rectangle, initialised for the task type.
    void Make(int taskType, RECT rect = RECT{0, 0, 1180, 880}) {
        // The fatal assertions need a void function, so the results are left in control_, frame_
        // and page_ instead of being returned.
        ASSERT_EQ(CoCreateInstance(Orvex::CLSID_NewStatePage, nullptr, CLSCTX_INPROC_SERVER,
                                   Orvex::IID_INewStatePage, control_.put_void()),
                  S_OK);
        com_ptr<IOleObject> object = control_.try_query<IOleObject>();
        ASSERT_TRUE(object);
        // The control has no window until it is activated in place, so this must come before
        // GetWindow and before the search for the state page.
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &rect),
                  S_OK);
        com_ptr<IOleInPlaceObject> inPlace = control_.try_query<IOleInPlaceObject>();
        ASSERT_TRUE(inPlace);
        ASSERT_EQ(inPlace->GetWindow(&frame_), S_OK);
        // The status edit, 285, marks the state page among the frame's children. The page is
        // already there before Init, which is why it can be looked up here.
        page_ = PageWith(285);
        ASSERT_NE(page_, nullptr);
        if (taskType != 0) {
            ASSERT_EQ(control_->Init(taskType, taskpad_.get()), S_OK);
        }
        Pump();
    }
    void Destroy() {
        // Deactivation comes before the last reference is dropped, so the window is taken down
        // while the control still lives. Without a control this does nothing. frame_ and page_
        // keep their old handles until the next Make, so they must not be used in between.
        if (control_) {
            com_ptr<IOleInPlaceObject> inPlace = control_.try_query<IOleInPlaceObject>();
            if (inPlace) inPlace->InPlaceDeactivate();
        }
        control_.reset();
    }
    // The frame's child dialogs holding the control.
    std::vector<HWND> PagesWith(int id) const {
        std::vector<HWND> pages;
        for (HWND child = GetWindow(frame_, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            // For any id but 285 the page that has 285 is passed over, so a search for 407 counts
            // rule lists only, even if the state page had a control with that number. GetWindow
            // walks direct children only, not the controls inside the pages.
            if (GetDlgItem(child, id) != nullptr &&
                (id == 285 || GetDlgItem(child, 285) == nullptr))
                pages.push_back(child);
        }
        return pages;
    }
    HWND PageWith(int id) const {
        const auto pages = PagesWith(id);
        return pages.empty() ? nullptr : pages.front();
    }

    // What is left alone is sent as empty variants and empty strings, so a test sets only the
    // parts it is about.
    struct Data {
        Orvex::TaskInfo state;
        unique_variant settings;
        unique_variant statistics;
        unique_variant predefined;
        std::wstring scheduling;
        std::wstring nextStart;
    };
    // The state is serialised anew on each call, so a test can change d.state between two sends.
    // The variant lives until SendRaw returns.
    HRESULT Send(const Data& d) {
        const unique_variant state = State(d.state);
        return SendRaw(*state.get(), *d.settings.get(), d);
    }
    // Takes the state and settings on their own so that a test can send ones that do not read. The
    // state and settings inside d are ignored here; only its statistics, predefined section and
    // two texts are used.
    HRESULT SendRaw(const VARIANT& state, const VARIANT& settings, const Data& d) {
        platform::unique_bstr scheduling(SysAllocString(d.scheduling.c_str()));
        platform::unique_bstr next(SysAllocString(d.nextStart.c_str()));
        const HRESULT hr = control_->SetData(state, settings, *d.statistics.get(),
                                             *d.predefined.get(), scheduling.get(), next.get());
        Pump();
        return hr;
    }

    // Looks on the state page only. The tab strip, 355, belongs to the frame and has to be looked
    // up there.
    HWND Item(int id) const { return GetDlgItem(page_, id); }
    std::wstring ItemText(int id) const { return TextOf(Item(id)); }
    bool Visible(int id) const { return IsWindowVisible(Item(id)) != FALSE; }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    COLORREF StatusColor() const {
        // Plays the part of the edit control, which asks its parent for colours with
        // WM_CTLCOLOREDIT before it paints. The text colour is first set to RGB(1, 2, 3), which no
        // test expects, so a page that sets no colour cannot pass for one that chose black.
        const HDC dc = GetDC(page_);
        SetTextColor(dc, RGB(1, 2, 3));
        SendMessageW(page_, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(Item(285)));
        const COLORREF color = GetTextColor(dc);
        ReleaseDC(page_, dc);
        return color;
    }
    // The indicator drawn in the state block's header: 'r', 'g', 'y', or '-' for none.
    char Indicator() const {
        // The image ops are in the page's client coordinates, so the block's screen rectangle is
        // mapped to them before comparing.
        RECT block = ScreenRect(Item(284));
        MapWindowPoints(nullptr, page_, reinterpret_cast<POINT*>(&block), 2);
        char found = '-';
        const std::function<void(const ui_host::OpList&)> walk = [&](const ui_host::OpList& ops) {
            for (const auto& op : ops) {
                if (op.nested) walk(*op.nested);
                if (op.kind != ui_host::OpKind::kImage || !op.pixels) continue;
                // Images elsewhere on the page are skipped. With the block at (10, 100), an image
                // counts if its top lies from 70 to 130 and its left from 10 to 70.
                if (op.rect.top < block.top - 30 || op.rect.top > block.top + 30) continue;
                if (op.rect.left < block.left || op.rect.left > block.left + 60) continue;
                // The colour is judged by the centre pixel, away from the edges of the picture.
                // Red 255 with green 0 is 'r'; red 0 is 'g'; red 255 with green 200 fails both
                // tests and is 'y'. If several images fit, the last one drawn decides, as it lies
                // on top.
                const auto& p = *op.pixels;
                const std::uint32_t argb = p.argb[(p.height / 2) * p.width + p.width / 2];
                const int red = (argb >> 16) & 0xFF;
                const int green = (argb >> 8) & 0xFF;
                found = red > 200 && green < 100 ? 'r' : red < 100 ? 'g' : 'y';
            }
        };
        walk(Painted(page_));
        return found;
    }
    void Click(HWND window) {
        // Real input at a screen point, unlike the WM_COMMAND messages some tests send: here the
        // link itself has to receive the click and notify the page.
        const RECT rect = ScreenRect(window);
        platform::testing::ui::InputDriver().Click(POINT{rect.left + 3, rect.top + 3});
        Pump();
    }
    // Clicks the tab strip on the tab's text.
    void ClickTab(const wchar_t* text) {
        // The tab is found by where the strip draws its caption, so the test needs no knowledge of
        // tab widths. The centre of that text is then turned into screen coordinates for the input
        // driver.
        const HWND strip = GetDlgItem(frame_, 355);
        const auto rects = TextRects(Painted(strip), text);
        ASSERT_EQ(rects.size(), 1u) << "one tab";
        POINT point{(rects[0].left + rects[0].right) / 2, (rects[0].top + rects[0].bottom) / 2};
        ClientToScreen(strip, &point);
        platform::testing::ui::InputDriver().Click(point);
        Pump();
    }
    // Built on first use and kept for the rest of the test. Expected texts come from it, so the
    // tests check that the page shows what the localizer says and not a particular wording.
    CGeneralLocalizer& Localizer() {
        if (!localizer_) {
            localizer_ = std::make_unique<CGeneralLocalizer>(
                GetModuleFolder(L"libtreepane.so").c_str(), 4096);
        }
        return *localizer_;
    }

    HWND parent_ = nullptr;
    // Window handles of the current control, set by Make and stale once Destroy has run.
    HWND frame_ = nullptr;
    HWND page_ = nullptr;
    com_ptr<Orvex::INewStatePage> control_;
    // One recorder serves every control of a test and its calls pile up, so they are cleared
    // before each link that is checked.
    com_ptr<RecordingTaskpad> taskpad_;
    std::unique_ptr<CGeneralLocalizer> localizer_;
    int gdiBefore_ = 0;
};

// One tab for the cloud task; two for application control, and no third on a second Init nor
// a second rule list; tab clicks switch the pages, a click on the shown tab changes nothing.
TEST_F(NewStatePageTest, TabsByTaskType) {
    Make(4102);
    const HWND strip = GetDlgItem(frame_, 355);
    EXPECT_EQ(TextRects(Painted(strip), L"Обзор и управление").size(), 1u);
    EXPECT_TRUE(TextRects(Painted(strip), L"Список правил").empty());
    EXPECT_TRUE(PagesWith(407).empty()) << "no rule list";
    Destroy();

    Make(4103);
    // Make has already called Init once. The second call with the same type must add neither a tab
    // nor a page, as the two counts below show.
    ASSERT_EQ(control_->Init(4103, taskpad_.get()), S_OK);
    EXPECT_EQ(TextRects(Painted(GetDlgItem(frame_, 355)), L"Список правил").size(), 1u);
    const std::vector<HWND> rules = PagesWith(407);
    ASSERT_EQ(rules.size(), 1u) << "one rule list window";
    const HWND rulePage = rules[0];
    EXPECT_TRUE(IsWindowVisible(page_));
    EXPECT_FALSE(IsWindowVisible(rulePage));

    ClickTab(L"Список правил");
    EXPECT_FALSE(IsWindowVisible(page_));
    EXPECT_TRUE(IsWindowVisible(rulePage));
    ClickTab(L"Список правил");
    EXPECT_TRUE(IsWindowVisible(rulePage)) << "a second click keeps the rule list";
    ClickTab(L"Обзор и управление");
    EXPECT_TRUE(IsWindowVisible(page_));
    EXPECT_FALSE(IsWindowVisible(rulePage));
}

// GetSettings: a text comes back as it came whatever the type; another record is refused for
// other types with the out argument untouched; application control gives the rule list's
// record.
TEST_F(NewStatePageTest, GetSettings) {
    struct Case {
        int type;
        // A function and not a variant, so that each case builds its record only when its turn
        // comes.
        std::function<unique_variant()> settings;
        HRESULT hr;
        // Matters only when hr is S_OK; nullopt then means that the result is read as a record and
        // compared with TwoRules().
        std::optional<std::wstring> text;  // the text expected back
    };
    const Case cases[] = {
        {4102, [] { return Text(L"Не удалось получить параметры"); }, S_OK,
         L"Не удалось получить параметры"},
        {4103, [] { return Text(L"Ошибка"); }, S_OK, L"Ошибка"},
        {4102, [] { return Text(nullptr); }, S_OK, L""},
        {4102, [] { return Blob(S::NubisServiceSettings{}); }, E_INVALIDARG, std::nullopt},
        {514, [] { return unique_variant(); }, E_INVALIDARG, std::nullopt},
        {4103, [] { return Blob(TwoRules()); }, S_OK, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Make(c.type);
        Data d;
        d.settings = c.settings();
        ASSERT_EQ(Send(d), S_OK);
        // Starts with a known value, so a refused call can be shown to have left it alone. VT_I4
        // owns nothing, so it can be overwritten without clearing.
        VARIANT out;
        out.vt = VT_I4;
        out.lVal = 42;
        EXPECT_EQ(control_->GetSettings(&out), c.hr);
        if (c.hr != S_OK) {
            EXPECT_EQ(out.vt, VT_I4) << "nothing written";
            EXPECT_EQ(out.lVal, 42);
        } else if (c.text) {
            ASSERT_EQ(out.vt, VT_BSTR);
            EXPECT_EQ(std::wstring(out.bstrVal != nullptr ? out.bstrVal : L""), *c.text);
        } else {
            S::ApplicationControlSettings back;
            EXPECT_TRUE(Orvex::ReadApplicationControlSettings(out, back));
            EXPECT_EQ(back, TwoRules());
        }
        // Frees the text or bytes that a successful call handed to the caller; for the untouched
        // integer it has nothing to free.
        EXPECT_EQ(VariantClear(&out), S_OK);
        EXPECT_EQ(control_->GetSettings(nullptr), E_POINTER);
        Destroy();
    }
}

// The header is composed and the frame repainted for a new name only; a state that does not
// read leaves it.
TEST_F(NewStatePageTest, HeaderRepaintedOnlyOnNewTitle) {
    Make(4102);
    Data d;
    d.state = Task(L"Облачная защита", 3, true);
    // The ops are read directly with WindowOps and not through Painted, which would force a paint
    // and hide whether the control asked for one.
    ui_host::ClearWindowOps(frame_);
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_FALSE(ui_host::WindowOps(frame_).empty()) << "repainted for the new title";
    ui_host::ClearWindowOps(frame_);
    // The status text changes with the state but the name does not, so any repaint of the frame
    // here would be needless.
    d.state.RuntimeInfo.CurrentState = 7;
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_TRUE(ui_host::WindowOps(frame_).empty()) << "same title, no repaint";
    // A plain text where a serialised task is expected. SetData still returns S_OK, so only the
    // windows tell whether it was read.
    const unique_variant wrong = Text(L"не запись");
    ui_host::ClearWindowOps(frame_);
    ASSERT_EQ(SendRaw(*wrong.get(), *d.settings.get(), d), S_OK);
    EXPECT_TRUE(ui_host::WindowOps(frame_).empty()) << "an unreadable state keeps it";
}

// Indicator and status colour by state and type: red for a failed run, green and black while
// running; otherwise yellow and amber for the real-time types, green and black on demand. A task
// with a runtime id shows its current state, without one its last final state.
TEST_F(NewStatePageTest, IndicatorAndStatusColour) {
    constexpr COLORREF kRed = RGB(255, 0, 0);
    constexpr COLORREF kBlack = RGB(0, 0, 0);
    constexpr COLORREF kAmber = RGB(200, 141, 5);
    struct Case {
        int type;
        LONG state;
        // Chooses which half of the record holds the state, not whether the task counts as
        // working: 4102 with state 7 has a runtime id and is still expected yellow.
        bool running;
        char indicator;
        COLORREF color;
    };
    const Case cases[] = {
        {514, 11, false, 'r', kRed},    {514, 3, true, 'g', kBlack},
        {514, 0, false, 'y', kAmber},   {4102, 7, true, 'y', kAmber},
        {4103, 12, false, 'y', kAmber}, {8195, 0, false, 'g', kBlack},
        {8196, 5, false, 'g', kBlack},  {8196, 11, false, 'r', kRed},
        {8195, 3, true, 'g', kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " state " << c.state);
        Make(c.type);
        Data d;
        d.state = Task(L"Задача", c.state, c.running);
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Indicator(), c.indicator);
        EXPECT_EQ(StatusColor(), c.color);
        EXPECT_EQ(ItemText(285), Localizer().TaskStatusText(d.state));
        Destroy();
    }
}

// The action links by state through a recording taskpad, and every other link; without a
// taskpad no link does anything.
TEST_F(NewStatePageTest, LinksCallTheTaskpad) {
    Make(4102);
    struct Action {
        LONG state;
        const wchar_t* first;
        const wchar_t* second;
        // Null means that the command must reach the taskpad with no call at all, as for both
        // links in state 2.
        const char* firstCall;
        const char* secondCall;
    };
    const Action actions[] = {
        {0, L"Запустить", L"", "StartTask(3)", nullptr},
        {3, L"Остановить", L"Приостановить", "StopTask(3)", "SuspendTask(3)"},
        {7, L"Остановить", L"Возобновить", "StopTask(3)", "ResumeTask(3)"},
        {11, L"Запустить", L"", "StartTask(3)", nullptr},
        {2, L"", L"", nullptr, nullptr},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.state);
        Data d;
        d.state = Task(L"Облачная защита", a.state, true);
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(ItemText(358), a.first);
        EXPECT_EQ(ItemText(359), a.second);
        // The commands are sent straight to the page because a link with an empty text has to be
        // tried as well. In state 7, for example, 358 must give StopTask(3) and 359 ResumeTask(3).
        for (const auto& [id, call] : {std::pair{358, a.firstCall}, std::pair{359, a.secondCall}}) {
            taskpad_->calls.clear();
            SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(Item(id)));
            EXPECT_EQ(taskpad_->calls,
                      call != nullptr ? std::vector<std::string>{call} : std::vector<std::string>{})
                << id;
        }
    }
    struct Link {
        int id;
        const char* call;
    };
    const Link links[] = {{292, "OpenLog(0)"},         {293, "ShowProperties(0)"},
                          {406, "ShowProperties(0)"},  {320, "ShowProperties(22)"},
                          {321, "ShowProperties(23)"}, {322, "Refresh()"},
                          {323, "ShowHelp(0)"}};
    // The control still holds state 2 from the loop above, in which neither action link works.
    // These links must answer all the same.
    for (const Link& l : links) {
        taskpad_->calls.clear();
        Click(Item(l.id));
        EXPECT_EQ(taskpad_->calls, std::vector<std::string>{l.call}) << l.id;
    }
    // The statistics link switches the list's view.
    EXPECT_TRUE(Visible(297));
    EXPECT_EQ(ItemText(297), L"Краткая статистика");
    // The link names the view it leads to, not the one on show: with three rows it offers the full
    // statistics, with nine the short.
    Click(Item(297));
    EXPECT_EQ(ItemText(297), L"Полная статистика");
    EXPECT_EQ(static_cast<int>(SendMessageW(Item(296), LVM_GETITEMCOUNT, 0, 0)), 3);
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(297, 0), reinterpret_cast<LPARAM>(Item(297)));
    EXPECT_EQ(static_cast<int>(SendMessageW(Item(296), LVM_GETITEMCOUNT, 0, 0)), 9);

    // A second Init replaces the recording taskpad. The object is not a taskpad, yet the call
    // succeeds, and the old recorder must receive nothing more.
    auto other = platform::MakeRefCounted<Other>();
    ASSERT_EQ(control_->Init(4102, other.get()), S_OK);
    taskpad_->calls.clear();
    for (const Link& l : links) {
        SendMessageW(page_, WM_COMMAND, MAKEWPARAM(l.id, 0), reinterpret_cast<LPARAM>(Item(l.id)));
    }
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(297, 0), reinterpret_cast<LPARAM>(Item(297)));
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(358, 0), reinterpret_cast<LPARAM>(Item(358)));
    EXPECT_TRUE(taskpad_->calls.empty());
    EXPECT_EQ(ItemText(297), L"Краткая статистика") << "297 inert too";
}

// The start options locked by policy: both action links of the cloud task, only the first of
// ICAP and application control (whose second is hidden); an unreadable section locks nothing.
// The integrity check has no export and import.
TEST_F(NewStatePageTest, StartOptionLocks) {
    struct Case {
        int type;
        bool locked;
        bool firstEnabled;
        bool secondShown;
        bool secondEnabled;
    };
    const Case cases[] = {
        {4102, true, false, true, false},  {4102, false, true, true, true},
        {514, true, false, false, false},  {514, false, true, false, false},
        {4103, true, false, false, false}, {4103, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << (c.locked ? " locked" : ""));
        Make(c.type);
        S::PredefinedTasksSettings section;
        // Points at the one field of the section that belongs to the tested type, so a single
        // assignment below sets the lock for any of the three.
        S::Lockable<S::TaskStartOptions>* field = c.type == 4102 ? &section.NubisSeriveStartOptions
                                                  : c.type == 514
                                                      ? &section.ICAPSCannerStartOptions
                                                      : &section.ApplicationControlStartOptions;
        field->locked = c.locked;
        // Another task's lock does not count.
        section.OasTaskStartOptions.locked = true;
        Data d;
        d.state = Task(L"Задача", 3, true);
        d.predefined = Section(section);
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_EQ(Enabled(358), c.firstEnabled);
        EXPECT_EQ(Visible(359), c.secondShown);
        // Where the second link is hidden, secondEnabled is not checked and its false is only a
        // filler.
        if (c.secondShown) {
            EXPECT_EQ(Enabled(359), c.secondEnabled);
        }
        // Unlike an unreadable state, which keeps what was shown, an unreadable section clears the
        // lock: in the locked cases link 358 goes from disabled to enabled here.
        d.predefined = platform::testing::Bytes({1, 2, 3});
        ASSERT_EQ(Send(d), S_OK);
        EXPECT_TRUE(Enabled(358)) << "unreadable: not locked";
        Destroy();
    }
    Make(8195);
    Data d;
    d.state = Task(L"Проверка целостности", 0, false);
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_FALSE(Visible(359));
    EXPECT_FALSE(Enabled(320));
    EXPECT_FALSE(Enabled(321));
    EXPECT_TRUE(Enabled(322));
}

// Schedule, next start and settings texts: the defaults for empty texts, a settings text as it
// came, the summary of the record, the description for the integrity check; unreadable input
// keeps what each part showed.
TEST_F(NewStatePageTest, Texts) {
    Make(4103);
    Data d;
    d.state = Task(L"Контроль запуска программ", 0, false);
    d.settings = Blob(TwoRules());
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(ItemText(287), L"Не задано");
    EXPECT_EQ(ItemText(288), L"Не определено");
    // The expected summary is made from the same variant the control received. The check that it
    // is not empty keeps two empty strings from passing as a match.
    const std::wstring summary = Localizer().SettingsSummaryText(4103, *d.settings.get());
    EXPECT_FALSE(summary.empty());
    EXPECT_EQ(ItemText(261), summary);

    d.scheduling = L"Ежедневно в 10:00";
    d.nextStart = L"28.12.2026 10:00:00";
    // The time is packed into one number: the year from bit 48, the month from bit 40, the day
    // from bit 32 and the hour from bit 24. This is 27 December 2026, 10:00, with the lower parts
    // zero.
    d.state.HistoricalInfo.LastStartTime =
        (LONGLONG{2026} << 48) | (LONGLONG{12} << 40) | (LONGLONG{27} << 32) | (LONGLONG{10} << 24);
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(ItemText(287), L"Ежедневно в 10:00");
    EXPECT_EQ(ItemText(288), L"28.12.2026 10:00:00");
    EXPECT_FALSE(ItemText(286).empty()) << "the last start";
    const std::wstring started = ItemText(286);

    // Unreadable state, settings and statistics keep what was shown.
    const std::wstring status = ItemText(285);
    const unique_variant wrong = platform::testing::I4(5);
    std::vector<unsigned char> bytes;
    // Half of a valid record, so the bytes begin as a real one does and run out partway.
    ASSERT_TRUE(VariantToBinary(*d.settings.get(), bytes));
    bytes.resize(bytes.size() / 2);
    Data bad;
    bad.settings = platform::testing::Bytes(bytes);
    bad.statistics = platform::testing::Bytes({9, 9, 9});
    ASSERT_EQ(SendRaw(*wrong.get(), *bad.settings.get(), bad), S_OK);
    EXPECT_EQ(ItemText(285), status);
    EXPECT_EQ(ItemText(286), started);
    // The data just sent had an empty schedule, for which a readable state would show the default
    // text. The old text staying shows that the schedule is left alone along with the state.
    EXPECT_EQ(ItemText(287), L"Ежедневно в 10:00");

    // A newer service's state and settings are as unreadable.
    Orvex::TaskInfo failed = d.state;
    // Both values differ from what is on show, so if the newer record were read, the status and
    // the last start would change.
    failed.HistoricalInfo.LastFinalState = 11;
    failed.HistoricalInfo.LastStartTime = 0;
    const unique_variant newerState = pane_test::NewerContainer(
        [&](basalt::Serialization::IContainer& c) { Orvex::TaskInfoSerializer::Write(failed, c); });
    Data newer;
    newer.settings = pane_test::NewerBytes([](basalt::Serialization::IContainer& c) {
        S::WriteRecord(S::ApplicationControlSettings{}, c, S::SettingsForm::kService);
    });
    ASSERT_EQ(SendRaw(*newerState.get(), *newer.settings.get(), newer), S_OK);
    EXPECT_EQ(ItemText(285), status);
    EXPECT_EQ(ItemText(286), started);
    // Settings behave differently from the state here: the old summary is not kept but replaced by
    // an empty text.
    EXPECT_EQ(ItemText(261), L"") << "a record that cannot be read has no summary";
    // The counterpart of the call above: the same values in the current form do take effect, so it
    // was the version that made them unreadable. The temporary variants live until the whole call
    // is over.
    ASSERT_EQ(SendRaw(*State(failed).get(), *Blob(S::ApplicationControlSettings{}).get(), newer),
              S_OK);
    EXPECT_NE(ItemText(285), status) << "the same records in the current version are read";
    EXPECT_EQ(ItemText(261),
              Localizer().SettingsSummaryText(4103, *Blob(S::ApplicationControlSettings{}).get()));
    EXPECT_NE(ItemText(261), summary);

    d.settings = Text(L"Параметры недоступны: нет связи");
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(ItemText(261), L"Параметры недоступны: нет связи");
    Destroy();

    Make(8195);
    Data integrity;
    integrity.state = Task(L"Проверка целостности", 0, false);
    integrity.state.PersistentInfo.Description = L"Проверка модулей приложения";
    ASSERT_EQ(Send(integrity), S_OK);
    EXPECT_EQ(ItemText(261), L"Проверка модулей приложения");
}

// What a person and a screen reader get of a running cloud task: the frame's accessible tree and
// the task state page's display list.
TEST_F(NewStatePageTest, RunningCloudTaskGolden) {
    Make(4102);
    Data d;
    d.state = Task(L"Облачная защита", 3, true);
    d.settings = Blob(S::NubisServiceSettings{});
    d.scheduling = L"Ежедневно в 10:00";
    ASSERT_EQ(Send(d), S_OK);
    // The tree covers the whole frame, tabs included, while the ops below are those of the state
    // page alone, without the header that the frame paints.
    const std::string tree = pane_test::TreeOf(frame_);
    EXPECT_EQ(tree, pane_test::Golden("cloud_state_page.tree", tree));
    const std::string ops = ui_host::DumpOps(Painted(page_));
    EXPECT_EQ(ops, pane_test::Golden("cloud_state_page.ops", ops));
}

// A repeated SetData with the same data writes no edit again.
TEST_F(NewStatePageTest, RepeatedDataWritesNoEdit) {
    Make(4102);
    // Static because the recorder has to be a plain window procedure and so can capture nothing.
    // They outlive the test, hence the clearing before use.
    static std::vector<std::pair<HWND, int>> writes;
    static std::map<HWND, WNDPROC> originals;
    writes.clear();
    originals.clear();
    const WNDPROC recorder = [](HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) noexcept -> LRESULT {
        // Only notes the message and passes it on to the original procedure, so the edits go on
        // working as usual.
        if (message == WM_SETTEXT) writes.emplace_back(window, GetDlgCtrlID(window));
        return CallWindowProcW(originals[window], window, message, wparam, lparam);
    };
    for (int id : {285, 286, 287, 288, 261}) {
        originals[Item(id)] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(Item(id), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recorder)));
    }
    Data d;
    d.state = Task(L"Облачная защита", 3, true);
    // Gives the start time edit, 286, a text to show, so that all five edits have something to
    // write on the first send.
    d.state.RuntimeInfo.StartTime =
        (LONGLONG{2026} << 48) | (LONGLONG{12} << 40) | (LONGLONG{27} << 32) | (LONGLONG{9} << 24);
    d.settings = Blob(S::NubisServiceSettings{});
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_EQ(writes.size(), 5u) << "each edit once";
    writes.clear();
    ASSERT_EQ(Send(d), S_OK);
    EXPECT_TRUE(writes.empty());
    d.state.RuntimeInfo.CurrentState = 7;
    ASSERT_EQ(Send(d), S_OK);
    ASSERT_EQ(writes.size(), 1u) << "only the status";
    EXPECT_EQ(writes[0].second, 285);
    // The original procedures go back before the fixture destroys the windows, so their last
    // messages do not pass through the recorder.
    for (const auto& [window, original] : originals) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    }
}

// Smaller than the state page needs, the frame scrolls: both bars, the pages move with the
// offset and the header band scrolls away with them.
TEST_F(NewStatePageTest, ScrollsBelowMinimumSize) {
    Make(4102, RECT{0, 0, 300, 200});
    Data d;
    d.state = Task(L"Облачная защита", 3, true);
    ASSERT_EQ(Send(d), S_OK);
    SCROLLINFO vertical{};
    vertical.cbSize = sizeof vertical;
    vertical.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(frame_, SB_VERT, &vertical));
    // The scroll range runs from 0 to nMax inclusive, so the content is nMax + 1 long. Content of
    // 500 in a page of 200 gives nMax 499, and 500 > 200 means there is something to scroll.
    EXPECT_GT(vertical.nMax + 1, static_cast<int>(vertical.nPage));
    // Copied so that cbSize and fMask, which GetScrollInfo needs filled in, are already set.
    SCROLLINFO horizontal = vertical;
    ASSERT_TRUE(GetScrollInfo(frame_, SB_HORZ, &horizontal));
    EXPECT_GT(horizontal.nMax + 1, static_cast<int>(horizontal.nPage));
    RECT client{};
    GetClientRect(page_, &client);
    EXPECT_GT(client.right, 300) << "the page keeps its minimum size";

    const RECT before = ScreenRect(page_);
    // The header reaches the frame as a blit of a buffer, so the title is looked for inside the
    // nested ops. Each call repaints the frame and therefore reflects the current scroll position.
    const auto band = [this] {
        for (const auto& op : Painted(frame_)) {
            if (op.kind == ui_host::OpKind::kBlit && op.nested &&
                !TextRects(*op.nested, L"Облачная защита").empty()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(band()) << "the header at the top";
    SendMessageW(frame_, WM_VSCROLL, SB_BOTTOM, 0);
    Pump();
    const RECT after = ScreenRect(page_);
    EXPECT_LT(after.top, before.top);
    // The page moves up by exactly the scroll position: at position 150 its top is 150 pixels
    // higher, a difference of -150.
    EXPECT_EQ(after.top - before.top, -GetScrollPos(frame_, SB_VERT));
    EXPECT_FALSE(band()) << "scrolled away";
    SendMessageW(frame_, WM_VSCROLL, SB_TOP, 0);
    Pump();
    // Scrolling back must land on the same pixel, so no error builds up from moving the pages.
    EXPECT_EQ(ScreenRect(page_).top, before.top);
}

// A rule list page whose settings cannot be written.
class UnwritableRules : public Orvex::TreePane::CRulesListPage {
public:
    void GetSettings(S::ApplicationControlSettings& settings) const override {
        // The null rule is what the writer fails on. The frame gets its settings through this
        // override, so the failure arises in the write and not in reading the page.
        settings.RuleCollection.value.push_back(nullptr);
    }
};

// A failed write of the rule list's settings is a failure, with nothing written.
TEST(StateCompositeDialog, FailedWriteIsAFailure) {
    const int gdiBefore = ui_host::GdiObjectCount();
    {
        // Built without COM or the fixture, so that the rule list page can be replaced. The frame
        // takes ownership of both pages.
        Orvex::TreePane::CStateCompositeDialog frame(
            std::make_unique<Orvex::TreePane::CNewStatePage>(GetModuleFolder(L"libtreepane.so")),
            std::make_unique<UnwritableRules>());
        const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700,
                                            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame.Create(parent, RECT{0, 0, 800, 600}), nullptr);
        // Init accepts a null taskpad; this test follows no links.
        ASSERT_EQ(frame.Init(4103, nullptr), S_OK);
        VARIANT out;
        out.vt = VT_I4;
        out.lVal = 42;
        // E_FAIL tells a failed write apart from E_INVALIDARG, which GetSettings returns for task
        // types that give no record.
        EXPECT_EQ(frame.GetSettings(&out), E_FAIL);
        EXPECT_EQ(out.vt, VT_I4);
        EXPECT_EQ(out.lVal, 42);
        EXPECT_EQ(frame.tabs().GetTabCount(), 2u);
        // Destroying the parent takes the frame's windows with it while the frame object still
        // exists to handle their last messages. The frame itself goes at the end of the block,
        // before the GDI count is compared.
        DestroyWindow(parent);
    }
    EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore);
}

}  // namespace
