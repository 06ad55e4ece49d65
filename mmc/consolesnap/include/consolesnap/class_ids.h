// The class ids of the snap-in's creatable classes and its type library, with the resource
// numbers their registration uses.
#pragma once

#include "com/guid.h"

inline constexpr CLSID CLSID_OrvexSnapIn = {
    0x8F601D11, 0xD449, 0x43EB, {0xB8, 0xFF, 0xDE, 0x1E, 0x15, 0x93, 0x3F, 0xDF}};
inline constexpr CLSID CLSID_OrvexSnapInAbout = {
    0xAB4C5681, 0x20C1, 0x4E57, {0x83, 0x67, 0x9A, 0x91, 0xF1, 0x86, 0x8E, 0x1C}};
inline constexpr GUID LIBID_CONSOLESNAPLib = {
    0x8E291026, 0xE4D5, 0x4BC3, {0xA1, 0x38, 0xBF, 0xD7, 0x22, 0x03, 0x30, 0x4E}};

// The snap-in class's registry script (type "REGISTRY").
inline constexpr UINT IDR_ORVEXSNAPIN = 108;
// The about class's description in the standard class keys.
inline constexpr UINT IDS_ORVEXSNAPINABOUT_DESC = 105;
