// Reading dialog templates, DLGTEMPLATEEX and plain DLGTEMPLATE, from resources or memory into
// their parts, for the dialog manager; every field is checked against the bytes there.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The DS_ styles that change a template's layout.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_SHELLFONT = 0x48;

namespace platform {

// A class, menu or title field: absent, a number (0xFFFF form), or text.
struct TemplateName {
    bool is_ordinal = false;
    WORD ordinal = 0;
    std::wstring text;  // empty when absent
};

struct DialogItemTemplate {
    DWORD help_id = 0;
    DWORD ex_style = 0;
    DWORD style = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    TemplateName window_class;  // a number is a system class atom (0x0080 button, ...)
    TemplateName title;
    std::vector<BYTE> creation_data;
};

struct DialogTemplate {
    DWORD help_id = 0;
    DWORD ex_style = 0;
    DWORD style = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu;
    TemplateName window_class;
    std::wstring title;
    bool has_font = false;  // DS_SETFONT: the five font fields follow
    WORD point_size = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring typeface;
    std::vector<DialogItemTemplate> items;
};

// Reads a DLGTEMPLATEEX (version 1, signature 0xFFFF) or a plain DLGTEMPLATE (no help ids,
// no font weight, italic or character set; those read as 0) of size bytes; false with a
// description in error (and dialog unchanged) when it is of neither form, a text runs past the
// end or fewer items are there than it counts.
bool ReadDialogTemplate(const void* data, std::size_t size, DialogTemplate& dialog,
                        std::string& error);

}  // namespace platform
