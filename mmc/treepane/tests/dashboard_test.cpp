// The product dashboard as the console hosts it: made by class id and activated in place in a
// real window, given records in their VARIANT forms, and read back through its controls, its
// colours, its pictures and the calls its links make on a recording taskpad.
#include "treepane/dashboard.h"

#include "recording_taskpad.h"

#include "datastruct/product_aggregated_status_ser.h"
#include "datastruct/product_info.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "localizer/general_localizer.h"
#include "ole/ole_control.h"
#include "treepane/taskpad.h"
#include "ui_host/describe.h"
#include "ui_host/display_list.h"
#include "ui_host/questions.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "kernel/text_conversion.h"
#include "testing/ui/input_driver.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/paint.h"
#include "user/window.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::unique_variant;

// The tests compare these with the page's colours for equality, so a changed shade in the page has
// to be changed here too.
constexpr COLORREF kWarning = RGB(200, 141, 5);
constexpr COLORREF kErrorRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Bytes in a megabyte. A product that may pass 32 bits starts from a ull literal, as in 120ull *
// kMb; the small ones, such as 6 * kMb, stay in ULONG.
constexpr ULONG kMb = 1048576;

void Pump() { pane_test::PumpMessages(); }

// An object that answers for nothing but IUnknown: LinksCallTheTaskpad gives it to Init as the
// callback that is no taskpad.
class Other final : public platform::RefCounted<IUnknown> {};

using pane_test::RecordingTaskpad;

// Whether the ops, nested ones included, draw the text.
bool Draws(const ui_host::OpList& ops, const std::wstring& text) {
    // Depth first, with the text compared whole: a caption drawn in two pieces, or with anything
    // added to it, does not match.
    for (const auto& op : ops) {
        if (op.kind == ui_host::OpKind::kText && op.text == text) return true;
        if (op.nested && Draws(*op.nested, text)) return true;
    }
    return false;
}

// What the window draws when painted in full.
ui_host::OpList Painted(HWND window) {
    // The old ops are dropped first, so the list holds this one painting. UpdateWindow paints
    // before it returns, but a hidden window gets no paint and leaves the list empty.
    ui_host::ClearWindowOps(window);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return ui_host::WindowOps(window);
}

// The buffer starts zeroed, so a null window, which Item returns for an unknown id, reads as an
// empty string. Text beyond 2047 characters is cut.
std::wstring TextOf(HWND window) {
    wchar_t text[2048] = {};
    GetWindowTextW(window, text, 2048);
    return text;
}

// The records a test gives, with their VARIANT forms.
struct Records {
    Orvex::product_info info;
    Orvex::product_aggregated_status status;
    Orvex::TaskInfo onAccess;
    Orvex::TaskInfo scriptCheck;
    // Goes to SetData2 as its last argument, outside the status record: ChangeDetection varies it
    // alone and still expects the panels to run again.
    long criticalState = 0;

    // The quiet starting point of the tests: both tasks in state 3, which the protection tests
    // expect in black, with different run ids. A test changes the fields it is about and sends the
    // records again.
    Records() {
        info.Version = "11.0.1.0";
        info.Components = {Orvex::kComponentOnAccess, Orvex::kComponentScriptChecker};
        onAccess.PersistentInfo.Name = L"Постоянная защита файлов";
        onAccess.RuntimeInfo.CurrentState = 3;
        onAccess.RuntimeInfo.RuntimeTaskId = GUID{1, 0, 0, {}};
        scriptCheck.RuntimeInfo.CurrentState = 3;
        scriptCheck.RuntimeInfo.RuntimeTaskId = GUID{2, 0, 0, {}};
        // Not the defaults the page starts with, which would read as a stale status.
        status.Value1 = 2;
    }
};

class DashboardTest : public ::testing::Test {
protected:
    // Builds the host from the outside in: window classes, frame, control, activation, taskpad. A
    // failed ASSERT leaves here early and skips the test body, but TearDown still runs, which is
    // why it checks what it takes apart.
    void SetUp() override {
        // Taken before anything is made, so that TearDown can expect exactly this count again.
        gdiBefore_ = ui_host::GdiObjectCount();
        Orvex::TreePane::RegisterClasses();
        // SS_NOTIFY: the frame takes the pointer instead of passing it through.
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | SS_NOTIFY,
                                  0, 0, 1000, 1500, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        ASSERT_EQ(CoCreateInstance(Orvex::CLSID_Dashboard, nullptr, CLSCTX_INPROC_SERVER,
                                   Orvex::IID_IDashboard, dashboard_.put_void()),
                  S_OK);
        com_ptr<IOleObject> object = dashboard_.try_query<IOleObject>();
        ASSERT_TRUE(object);
        RECT rect{0, 0, 980, 1480};
        // Activation gives the control its window inside the frame. The GetWindow call below
        // depends on it, and all the helpers work on the window it returns.
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &rect),
                  S_OK);
        com_ptr<IOleInPlaceObject> inPlace = dashboard_.try_query<IOleInPlaceObject>();
        ASSERT_TRUE(inPlace);
        ASSERT_EQ(inPlace->GetWindow(&page_), S_OK);
        taskpad_ = platform::MakeRefCounted<RecordingTaskpad>();
        // The fixture keeps its own reference to the taskpad, so the tests can read and clear the
        // recorded calls while the dashboard uses the same object.
        ASSERT_EQ(dashboard_->Init(taskpad_.get()), S_OK);
    }
    // The order matters: the control is deactivated while its frame still exists, then released,
    // then the frame and the localizer go. The GDI count comes last, since anything still held
    // would show up as a leak.
    void TearDown() override {
        if (dashboard_) {
            com_ptr<IOleInPlaceObject> inPlace = dashboard_.try_query<IOleInPlaceObject>();
            if (inPlace) inPlace->InPlaceDeactivate();
        }
        dashboard_.reset();
        if (parent_ != nullptr) DestroyWindow(parent_);
        localizer_.reset();
        EXPECT_EQ(ui_host::GdiObjectCount(), gdiBefore_) << "the dashboard frees what it made";
    }

    // Packs the records into VARIANTs and passes them in the order of SetData2, status before
    // product information; the third and sixth arguments get the VARIANT that is never filled. An
    // override replaces the status alone. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    HRESULT Send(const Records& r, const VARIANT* statusOverride = nullptr) {
        unique_variant info;
        unique_variant status;
        unique_variant onAccess;
        unique_variant scriptCheck;
        unique_variant none;
        EXPECT_TRUE(Orvex::ProductInfoSerializer::ToVariant(r.info, info.get()));
        EXPECT_TRUE(Orvex::detail::RecordToBytes(r.status, status.get(),
                                                 Orvex::ProductAggregatedStatusSerializer::Write));
        EXPECT_TRUE(Orvex::TaskInfoSerializer::ToVariant(r.onAccess, onAccess.get()));
        EXPECT_TRUE(Orvex::TaskInfoSerializer::ToVariant(r.scriptCheck, scriptCheck.get()));
        const HRESULT hr = dashboard_->SetData2(
            statusOverride != nullptr ? *statusOverride : *status.get(), *info.get(), *none.get(),
            *onAccess.get(), *scriptCheck.get(), *none.get(), r.criticalState);
        Pump();
        return hr;
    }
    // Puts the page into its failure state. The code decides which failure it is: ViewStates
    // expects 30 to offer the start link and 6 to keep the stop link, disabled.
    void Error(const wchar_t* text, long code) {
        platform::unique_bstr message(SysAllocString(text));
        EXPECT_EQ(dashboard_->SetError(message.get(), code), S_OK);
        Pump();
    }

    // Finds direct children of the page. For an id the page lacks it returns null, and Visible and
    // Enabled are then false, so a negative check also passes on a mistyped id.
    HWND Item(int id) const { return GetDlgItem(page_, id); }
    std::wstring Text(int id) const { return TextOf(Item(id)); }
    // IsWindowVisible looks at the parents too: a control inside a hidden one counts as hidden
    // even if its own style says visible.
    bool Visible(int id) const { return IsWindowVisible(Item(id)) != FALSE; }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    // The text colour the page gives the static.
    COLORREF Color(int id) const {
        // Asks the page the way a static does when it is about to paint. The odd colour set first
        // marks the case where the page sets none: a fresh DC has black text, which could not be
        // told from kBlack.
        const HDC dc = GetDC(page_);
        SetTextColor(dc, RGB(1, 2, 3));
        SendMessageW(page_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(Item(id)));
        const COLORREF color = GetTextColor(dc);
        ReleaseDC(page_, dc);
        return color;
    }
    // The colour of the indicator drawn in the block's header: 'r', 'g', 'y', or '-' for none.
    char Indicator(int box) const {
        // Paints the page and looks through the images drawn near the block's top-left corner. The
        // indicator is recognised by the colour of its middle pixel, so the test needs no resource
        // ids.
        RECT block{};
        GetWindowRect(Item(box), &block);
        // From screen to page coordinates; the RECT is passed as its two corner points.
        MapWindowPoints(nullptr, page_, reinterpret_cast<POINT*>(&block), 2);
        ui_host::ClearWindowOps(page_);
        InvalidateRect(page_, nullptr, TRUE);
        UpdateWindow(page_);
        // Stays '-' when no image falls into the area. With several, the last one drawn wins,
        // which is the one on top.
        char found = '-';
        // A std::function, since a lambda held in auto cannot name itself to recurse into the
        // nested ops.
        const std::function<void(const ui_host::OpList&)> walk = [&](const ui_host::OpList& ops) {
            for (const auto& op : ops) {
                if (op.nested) walk(*op.nested);
                if (op.kind != ui_host::OpKind::kImage || !op.pixels) continue;
                // The image's corner must lie within 30 pixels above or below the block's top edge
                // and at most 60 to the right of its left edge, which keeps the pictures of other
                // blocks out.
                if (op.rect.top < block.top - 30 || op.rect.top > block.top + 30) continue;
                if (op.rect.left < block.left || op.rect.left > block.left + 60) continue;
                const auto& p = *op.pixels;
                // Pixels lie row by row: in a 16 by 16 image the middle one is 8 * 16 + 8 = 136.
                const std::uint32_t argb = p.argb[(p.height / 2) * p.width + p.width / 2];
                const int red = (argb >> 16) & 0xFF;
                const int green = (argb >> 8) & 0xFF;
                // Much red with little green is 'r', little red is 'g', the rest is 'y'. For
                // example red 240 with green 180 fails both tests and reads as yellow.
                found = red > 200 && green < 100 ? 'r' : red < 100 ? 'g' : 'y';
            }
        };
        walk(ui_host::WindowOps(page_));
        return found;
    }
    // Made on first use and kept until TearDown. The tests build their expected sizes and task
    // texts with it instead of spelling them out.
    CGeneralLocalizer& Localizer() {
        if (!localizer_) {
            localizer_ = std::make_unique<CGeneralLocalizer>(
                GetModuleFolder(L"libtreepane.so").c_str(), 4096);
        }
        return *localizer_;
    }
    std::wstring Size(ULONGLONG bytes) {
        return Localizer().ByteSizeText(static_cast<LONGLONG>(bytes));
    }

    HWND parent_ = nullptr;
    // Belongs to the control, so TearDown does not destroy it; valid from the activation until the
    // deactivation.
    HWND page_ = nullptr;
    com_ptr<Orvex::IDashboard> dashboard_;
    com_ptr<RecordingTaskpad> taskpad_;
    std::unique_ptr<CGeneralLocalizer> localizer_;
    // Compared for equality in TearDown, so a test that makes GDI objects of its own must delete
    // them before it ends.
    int gdiBefore_ = 0;
};

// The view states: the initial red protection block with the error field, the data, the
// failures (the service stopped turns 314 into the start link with its icon), and the data
// again, which brings back the protection block's title.
TEST_F(DashboardTest, ViewStates) {
    // No records have been sent yet: this is the page as SetUp leaves it after Init.
    EXPECT_TRUE(Visible(342));
    EXPECT_FALSE(Visible(308)) << "no update block before data";
    EXPECT_EQ(Indicator(305), 'r');

    Records r;
    ASSERT_EQ(Send(r), S_OK);
    EXPECT_FALSE(Visible(342));
    EXPECT_TRUE(Visible(308));
    EXPECT_FALSE(Visible(404)) << "without network-storage protection";
    EXPECT_EQ(Text(310), L"11.0.1.0");
    EXPECT_EQ(Text(314), L"Остановить Антивирус");
    EXPECT_TRUE(Visible(376));
    EXPECT_FALSE(Visible(375));

    struct Case {
        long code;
        const wchar_t* link;
        bool stopped;
    };
    // Code 30 turns 314 into an enabled start link and shows 375; code 6 leaves the stop text but
    // disables the link and keeps 376.
    for (const Case& c :
         {Case{30, L"Запустить Антивирус", true}, Case{6, L"Остановить Антивирус", false}}) {
        SCOPED_TRACE(c.code);
        Send(r);  // back to the data first
        Error(L"Служба Антивируса Велтроны не запущена.", c.code);
        EXPECT_EQ(Text(342), L"Служба Антивируса Велтроны не запущена.");
        EXPECT_TRUE(Visible(342));
        EXPECT_TRUE(Enabled(342));
        EXPECT_FALSE(Visible(308));
        EXPECT_FALSE(Visible(310));
        EXPECT_FALSE(Visible(311));
        EXPECT_EQ(Text(314), c.link);
        EXPECT_EQ(Visible(375), c.stopped);
        EXPECT_EQ(Visible(376), !c.stopped);
        EXPECT_EQ(Enabled(314), c.stopped);
        // 314 is missing from this list because its state depends on the code. It is in the list
        // after the loop, where the data have enabled all of them again.
        for (int id : {312, 315, 316, 317, 318, 320, 321, 322, 350})
            EXPECT_FALSE(Enabled(id)) << id;
        // 313 and 323 stay usable in both failures; LinksCallTheTaskpad shows that they connect to
        // a computer and open the help.
        EXPECT_TRUE(Enabled(323));
        EXPECT_TRUE(Enabled(313));
        // The block's header shows no title in a failure.
        EXPECT_FALSE(Draws(Painted(Item(305)), L"Защита"));
    }
    Send(r);
    EXPECT_EQ(Text(314), L"Остановить Антивирус");
    for (int id : {312, 314, 315, 316, 317, 318, 320, 321, 322, 350})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_TRUE(Draws(Painted(Item(305)), L"Защита")) << "the data bring the title back";
}

// Change detection: the panels run again only when a record, a task or the scan state changed
// (a text written by hand stays otherwise); the same status twice makes the status stale.
TEST_F(DashboardTest, ChangeDetection) {
    Records base;
    base.status.Quarantine.Storage.ObjectCount = 4;
    ASSERT_EQ(Send(base), S_OK);
    struct Case {
        const char* name;
        void (*change)(Records&);
        bool refreshed;
    };
    // The flag says whether the version text in 310, overwritten by hand, is expected back after
    // the change. The lambdas capture nothing, so they convert to plain function pointers.
    const Case cases[] = {
        {"nothing", [](Records&) {}, false},
        {"the product information", [](Records& r) { r.info.DatabaseRecordCount = 7; }, true},
        {"the status", [](Records& r) { r.status.Quarantine.Storage.ObjectCount = 5; }, true},
        {"a task alone", [](Records& r) { r.onAccess.RuntimeInfo.CurrentState = 7; }, true},
        {"the scan state alone", [](Records& r) { r.criticalState = 3; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r = base;
        // The base records were also sent just before, so this send repeats the status and makes
        // it stale. Doing that before the text is written by hand keeps the change to stale out of
        // what the case measures.
        Send(r);  // stale or not, a known start
        SetWindowTextW(Item(310), L"старое");
        c.change(r);
        Send(r);
        EXPECT_EQ(Text(310) == L"11.0.1.0", c.refreshed);
        // Back to the base for the next case, which must start from the same last-sent records
        // whatever this one changed.
        Send(base);
    }
    // A stale status hides the counters and the update block's lines; the indicator goes.
    Records r = base;
    // The loop ended by sending the base, so this repeat makes the status stale. The next send
    // changes the scan state alone, which runs the panels while the status stays stale.
    Send(r);
    r.criticalState = 2;
    Send(r);
    EXPECT_FALSE(Visible(325));
    EXPECT_FALSE(Visible(331));
    EXPECT_FALSE(Visible(357));
    EXPECT_TRUE(Visible(324)) << "the task status stays";
    EXPECT_EQ(Indicator(308), '-');
    EXPECT_FALSE(Enabled(338)) << "the scan task is starting";
    // A status that cannot be read counts as stale too.
    unique_variant text;
    text.get()->vt = VT_BSTR;
    text.get()->bstrVal = SysAllocString(L"нет данных");
    // Differs from the 2 sent last. Link 338 becoming enabled again shows that the scan state is
    // still applied when the status beside it cannot be read.
    r.criticalState = 0;
    Send(r, text.get());
    EXPECT_FALSE(Visible(325));
    EXPECT_TRUE(Enabled(338));
}

// The protection block: the task statuses and counters with their colours, the overdue scan,
// and the storage lines with the excess in 64 bits.
TEST_F(DashboardTest, ProtectionPanel) {
    Records r;
    // A count above zero turns 325 red, while 328, left at zero, stays black. The red indicator is
    // expected together with the failed script checking.
    r.status.OasStatistics.Scan.ThreatsDetected = 2;
    r.scriptCheck.RuntimeInfo.CurrentState = 11;
    ASSERT_EQ(Send(r), S_OK);
    EXPECT_EQ(Text(325), L"2");
    EXPECT_EQ(Color(325), kErrorRed);
    EXPECT_EQ(Text(328), L"0");
    EXPECT_EQ(Color(328), kBlack);
    EXPECT_EQ(Text(324), Localizer().TaskStatusText(r.onAccess));
    EXPECT_EQ(Color(324), kBlack);
    EXPECT_EQ(Color(327), kErrorRed) << "the failed script checking";
    EXPECT_EQ(Indicator(305), 'r');
    EXPECT_EQ(Text(354), L"Не проводилась");
    EXPECT_FALSE(Visible(353));

    struct Storage {
        // The limits are in megabytes, as the record holds them; size and excess are in bytes.
        ULONG max;
        ULONG threshold;
        ULONGLONG size;
        const wchar_t* text;  // null: no line
        ULONGLONG excess;
        COLORREF color;
    };
    // The threshold is the space to keep free, so the line starts above max minus threshold. With
    // 100 and 20 that is 80: 90 MB is 10 over, 80 MB exactly gives no line, and 120 MB is past the
    // maximum and reports 20 over that instead. A maximum of 0 means no limit. Equal values would
    // put the start at 0, and a larger threshold would take it below, so neither gives a line for
    // 50 MB.
    const Storage cases[] = {
        {100, 20, 90ull * kMb, L"Порог свободного места карантина превышен на", 10ull * kMb,
         kWarning},
        {100, 20, 120ull * kMb, L"Максимальный размер карантина превышен на", 20ull * kMb,
         kErrorRed},
        {0, 0, 120ull * kMb, nullptr, 0, 0},
        {100, 20, 80ull * kMb, nullptr, 0, 0},
        // 4096 MB would wrap to 0 in 32 bits and show a false maximum line.
        {4096, 20, 100ull * kMb, nullptr, 0, 0},
        {4100, 20, 4090ull * kMb, L"Порог свободного места карантина превышен на", 10ull * kMb,
         kWarning},
        // A threshold at or above the maximum gives no threshold line.
        {100, 100, 50ull * kMb, nullptr, 0, 0},
        {100, 200, 50ull * kMb, nullptr, 0, 0},
    };
    // Clears the failed state from above; left at 11 it would hold the indicator at red and hide
    // the yellow expected for the overdue scan.
    r.onAccess.RuntimeInfo.CurrentState = 3;
    r.scriptCheck.RuntimeInfo.CurrentState = 3;
    for (const Storage& c : cases) {
        SCOPED_TRACE(std::to_string(c.max) + "/" + std::to_string(c.threshold) + "/" +
                     std::to_string(c.size));
        // Neighbouring rows differ in at least one of these fields, so no send repeats a status
        // and makes it stale. Keep that when adding a row.
        r.status.QuarantineMaxSize = c.max;
        r.status.QuarantineSizeThreshold = c.threshold;
        // The record holds 32 bits. The largest row, 4090 MB, is 4288675840 bytes and still fits
        // below 4294967296.
        r.status.Quarantine.Storage.StorageSize = static_cast<ULONG>(c.size);
        Send(r);
        EXPECT_EQ(Visible(419), c.text != nullptr);
        if (c.text != nullptr) {
            EXPECT_EQ(Text(419), std::wstring(c.text) + L" " + Size(c.excess));
            EXPECT_EQ(Color(419), c.color);
        }
        EXPECT_EQ(Text(332), Size(c.size));
    }
    r.status.BackupMaxSize = 10;
    r.status.BackupSizeThreshold = 5;
    // The line starts at 10 - 5 = 5 MB, so 6 MB is over by one.
    r.status.Backup.Storage.StorageSize = 6 * kMb;
    r.status.Alerts.CriticalAreasScanOverdue = 1;
    Send(r);
    EXPECT_EQ(Text(420), L"Порог свободного места резервного хранилища превышен на " + Size(kMb));
    EXPECT_TRUE(Visible(353));
    EXPECT_EQ(Indicator(305), 'y');
    // Without on-access protection its lines go and the block follows the others.
    r.info.Components = {Orvex::kComponentScriptChecker};
    r.status.Alerts.CriticalAreasScanOverdue = 0;
    Send(r);
    for (int id : {380, 319, 390, 324, 367, 325}) EXPECT_FALSE(Visible(id)) << id;
    // The backup is still over its threshold here, so the green also shows that this excess does
    // not colour the indicator.
    EXPECT_EQ(Indicator(305), 'g');
}

// The update block: the database status table, its line not rewritten while the shown value
// stays, and the module update lines (20 critical at most).
TEST_F(DashboardTest, UpdatePanel) {
    Records r;
    struct Case {
        Orvex::DatabaseState state;
        const wchar_t* text;
        COLORREF color;
        char indicator;
    };
    const Case cases[] = {
        {Orvex::DatabaseState::BeingChecked, L"Проверяется", kBlack, 'g'},
        {Orvex::DatabaseState::UpToDate, L"Базы актуальны", kBlack, 'g'},
        {Orvex::DatabaseState::Corrupted, L"Базы повреждены", kErrorRed, 'r'},
        {Orvex::DatabaseState::Outdated, L"Базы устарели", kWarning, 'y'},
        {Orvex::DatabaseState::HeavilyOutdated, L"Базы сильно устарели", kErrorRed, 'r'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // A new state in each round, so the status differs from the one sent before and does not
        // go stale.
        r.status.Alerts.Databases = c.state;
        Send(r);
        EXPECT_EQ(Text(418), c.text);
        EXPECT_EQ(Color(418), c.color);
        EXPECT_EQ(Indicator(308), c.indicator);
    }
    // The same status with other data: 418 is not written again.
    SetWindowTextW(Item(418), L"вручную");
    r.info.DatabaseRecordCount = 1234;
    Send(r);
    EXPECT_EQ(Text(418), L"вручную");
    EXPECT_EQ(Text(348), L"1234");

    // Five more than the page has lines for: patches 1 to 20 fill 421 to 440 and the last five get
    // none. The planned one goes to its own lines, which start at 450.
    for (int i = 0; i < 25; ++i) {
        auto patch = boost::make_shared<Orvex::PatchInfo>();
        patch->Kind = Orvex::PatchKind::Critical;
        patch->DisplayName = L"Критическое обновление " + std::to_wstring(i + 1);
        patch->DescriptionUrl = L"https://updates.example.test/" + std::to_wstring(i + 1);
        r.info.AvailablePatches.push_back(patch);
    }
    auto planned = boost::make_shared<Orvex::PatchInfo>();
    planned->Kind = Orvex::PatchKind::Planned;
    planned->DisplayName = L"Плановое обновление";
    r.info.AvailablePatches.push_back(planned);
    // Replaces the heavily outdated state left by the loop. That makes the status a new one and
    // takes away its red, so the yellow below comes from the waiting updates.
    r.status.Alerts.Databases = Orvex::DatabaseState::UpToDate;
    Send(r);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(Visible(421 + i)) << i;
        EXPECT_EQ(Text(421 + i), L"Критическое обновление " + std::to_wstring(i + 1));
    }
    EXPECT_TRUE(Visible(450));
    for (int id : {451, 452, 453, 454}) EXPECT_FALSE(Visible(id)) << id;
    for (int id : {351, 352, 386, 344}) EXPECT_TRUE(Visible(id)) << id;
    EXPECT_EQ(Indicator(308), 'y');

    r.info.AvailablePatches.clear();
    Send(r);
    for (int id : {351, 352, 386, 344, 421, 450}) EXPECT_FALSE(Visible(id)) << id;
}

// The network storage block: hidden without the storage edition; one running task makes it
// green while the failed one is red; the Celerra agent's texts.
TEST_F(DashboardTest, NetworkStoragePanel) {
    Records r;
    Send(r);
    EXPECT_FALSE(Visible(404));
    r.info.StorageEdition = true;
    r.info.Components.push_back(Orvex::kComponentNetAppMonitor);
    r.info.Components.push_back(Orvex::kComponentIcapProtection);
    // State 3 is the running task and 11 the failed one, with the same colours as in the
    // protection block.
    r.status.NetAppState = 3;
    r.status.IcapState = 11;
    r.status.IcapStatistics.Scan.ThreatsDetected = 4;
    Send(r);
    EXPECT_TRUE(Visible(404));
    EXPECT_EQ(Color(355), kBlack);
    EXPECT_EQ(Color(359), kErrorRed);
    EXPECT_EQ(Text(360), L"4");
    EXPECT_EQ(Text(405), L"Антивирусный агент Celerra не обнаружен");
    EXPECT_EQ(Indicator(404), 'g');
    // No task runs any more: one is in state 5 and the other still failed. With the agent's
    // protection off, nothing is left to make the block green.
    r.status.NetAppState = 5;
    r.status.Alerts.CelerraAgent = Orvex::CelerraAgentState::ProtectionOff;
    Send(r);
    EXPECT_EQ(Text(405), L"Защита отключена");
    EXPECT_EQ(Indicator(404), 'y');
    // The task states are unchanged, so it is the agent's protection that brings the green back.
    r.status.Alerts.CelerraAgent = Orvex::CelerraAgentState::ProtectionOn;
    Send(r);
    EXPECT_EQ(Text(405), L"Защита включена");
    EXPECT_EQ(Indicator(404), 'g');
}

// Every link and title makes its call; before a taskpad and with a callback that is no
// taskpad nothing happens.
TEST_F(DashboardTest, LinksCallTheTaskpad) {
    Records r;
    r.info.StorageEdition = true;
    Send(r);
    struct Case {
        int id;
        const char* call;
    };
    // What each link must ask of the taskpad while the product runs. 314 is a stop link here;
    // after the failure below, the same id starts the product.
    const Case cases[] = {
        {312, "SelectNode(6)"},      {313, "ConnectToComputer()"}, {314, "StopProduct()"},
        {315, "ShowProperties(6)"},  {316, "SelectNode(8)"},       {317, "ShowProperties(20)"},
        {318, "ShowProperties(21)"}, {319, "OpenLog(0)"},          {320, "ShowProperties(22)"},
        {321, "ShowProperties(23)"}, {322, "Refresh()"},           {323, "ShowHelp(6)"},
        {329, "OpenLog(2)"},         {338, "StartTask(0)"},        {339, "StartTask(1)"},
        {340, "OpenLog(3)"},         {344, "StartTask(2)"},        {350, "ShowProperties(25)"},
        {358, "OpenLog(30)"},        {361, "OpenLog(31)"},
    };
    for (const Case& c : cases) {
        taskpad_->calls.clear();
        // The message a clicked control sends its parent, with notification code 0. Sending it
        // straight to the page also reaches links that are scrolled away or hidden.
        SendMessageW(page_, WM_COMMAND, MAKEWPARAM(c.id, 0), reinterpret_cast<LPARAM>(Item(c.id)));
        // Compares the whole list, so a second call fails the test just as a missing or wrong one
        // does.
        EXPECT_EQ(taskpad_->calls, std::vector<std::string>{c.call}) << c.id;
    }
    const Case titles[] = {
        {380, "SelectNode(0)"}, {381, "SelectNode(2)"},  {382, "SelectNode(24)"},
        {383, "SelectNode(4)"}, {384, "SelectNode(5)"},  {385, "SelectNode(3)"},
        {386, "SelectNode(3)"}, {391, "SelectNode(30)"}, {393, "SelectNode(31)"}};
    for (const Case& c : titles) {
        taskpad_->calls.clear();
        // The titles report a click with a message of their own, carrying their window instead of
        // an id. 385 and 386 lead to the same node.
        SendMessageW(page_, WM_APP + 15, reinterpret_cast<WPARAM>(Item(c.id)), 0);
        EXPECT_EQ(taskpad_->calls, std::vector<std::string>{c.call}) << c.id;
    }
    // A real click on a title's text.
    taskpad_->calls.clear();
    RECT title{};
    GetWindowRect(Item(385), &title);
    // GetWindowRect gives screen coordinates, which the click takes. A few pixels in from the
    // corner is enough to land on the text.
    platform::testing::ui::InputDriver().Click(POINT{title.left + 5, title.top + 5});
    Pump();
    EXPECT_EQ(taskpad_->calls, std::vector<std::string>{"SelectNode(3)"});
    // And on a link's label.
    taskpad_->calls.clear();
    RECT link{};
    GetWindowRect(Item(322), &link);
    platform::testing::ui::InputDriver().Click(POINT{link.left + 3, link.top + 3});
    Pump();
    EXPECT_EQ(taskpad_->calls, std::vector<std::string>{"Refresh()"});

    Error(L"Служба не запущена.", 30);
    taskpad_->calls.clear();
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(314, 0), reinterpret_cast<LPARAM>(Item(314)));
    EXPECT_EQ(taskpad_->calls, std::vector<std::string>{"StartProduct()"});

    auto other = platform::MakeRefCounted<Other>();
    // Init accepts the object although it is no taskpad, and the earlier taskpad must be let go:
    // the click afterwards may not reach it. 313 is used because it stays enabled in the failure
    // shown since the Error call.
    ASSERT_EQ(dashboard_->Init(other.get()), S_OK);
    taskpad_->calls.clear();
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(313, 0), reinterpret_cast<LPARAM>(Item(313)));
    EXPECT_TRUE(taskpad_->calls.empty()) << "no taskpad, no call";
}

// The update lines open web addresses only; WM_HELP asks for the topic and falls back to the
// help file outside a console.
TEST_F(DashboardTest, UpdateLinesAndHelp) {
    std::vector<platform::ui_host::Question> asked;
    // The handler notes each question and answers it itself, so the test can see which addresses
    // the page tried to open.
    const auto previous = platform::ui_host::SetQuestionHandler(
        [&](const platform::ui_host::Question& q) -> std::optional<platform::ui_host::Answer> {
            asked.push_back(q);
            return platform::ui_host::Answer{42, {}};
        });
    Records r;
    // Two web addresses around a file address. The capital HTTP shows that the scheme is compared
    // without regard to case.
    for (const wchar_t* target : {L"https://updates.example.test/1", L"file:///etc/passwd",
                                  L"HTTP://updates.example.test/2"}) {
        auto patch = boost::make_shared<Orvex::PatchInfo>();
        patch->Kind = Orvex::PatchKind::Critical;
        patch->DisplayName = target;
        patch->DescriptionUrl = target;
        r.info.AvailablePatches.push_back(patch);
    }
    Send(r);
    for (int id : {421, 422, 423}) {
        RECT line{};
        GetWindowRect(Item(id), &line);
        platform::testing::ui::InputDriver().Click(POINT{line.left + 3, line.top + 3});
        Pump();
    }
    // Three clicks, two questions. The entries below also show that the order is kept and that the
    // address is passed on as written, capitals included.
    ASSERT_EQ(asked.size(), 2u) << "the file address is not opened";
    EXPECT_EQ(asked[0].kind, platform::ui_host::QuestionKind::kShellExecute);
    EXPECT_EQ(asked[0].text, L"https://updates.example.test/1");
    EXPECT_EQ(asked[1].text, L"HTTP://updates.example.test/2");

    asked.clear();
    SendMessageW(page_, WM_HELP, 0, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, platform::ui_host::QuestionKind::kHelp);
    // Searches for the file and the topic, so the folder in front of them does not matter.
    EXPECT_NE(asked[0].text.find(L"help.chm#11059"), std::wstring::npos) << asked[0].text;
    platform::ui_host::SetQuestionHandler(previous);
}

}  // namespace

namespace {

// A section title: its text bold and underlined (478 without underline) in the link colour,
// and a line in the button-shadow colour from 10 pixels behind the text to the right edge.
TEST_F(DashboardTest, SectionTitles) {
    Records r;
    Send(r);
    for (int id : {380, 478}) {
        SCOPED_TRACE(id);
        // 478 belongs to the network storage block, which is hidden until the storage edition is
        // set, and a hidden window would paint nothing to look at.
        if (id == 478) {
            r.info.StorageEdition = true;
            Send(r);
        }
        const ui_host::OpList ops = Painted(Item(id));
        const ui_host::DisplayOp* text = nullptr;
        const ui_host::DisplayOp* line = nullptr;
        // The two pointers point into ops, which therefore has to outlive the checks. Nested ops
        // are not searched; the title draws its text and line directly.
        for (const auto& op : ops) {
            if (op.kind == ui_host::OpKind::kText) text = &op;
            if (op.kind == ui_host::OpKind::kLine) line = &op;
        }
        ASSERT_NE(text, nullptr) << ui_host::DumpOps(ops);
        ASSERT_NE(line, nullptr) << ui_host::DumpOps(ops);
        EXPECT_EQ(text->font.weight, 700);
        EXPECT_EQ(text->font.underline, id != 478);
        EXPECT_EQ(text->text_color, RGB(21, 80, 62));
        EXPECT_EQ(line->pen, GetSysColor(COLOR_BTNSHADOW));
        // Asks for more than 5 of the 10 pixels, which leaves room for a small difference in the
        // measured text width.
        EXPECT_GT(line->points[0].x, text->rect.right + 5);
        RECT client{};
        GetClientRect(Item(id), &client);
        EXPECT_EQ(line->points[1].x, client.right);
        EXPECT_EQ(line->points[0].y, line->points[1].y);
    }
}

}  // namespace

namespace {

// The page's first blit with the nested ops of the bitmap, or null.
const ui_host::DisplayOp* BlitOf(const ui_host::OpList& ops, const std::string& bitmap) {
    // Recognises the bitmap by the dump of what is drawn in it, not by its handle, since the page
    // has loaded a copy of its own. The result points into ops and is lost when ops changes.
    for (const auto& op : ops) {
        if (op.kind == ui_host::OpKind::kBlit && op.nested &&
            ui_host::DumpOps(*op.nested) == bitmap)
            return &op;
    }
    return nullptr;
}

// The background picture covers the page from its top-left corner under the header, and moves
// with the page when it scrolls.
TEST_F(DashboardTest, BackgroundPictureFollowsTheScroll) {
    const auto picture = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(248), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(picture, nullptr);
    const std::string bitmap = ui_host::DumpOps(ui_host::BitmapOps(picture));
    BITMAP info{};
    GetObjectW(picture, sizeof info, &info);
    // The size and the dump have been taken by now. A bitmap left alive here would break the GDI
    // count in TearDown.
    DeleteObject(picture);

    Records r;
    Send(r);
    // Makes the page lower than its contents, so that it can scroll. SWP_NOMOVE makes the two
    // zeros count for nothing.
    SetWindowPos(page_, nullptr, 0, 0, 700, 400, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    ui_host::OpList ops = Painted(page_);
    const ui_host::DisplayOp* blit = BlitOf(ops, bitmap);
    ASSERT_NE(blit, nullptr) << ui_host::DumpOps(ops);
    EXPECT_EQ(blit->rect.left, 0);
    EXPECT_EQ(blit->rect.top, 0);
    // The picture is not stretched: one narrower than 700 pixels ends at its own width, a wider
    // one at the page's edge.
    EXPECT_EQ(blit->rect.right, std::min<LONG>(700, info.bmWidth));
    EXPECT_EQ(blit->source.top, 0);
    const auto header = std::find_if(ops.begin(), ops.end(), [&](const ui_host::DisplayOp& op) {
        return op.kind == ui_host::OpKind::kBlit && &op != blit;
    });
    ASSERT_NE(header, ops.end()) << ui_host::DumpOps(ops);
    // Ops are listed in drawing order, so the later of the two lies on top.
    EXPECT_GT(header - ops.begin(), blit - ops.data()) << "the header is drawn over the picture";

    SendMessageW(page_, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    Pump();
    // Reads how far the page really went, so the test does not depend on the size of a line step.
    // The limits below make sure that it moved and that some of the picture is left to draw.
    const int scrolled = GetScrollPos(page_, SB_VERT);
    ASSERT_GT(scrolled, 0);
    ASSERT_LT(scrolled, info.bmHeight);
    // This replaces the list that blit points into, so the blit has to be looked up again.
    ops = Painted(page_);
    blit = BlitOf(ops, bitmap);
    ASSERT_NE(blit, nullptr) << ui_host::DumpOps(ops);
    EXPECT_EQ(blit->rect.top, 0);
    // Scrolled by 20, a picture 300 high is drawn from its row 20 at the top of the page, and the
    // 280 rows left give the height checked next.
    EXPECT_EQ(blit->source.top, scrolled) << "the picture moved up with the page";
    EXPECT_EQ(blit->rect.bottom - blit->rect.top, info.bmHeight - scrolled);
}

}  // namespace

namespace {

// The golden file of the test data; with TREEPANE_UPDATE_GOLDEN set, actual is written there
// first.
std::string Golden(const std::string& name, const std::string& actual) {
    // A missing file reads as an empty string, so the comparison fails and prints the actual tree.
    // When updating, the comparison is against what was just written.
    const std::string path = std::string(MODULE_TEST_DATA) + "/" + name;
    if (std::getenv("TREEPANE_UPDATE_GOLDEN") != nullptr) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before it is read back.
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The accessible tree of the page a person reads: before data, with the product's data (an
// orange quarantine line, outdated databases, a critical and a planned module update, the
// network storages), and with the service stopped.
TEST_F(DashboardTest, AccessibleTreeGoldens) {
    const auto tree = [this] {
        // A tree that cannot be converted becomes "?", which shows up as a difference from the
        // golden file.
        return platform::WideToUtf8(platform::ui_host::Describe(page_)).value_or("?");
    };
    std::string actual = tree();
    EXPECT_EQ(actual, Golden("dashboard_initial.tree", actual));

    Records r;
    r.info.StorageEdition = true;
    r.info.Components.push_back(Orvex::kComponentNetAppMonitor);
    r.info.Components.push_back(Orvex::kComponentIcapProtection);
    r.info.DatabaseRecordCount = 1234567;
    // The two literals have different lengths, but std::pair deduces a pointer for both, so the
    // elements share one type as the list requires.
    for (const auto& [kind, text] :
         {std::pair{Orvex::PatchKind::Critical, L"Критическое исправление"},
          std::pair{Orvex::PatchKind::Planned, L"Плановое исправление"}}) {
        auto patch = boost::make_shared<Orvex::PatchInfo>();
        patch->Kind = kind;
        patch->DisplayName = text;
        patch->DescriptionUrl = L"https://updates.example.test/";
        r.info.AvailablePatches.push_back(patch);
    }
    // The quarantine line comes from 100 - 20 = 80 MB, which 90 MB passes by 10.
    r.status.QuarantineMaxSize = 100;
    r.status.QuarantineSizeThreshold = 20;
    r.status.Quarantine.Storage.ObjectCount = 7;
    r.status.Quarantine.Storage.StorageSize = 90 * kMb;
    r.status.Alerts.Databases = Orvex::DatabaseState::Outdated;
    r.status.Alerts.CelerraAgent = Orvex::CelerraAgentState::ProtectionOn;
    r.status.NetAppState = 3;
    r.status.IcapState = 11;
    Send(r);
    actual = tree();
    EXPECT_EQ(actual, Golden("dashboard_loaded.tree", actual));

    // Follows the loaded data without a new page, so this golden also shows what a failure leaves
    // of them.
    Error(L"Служба Антивируса Велтроны не запущена.", 30);
    actual = tree();
    EXPECT_EQ(actual, Golden("dashboard_stopped.tree", actual));
}

}  // namespace

namespace {

// The interface is dual: a script's late-bound calls by name reach the same methods.
TEST_F(DashboardTest, CalledByNameThroughItsTypeLibrary) {
    com_ptr<IDispatch> dispatch = dashboard_.try_query<IDispatch>();
    ASSERT_TRUE(dispatch);
    UINT count = 0;
    ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    struct Case {
        const wchar_t* name;
        DISPID id;
    };
    // The lower-case name must be found as well, since automation names ignore case. A name the
    // interface lacks gives an error and sets the id to DISPID_UNKNOWN.
    for (const Case& c : {Case{L"Init", 1}, Case{L"SetData", 2}, Case{L"seterror", 3},
                          Case{L"SetData2", 4}, Case{L"Refresh", DISPID_UNKNOWN}}) {
        LPOLESTR name = const_cast<LPOLESTR>(c.name);
        // Starts at 0, which no case expects, so a call that leaves the id unwritten fails.
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id),
                  c.id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK)
            << platform::WideToUtf8(c.name).value_or("?");
        EXPECT_EQ(id, c.id);
    }
    // Arguments go last first.
    platform::unique_bstr message(SysAllocString(L"Служба не запущена."));
    VARIANT arguments[2];
    VariantInit(&arguments[0]);
    VariantInit(&arguments[1]);
    arguments[0].vt = VT_I4;
    arguments[0].lVal = 30;
    arguments[1].vt = VT_BSTR;
    // Borrowed: message still owns the string and frees it, so this VARIANT must not be cleared.
    arguments[1].bstrVal = message.get();
    DISPPARAMS parameters{arguments, nullptr, 2, 0};
    // 3 is the id found for SetError above. With the code first and the text second in the array,
    // this is the same call the Error helper makes, and it has to leave the same page.
    ASSERT_EQ(
        dispatch->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr),
        S_OK);
    Pump();
    EXPECT_EQ(Text(342), L"Служба не запущена.");
    EXPECT_EQ(Text(314), L"Запустить Антивирус");
}

}  // namespace
