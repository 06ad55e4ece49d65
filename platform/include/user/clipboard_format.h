// Registered clipboard formats: one number per name for the life of the process.
#pragma once

#include "kernel/types.h"

// The format number of the name (0xC000 to 0xFFFF; names compare without case, so the same
// name always gives the same number); 0 with ERROR_INVALID_PARAMETER for a null or empty name,
// ERROR_NOT_ENOUGH_MEMORY when every number is taken.
UINT RegisterClipboardFormatW(LPCWSTR lpszFormat) noexcept;
// Copies a registered format's name into lpszFormatName (cut to cchMaxCount - 1 characters and
// a NUL); the characters copied, or 0 for a number that is not registered.
int GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount) noexcept;
