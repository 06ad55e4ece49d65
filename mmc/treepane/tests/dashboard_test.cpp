// The dashboard stand-in as the console would host it: made by class id, activated in place in
// a real window, showing the data and failures it is given, and each button making its taskpad
// call.
#include "treepane/dashboard.h"

#include "datastruct/product_info.h"
#include "datastruct/product_info_ser.h"
#include "datastruct/task_info.h"
#include "datastruct/task_info_ser.h"
#include "ole/ole_control.h"
#include "treepane/taskpad.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::com_ptr;

// An object that is no taskpad.
class Other final : public platform::RefCounted<IUnknown> {};

// Records every call as "slot:kind".
class RecordingTaskpad final : public platform::RefCounted<Orvex::IVLTaskPad> {
public:
    std::vector<std::string> calls;

    HRESULT SelectNode(long kind) noexcept override { return Note(3, kind); }
    HRESULT ShowProperties(long kind) noexcept override { return Note(4, kind); }
    HRESULT ConnectToComputer() noexcept override { return Note(5, 0); }
    HRESULT OpenLog(long kind) noexcept override { return Note(6, kind); }
    HRESULT Refresh() noexcept override { return Note(7, 0); }
    HRESULT Reserved() noexcept override { return Note(8, 0); }
    HRESULT ShowHelp(long kind) noexcept override { return Note(9, kind); }
    HRESULT StartTask(long kind) noexcept override { return Note(10, kind); }
    HRESULT StopTask(long kind) noexcept override { return Note(11, kind); }
    HRESULT SuspendTask(long kind) noexcept override { return Note(12, kind); }
    HRESULT ResumeTask(long kind) noexcept override { return Note(13, kind); }
    HRESULT StopProduct() noexcept override { return Note(14, 0); }
    HRESULT StartProduct() noexcept override { return Note(15, 0); }

private:
    HRESULT Note(int slot, long kind) {
        calls.push_back(std::to_string(slot) + ":" + std::to_string(kind));
        return S_OK;
    }
};

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

class DashboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Orvex::TreePane::RegisterClasses();
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        ASSERT_EQ(CoCreateInstance(Orvex::CLSID_Dashboard, nullptr, CLSCTX_INPROC_SERVER,
                                   Orvex::IID_IDashboard, dashboard_.put_void()),
                  S_OK);
        com_ptr<IOleObject> object = dashboard_.try_query<IOleObject>();
        ASSERT_TRUE(object);
        RECT rect{0, 0, 680, 480};
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &rect),
                  S_OK);
        com_ptr<IOleInPlaceObject> inPlace = dashboard_.try_query<IOleInPlaceObject>();
        ASSERT_TRUE(inPlace);
        ASSERT_EQ(inPlace->GetWindow(&window_), S_OK);
    }
    void TearDown() override {
        if (dashboard_) {
            com_ptr<IOleInPlaceObject> inPlace = dashboard_.try_query<IOleInPlaceObject>();
            if (inPlace) inPlace->InPlaceDeactivate();
        }
        dashboard_.reset();
        if (parent_ != nullptr) DestroyWindow(parent_);
    }

    std::wstring Shown() const {
        return TextOf(GetDlgItem(window_, Orvex::TreePane::kDashboardTextId));
    }

    HWND parent_ = nullptr;
    HWND window_ = nullptr;
    com_ptr<Orvex::IDashboard> dashboard_;
};

TEST_F(DashboardTest, ShowsTheDataItIsGiven) {
    Orvex::product_info product;
    product.Version = "8.0.2.1";
    platform::unique_variant productVariant;
    ASSERT_TRUE(Orvex::ProductInfoSerializer::ToVariant(product, productVariant.get()));
    Orvex::TaskInfo task;
    task.PersistentInfo.Name = L"Постоянная защита файлов";
    task.RuntimeInfo.CurrentState = 2;
    platform::unique_variant taskVariant;
    ASSERT_TRUE(Orvex::TaskInfoSerializer::ToVariant(task, taskVariant.get()));
    platform::unique_variant status;
    status.get()->vt = VT_BSTR;
    status.get()->bstrVal = SysAllocString(L"Не удалось получить данные. (отказ)");
    platform::unique_variant none;
    EXPECT_EQ(dashboard_->SetData2(*status.get(), *productVariant.get(), *none.get(),
                                   *taskVariant.get(), *none.get(), *none.get(), 7),
              S_OK);
    EXPECT_EQ(Shown(),
              L"Состояние: Не удалось получить данные. (отказ)\r\nПродукт: 8.0.2.1\r\n"
              L"Постоянная защита: Постоянная защита файлов, состояние 2\r\n"
              L"Проверка скриптов: нет\r\nЗащита NetApp: нет\r\nПроверка важных областей: 7");

    platform::unique_bstr message(SysAllocString(L"Служба Антивируса Велтроны не запущена."));
    EXPECT_EQ(dashboard_->SetError(message.get(), 30), S_OK);
    EXPECT_EQ(Shown(), L"Служба Антивируса Велтроны не запущена.\r\nКод: 30");
}

// Each button makes its call with its kind; before Init, and with a callback that is no
// taskpad, they do nothing.
TEST_F(DashboardTest, ButtonsCallTheTaskpad) {
    const auto pressAll = [this] {
        for (std::size_t i = 0; i < std::size(Orvex::TreePane::kDashboardButtons); ++i) {
            HWND button =
                GetDlgItem(window_, Orvex::TreePane::kFirstDashboardButton + static_cast<int>(i));
            ASSERT_NE(button, nullptr) << i;
            EXPECT_EQ(TextOf(button), Orvex::TreePane::kDashboardButtons[i].caption);
            SendMessageW(button, BM_CLICK, 0, 0);
        }
    };
    pressAll();
    auto taskpad = platform::MakeRefCounted<RecordingTaskpad>();
    auto other = platform::MakeRefCounted<Other>();
    ASSERT_EQ(dashboard_->Init(other.get()), S_OK);
    pressAll();
    EXPECT_TRUE(taskpad->calls.empty());

    ASSERT_EQ(dashboard_->Init(taskpad.get()), S_OK);
    pressAll();
    const std::vector<std::string> expected = {"3:4",  "4:6",  "5:0",  "6:0",  "7:0",  "9:6",
                                               "10:0", "11:0", "12:0", "13:0", "14:0", "15:0"};
    EXPECT_EQ(taskpad->calls, expected);
}

}  // namespace
