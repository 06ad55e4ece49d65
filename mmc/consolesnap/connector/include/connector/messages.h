// The window messages the connector posts to a reply window or to the snap-in's main window.
#pragma once

#include "kernel/types.h"

namespace Orvex {

inline constexpr UINT WM_BL_CONNECT_DONE = 0x8001;
inline constexpr UINT WM_BL_QUEUE_MARKER = 0x8002;
inline constexpr UINT WM_BL_TASK_CREATED = 0x8003;
inline constexpr UINT WM_BL_TASK_DELETED = 0x8004;
inline constexpr UINT WM_BL_TASK_INFO_CHANGED = 0x8005;
inline constexpr UINT WM_BL_COMMAND_DONE = 0x8006;
inline constexpr UINT WM_BL_TASKS_CHANGED = 0x8007;
inline constexpr UINT WM_BL_STATISTICS_READY = 0x8008;
inline constexpr UINT WM_BL_REFRESH_VIEW = 0x800C;
inline constexpr UINT WM_BL_OBJECTS_DELETED = 0x800D;
inline constexpr UINT WM_BL_OBJECTS_RESTORED = 0x800E;
inline constexpr UINT WM_BL_TASK_STATE_CHANGED = 0x8011;
inline constexpr UINT WM_BL_PARAMS_B_READY = 0x8012;
// wparam the HRESULT, lparam 0 start, 1 stop, 2 suspend, 3 resume, 4 create, 5 delete.
inline constexpr UINT WM_BL_COMMAND_FAILED = 0x8018;
inline constexpr UINT WM_BL_KEYED_DATA_READY = 0x8024;
inline constexpr UINT WM_BL_KEYED_DATA_STUB_DONE = 0x8025;

}  // namespace Orvex
