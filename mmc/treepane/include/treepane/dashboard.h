// The dashboard control until the state pages bring the real one: it shows as text what the
// snap-in gives it and offers the taskpad's calls as buttons.
#pragma once

#include "com/guid.h"
#include "kernel/types.h"

namespace Orvex::TreePane {

// The control's window class, and the ids of its text and of its first button; the buttons run
// the calls of kDashboardButtons in order.
inline constexpr const wchar_t* kDashboardWindowClass = L"TreePaneDashboard";
inline constexpr int kDashboardTextId = 100;
inline constexpr int kFirstDashboardButton = 200;

// One button: its caption, the taskpad call it makes and the node kind it passes.
struct DashboardButton {
    const wchar_t* caption;
    int call;  // the IVLTaskPad slot
    long nodeKind;
};
inline constexpr DashboardButton kDashboardButtons[] = {
    {L"Выбрать", 3, 4},
    {L"Свойства", 4, 6},
    {L"Подключиться к компьютеру", 5, 0},
    {L"Журнал", 6, 0},
    {L"Обновить", 7, 0},
    {L"Справка", 9, 6},
    {L"Запустить задачу", 10, 0},
    {L"Остановить задачу", 11, 0},
    {L"Приостановить задачу", 12, 0},
    {L"Возобновить задачу", 13, 0},
    {L"Остановить службу", 14, 0},
    {L"Запустить службу", 15, 0},
};

// A new dashboard as riid.
HRESULT CreateDashboard(REFIID riid, void** out) noexcept;
// Registers the server's five classes with this process, in place of any other registration of
// them (done when the library loads; withdrawn when a load through LoadLibraryW ends). For a
// program that links the library and wants its classes served by it.
__attribute__((visibility("default"))) void RegisterClasses() noexcept;

}  // namespace Orvex::TreePane
