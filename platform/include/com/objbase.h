// COM initialisation of a thread: which apartment it joins, counted per thread; new GUIDs.
#pragma once

#include "com/guid.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

// CoInitializeEx concurrency models (one of the first two) and hints.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Joins the calling thread to the multithreaded apartment or a single-threaded one of its own.
// S_OK the first time, S_FALSE when it is already in that kind (counted: each success needs a
// CoUninitialize), RPC_E_CHANGED_MODE for the other kind (not counted), E_INVALIDARG for a
// reserved pointer that is not null or unknown flags.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit) noexcept;
// CoInitializeEx with COINIT_APARTMENTTHREADED.
HRESULT CoInitialize(LPVOID reserved) noexcept;
// Undoes one successful initialisation; the thread leaves its apartment with the last one.
// Nothing happens on a thread that is not initialised.
void CoUninitialize() noexcept;

// A new random GUID in *pguid. S_OK; E_INVALIDARG for a null pointer; the RPC run time's
// failure as an HRESULT (*pguid unchanged).
HRESULT CoCreateGuid(GUID* pguid) noexcept;
