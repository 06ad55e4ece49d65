// The resource script of a module as rescomp reads it: defines, strings, dialogs, menus,
// toolbars, bitmaps, icons, registry scripts, type libraries and version blocks.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace rescomp {

// An error in a script, naming the file and line where it was found.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(file + ":" + std::to_string(line) + ": error: " + message) {}
};

struct Where {
    std::string file;
    int line = 0;
};

struct Control {
    Where where;
    std::uint32_t id = 0;
    std::uint16_t class_atom = 0;  // 0 when class_name is used
    std::string class_name;
    std::string text;
    bool text_is_ordinal = false;  // an icon control names its icon by number
    std::uint16_t text_ordinal = 0;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    std::uint32_t help_id = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
    Where where;
    std::uint16_t id = 0;
    std::uint16_t language = 0;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    std::uint32_t help_id = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string class_name;
    std::uint16_t menu = 0;
    bool has_font = false;
    std::string font_face;
    std::uint16_t font_size = 0;
    std::uint16_t font_weight = 0;
    std::uint8_t font_italic = 0;
    std::uint8_t font_charset = 1;  // DEFAULT_CHARSET
    std::vector<Control> controls;
};

struct MenuItem {
    std::string text;
    std::uint16_t id = 0;
    std::uint16_t flags = 0;  // MF_* bits of the template
    bool popup = false;
    bool separator = false;
    std::vector<MenuItem> items;
};

struct Menu {
    Where where;
    std::uint16_t id = 0;
    std::uint16_t language = 0;
    std::vector<MenuItem> items;
};

struct Toolbar {
    Where where;
    std::uint16_t id = 0;
    std::uint16_t language = 0;
    std::uint16_t width = 0, height = 0;
    std::vector<std::uint16_t> buttons;  // 0 for a separator
};

// A resource whose data is a file: bitmap, icon, registry script, a compiled type library.
struct FileResource {
    Where where;
    std::string kind;
    std::string path;  // the file read
    std::uint16_t id = 0;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> bytes;
};

struct Version {
    Where where;
    std::uint16_t id = 1;
    std::uint16_t language = 0;
    std::uint16_t file[4] = {};
    std::uint16_t product[4] = {};
    std::uint32_t file_type = 2;  // VFT_DLL
    bool translation = true;      // false: no VarFileInfo block ("notranslation")
    std::vector<std::pair<std::string, std::string>> values;
};

// A type library described in the script: its interfaces with their members, and its classes.
struct TypeLibParam {
    std::string name;
    std::uint16_t vt = 0;
    std::uint16_t flags = 0;  // PARAMFLAG_ bits
};

struct TypeLibMember {
    Where where;
    std::int32_t id = 0;
    std::uint8_t invoke_kind = 1;  // INVOKE_ value
    std::string name;
    std::string help;
    std::vector<TypeLibParam> params;
};

struct TypeLibImpl {
    std::string name;         // an interface of the library
    std::uint16_t flags = 0;  // IMPLTYPEFLAG_ bits
    Where where;
};

struct TypeLibType {
    Where where;
    bool coclass = false;
    std::uint8_t guid[16] = {};
    std::string name;
    std::string help;
    std::uint16_t flags = 0;  // TYPEFLAG_ bits
    std::vector<TypeLibMember> members;
    std::vector<TypeLibImpl> impls;
};

struct TypeLib {
    Where where;
    std::uint16_t id = 1;
    std::uint16_t language = 0;
    std::uint8_t libid[16] = {};
    std::uint16_t major = 1, minor = 0;
    std::uint32_t lcid = 0;
    std::string name;
    std::string help;
    std::vector<TypeLibType> types;
};

struct StringEntry {
    Where where;
    std::uint16_t language = 0;
    std::string text;
};

// Everything read from the files of one module.
struct Script {
    std::map<std::string, std::uint32_t> defines;
    std::map<std::uint16_t, StringEntry> strings;
    std::map<std::uint16_t, Dialog> dialogs;
    std::vector<Menu> menus;
    std::vector<Toolbar> toolbars;
    std::vector<FileResource> files;
    std::vector<Version> versions;
    std::vector<TypeLib> typelibs;
};

// Reads one UTF-8 resource file into script (files named in it are read relative to its
// folder); throws ScriptError naming the line at the first fault.
void ReadScriptFile(const std::string& path, Script& script);

}  // namespace rescomp
