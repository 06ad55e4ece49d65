// Writing the documented binary forms, little-endian, with the DWORD alignment each one asks.
#include "forms.h"

#include "com/type_library_format.h"
#include "kernel/resource_blob.h"

#include <algorithm>
#include <map>

namespace rescomp {

namespace {

// The standard numeric resource types. They become type_id, where 0 is kept for resources whose
// type is a name.
constexpr std::uint16_t kBitmap = 2, kIcon = 3, kMenu = 4, kDialog = 5, kString = 6,
                        kGroupIcon = 14, kVersion = 16, kToolbar = 241;

// A growing byte buffer that the compiled forms and the blob are written through. Values are
// appended in order; a length or offset known only later is first written as zero and then filled
// in with a Patch call.
class Writer {
public:
    // Writes the low 16 bits, low byte first, and drops the rest: 0x1234 becomes 34 12. Dword
    // relies on this to send its two halves in order.
    void Word(std::uint32_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Dword(std::uint32_t value) {
        Word(value & 0xFFFF);
        Word(value >> 16);
    }
    void Byte(std::uint8_t value) { bytes_.push_back(value); }
    void Units(const std::u16string& units) {
        for (const char16_t unit : units) Word(unit);
    }
    // Text and its terminating NUL.
    void Text(const std::string& text) {
        Units(Utf8ToUtf16(text));
        Word(0);
    }
    void Bytes(const std::vector<std::uint8_t>& data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // Pads with zeros to a multiple of four counted from the start of this buffer, so a size of 6
    // grows to 8. A form built in its own Writer therefore stays aligned only if it is later
    // placed at an aligned offset, which BuildBlob sees to.
    void Align4() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    // Overwrites bytes that are already there and leaves the size alone; at + 1 must lie inside
    // the buffer, as nothing checks it here.
    void PatchWord(std::size_t at, std::uint32_t value) {
        bytes_[at] = static_cast<std::uint8_t>(value);
        bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    void PatchDword(std::size_t at, std::uint32_t value) {
        PatchWord(at, value & 0xFFFF);
        PatchWord(at + 2, value >> 16);
    }
    std::size_t size() const { return bytes_.size(); }
    // Moves the buffer out instead of copying it, so this is the last call made on a Writer.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A name given as an ordinal (0xFFFF, number), as text, or absent (a single 0).
void NameOrOrdinal(Writer& out, const std::string& text, std::uint16_t ordinal) {
    // Text wins over the ordinal when both are given.
    if (!text.empty()) return out.Text(text);
    if (ordinal == 0) return out.Word(0);
    out.Word(0xFFFF);
    out.Word(ordinal);
}

// Builds a DLGTEMPLATEEX: the header, the optional font, then one aligned record per control. The
// extended form puts the help id and extended style before the style, and readers recognise it by
// the first two words.
std::vector<std::uint8_t> DialogTemplate(const Dialog& dialog) {
    Writer out;
    out.Word(1);       // dlgVer
    out.Word(0xFFFF);  // signature
    out.Dword(dialog.help_id);
    out.Dword(dialog.ex_style);
    out.Dword(dialog.style);
    out.Word(static_cast<std::uint16_t>(dialog.controls.size()));
    for (const std::int16_t value : {dialog.x, dialog.y, dialog.cx, dialog.cy}) {
        out.Word(static_cast<std::uint16_t>(value));
    }
    NameOrOrdinal(out, {}, dialog.menu);
    // An empty string comes out as a lone 0 word, which is also the mark for an absent class, so
    // the dialog then gets the default class.
    out.Text(dialog.class_name);
    out.Text(dialog.caption);
    // A reader looks at this same style bit to decide whether font fields follow. Writing them
    // without the bit, or leaving them out with it, would shift everything after them.
    if (dialog.style & 0x40) {  // DS_SETFONT
        out.Word(dialog.font_size);
        out.Word(dialog.font_weight);
        out.Byte(dialog.font_italic);
        out.Byte(dialog.font_charset);
        out.Text(dialog.font_face);
    }
    for (const Control& control : dialog.controls) {
        // The texts before a control can end on an odd word, and each record must start on a
        // DWORD. The padding goes in front of the record, so none follows the last control.
        out.Align4();
        out.Dword(control.help_id);
        out.Dword(control.ex_style);
        out.Dword(control.style);
        for (const std::int16_t value : {control.x, control.y, control.cx, control.cy}) {
            out.Word(static_cast<std::uint16_t>(value));
        }
        out.Dword(control.id);
        NameOrOrdinal(out, control.class_name, control.class_atom);
        // An ordinal caption, such as the icon number of a static control, takes the 0xFFFF form;
        // an ordinal of 0 becomes a single 0 word, the same as empty text.
        if (control.text_is_ordinal) {
            NameOrOrdinal(out, {}, control.text_ordinal);
        } else {
            out.Text(control.text);
        }
        out.Word(0);  // no creation data
    }
    return out.Take();
}

// Writes the tree depth first, with a popup's children right after its text. No counts are stored:
// the end flag on the last item of each level tells the reader to go back up. A lone popup holding
// two plain items gets the options 0x90, 0x00 and 0x80.
void MenuItems(Writer& out, const std::vector<MenuItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        std::uint16_t option = item.flags;
        if (item.popup) option |= 0x10;             // MF_POPUP
        if (i + 1 == items.size()) option |= 0x80;  // MF_END
        out.Word(option);
        // A popup has no id word in this format, and the reader knows from the popup flag to
        // expect the text at once.
        if (!item.popup) out.Word(item.id);
        out.Text(item.text);
        if (item.popup) MenuItems(out, item.items);
    }
}

std::vector<std::uint8_t> MenuTemplate(const Menu& menu) {
    Writer out;
    out.Word(0);  // versionNumber
    // The offset counts the bytes between this header and the first item; the items follow
    // directly, so it is 0.
    out.Word(0);  // offset
    MenuItems(out, menu.items);
    return out.Take();
}

std::vector<std::uint8_t> ToolbarTemplate(const Toolbar& toolbar) {
    Writer out;
    out.Word(1);
    out.Word(toolbar.width);
    out.Word(toolbar.height);
    // The count comes before the ids because the reader has no other mark for the end of the list.
    out.Word(static_cast<std::uint16_t>(toolbar.buttons.size()));
    for (const std::uint16_t button : toolbar.buttons) out.Word(button);
    return out.Take();
}

// Goes from the highest byte down, shifting each earlier one up, so 28 01 00 00 gives 0x128. At
// most four bytes fit the result, and the caller must have checked that at + size lies inside the
// data.
std::uint32_t ReadLe(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
    return value;
}

// A bitmap resource is the .bmp file without its 14-byte file header.
std::vector<std::uint8_t> BitmapData(const FileResource& file) {
    const auto& bytes = file.bytes;
    // 12 bytes is the smallest bitmap header, so this size also guarantees that the read at offset
    // 14 stays inside the file.
    if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') {
        throw ScriptError(file.where.file, file.where.line, "the bitmap file is not a BMP file");
    }
    const std::uint32_t header = ReadLe(bytes, 14, 4);
    if (header < 12 || 14 + header > bytes.size()) {
        throw ScriptError(file.where.file, file.where.line,
                          "the bitmap file's header is cut short");
    }
    return {bytes.begin() + 14, bytes.end()};
}

// An icon file becomes one RT_ICON per image and an RT_GROUP_ICON directory naming them.
void IconResources(const FileResource& file, std::uint16_t& next_icon,
                   std::vector<CompiledResource>& out) {
    const auto& bytes = file.bytes;
    // Throws each time it is called, so the code after a failed check can count on that check
    // having held.
    auto fail = [&file](const std::string& message) -> void {
        throw ScriptError(file.where.file, file.where.line, message);
    };
    // The size is tested first because the reads after it need those bytes. Type 1 means icons;
    // cursor files carry a 2 here and are refused.
    if (bytes.size() < 6 || ReadLe(bytes, 0, 2) != 0 || ReadLe(bytes, 2, 2) != 1) {
        fail("the icon file is not an ICO file");
    }
    const std::uint32_t count = ReadLe(bytes, 4, 2);
    // The directory is 6 bytes and 16 more for each image, so three images need 54. Passing this
    // check keeps the reads of the directory entries below inside the file.
    if (count == 0 || 6 + 16 * static_cast<std::size_t>(count) > bytes.size()) {
        fail("the icon file's directory is cut short");
    }
    Writer group;
    group.Word(0);
    group.Word(1);
    group.Word(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        const std::uint32_t size = ReadLe(bytes, entry + 8, 4);
        const std::uint32_t offset = ReadLe(bytes, entry + 12, 4);
        // Comparing the offset first keeps the subtraction from going below zero, and subtracting
        // avoids the overflow that offset + size could have in 32 bits.
        if (offset > bytes.size() || size > bytes.size() - offset || size == 0) {
            fail("icon image " + std::to_string(i) + " lies outside the file");
        }
        // The counter is shared by the icon files of a script and starts at 1. After 65535 it
        // wraps to 0, which here means that the ids are used up; going on would give two images
        // one id.
        if (next_icon == 0) fail("too many icon images in the module");
        // A group entry repeats the first 12 bytes of the file's entry, then puts the 2-byte id of
        // the RT_ICON resource where the file has a 4-byte offset, making 14 bytes in place of 16.
        for (int b = 0; b < 4; ++b) group.Byte(bytes[entry + b]);
        group.Word(ReadLe(bytes, entry + 4, 2));
        group.Word(ReadLe(bytes, entry + 6, 2));
        group.Dword(size);
        group.Word(next_icon);
        out.push_back({kIcon,
                       {},
                       next_icon,
                       file.language,
                       {bytes.begin() + offset, bytes.begin() + offset + size},
                       file.where});
        ++next_icon;
    }
    // The group takes the id from the script, as that is the one a program asks for; the image ids
    // are internal and are reached through the group.
    out.push_back({kGroupIcon, {}, file.id, file.language, group.Take(), file.where});
}

// One node of a version block: wLength, wValueLength, wType, key, value, children, each
// DWORD-aligned.
template <class Children>
void VersionNode(Writer& out, const std::string& key, std::uint16_t type,
                 const std::vector<std::uint8_t>& value, std::uint16_t value_length,
                 Children children) {
    // Padding comes before the start is noted, so it counts towards the parent's length and not
    // this node's. The children callback writes nested nodes into the same Writer, and each of
    // them aligns itself in the same way.
    out.Align4();
    const std::size_t start = out.size();
    // Holds the place of the length, which is known only after the value and children are written
    // and is then patched in.
    out.Word(0);
    out.Word(value_length);
    out.Word(type);
    out.Text(key);
    out.Align4();
    out.Bytes(value);
    children(out);
    out.PatchWord(start, static_cast<std::uint32_t>(out.size() - start));
}

std::vector<std::uint8_t> VersionData(const Version& version) {
    // The 13 DWORDs of VS_FIXEDFILEINFO, 52 bytes in all, which is the value length given to the
    // root node below.
    Writer fixed;
    fixed.Dword(0xFEEF04BD);  // signature
    fixed.Dword(0x00010000);  // structure version
    fixed.Dword((std::uint32_t{version.file[0]} << 16) | version.file[1]);
    fixed.Dword((std::uint32_t{version.file[2]} << 16) | version.file[3]);
    fixed.Dword((std::uint32_t{version.product[0]} << 16) | version.product[1]);
    fixed.Dword((std::uint32_t{version.product[2]} << 16) | version.product[3]);
    fixed.Dword(0x3F);     // VS_FFI_FILEFLAGSMASK
    fixed.Dword(0);        // flags
    fixed.Dword(0x40004);  // VOS_NT_WINDOWS32
    fixed.Dword(version.file_type);
    fixed.Dword(0);
    fixed.Dword(0);
    fixed.Dword(0);
    const std::vector<std::uint8_t> fixed_bytes = fixed.Take();

    static const char kHex[] = "0123456789ABCDEF";
    // The string table is named by language and code page in eight hex digits. Language 0x0409
    // with 1200, the UTF-16 code page, gives 040904B0; the loop takes the digits from the top
    // down.
    const std::uint32_t translation = (std::uint32_t{version.language} << 16) | 1200;
    std::string table_key;
    for (int shift = 28; shift >= 0; shift -= 4) table_key += kHex[(translation >> shift) & 0xF];

    Writer out;
    VersionNode(out, "VS_VERSION_INFO", 0, fixed_bytes, 52, [&](Writer& w) {
        VersionNode(w, "StringFileInfo", 1, {}, 0, [&](Writer& w2) {
            VersionNode(w2, table_key, 1, {}, 0, [&](Writer& w3) {
                for (const auto& [name, text] : version.values) {
                    Writer value;
                    value.Text(text);
                    const std::vector<std::uint8_t> value_bytes = value.Take();
                    // The length of a text value counts UTF-16 units with the NUL, not bytes:
                    // "1.0" takes 8 bytes and is given as 4. For the binary values, of type 0, the
                    // length is in bytes.
                    VersionNode(w3, name, 1, value_bytes,
                                static_cast<std::uint16_t>(value_bytes.size() / 2), [](Writer&) {});
                }
            });
        });
        // Leaves just this callback. The root node's length is patched after the callback returns,
        // so the block is complete without VarFileInfo.
        if (!version.translation) return;
        VersionNode(w, "VarFileInfo", 1, {}, 0, [&](Writer& w2) {
            Writer value;
            value.Word(version.language);
            value.Word(1200);
            VersionNode(w2, "Translation", 0, value.Take(), 4, [](Writer&) {});
        });
    });
    return out.Take();
}

// The binary type library that LoadTypeLib reads (see com/type_library_format.h).
std::vector<std::uint8_t> TypeLibData(const TypeLib& library) {
    Writer out;
    // Text here is a unit count followed by the units with no NUL, unlike Writer::Text. The count
    // is one word, so longer text has to be refused before it is written.
    auto text = [&out](const std::string& value, const Where& where) {
        const std::u16string units = Utf8ToUtf16(value);
        if (units.size() > 0xFFFF)
            throw ScriptError(where.file, where.line, "the text is too long");
        out.Word(static_cast<std::uint16_t>(units.size()));
        out.Units(units);
    };
    auto guid = [&out](const std::uint8_t(&bytes)[16]) {
        for (const std::uint8_t b : bytes) out.Byte(b);
    };
    for (const char c : platform::kTypeLibraryMagic) out.Byte(static_cast<std::uint8_t>(c));
    guid(library.libid);
    out.Word(library.major);
    out.Word(library.minor);
    out.Dword(library.lcid);
    out.Word(0);
    text(library.name, library.where);
    text(library.help, library.where);
    if (library.types.size() > 0xFFFF) {
        throw ScriptError(library.where.file, library.where.line, "too many types");
    }
    out.Word(static_cast<std::uint16_t>(library.types.size()));
    // Built in full before any type is written, so a class can name an interface that is declared
    // after it.
    std::map<std::string, std::uint16_t> index;
    for (std::size_t i = 0; i < library.types.size(); ++i) {
        index[library.types[i].name] = static_cast<std::uint16_t>(i);
    }
    for (const TypeLibType& type : library.types) {
        out.Byte(type.coclass ? 5 : 4);  // TKIND_COCLASS, TKIND_DISPATCH
        guid(type.guid);
        text(type.name, type.where);
        text(type.help, type.where);
        out.Word(type.flags);
        if (type.members.size() > 0xFFFF || type.impls.size() > 0xFFFF) {
            throw ScriptError(type.where.file, type.where.line, "too many members");
        }
        out.Word(static_cast<std::uint16_t>(type.members.size()));
        for (const TypeLibMember& member : type.members) {
            out.Dword(static_cast<std::uint32_t>(member.id));
            out.Byte(member.invoke_kind);
            text(member.name, member.where);
            text(member.help, member.where);
            out.Byte(static_cast<std::uint8_t>(member.params.size()));
            for (const TypeLibParam& param : member.params) {
                // A parameter has no position of its own here, so an error in its name is reported
                // at its member.
                text(param.name, member.where);
                out.Word(param.vt);
                out.Word(param.flags);
            }
        }
        // As the IDL compiler does, the first interface of each direction is the default one
        // when none is marked.
        bool has_default[2] = {false, false};
        // A first pass over the list is needed, since a marked interface may come after unmarked
        // ones. Slot 0 is for incoming interfaces and slot 1 for those with the source bit 0x2.
        for (const TypeLibImpl& impl : type.impls) {
            if ((impl.flags & 0x1) != 0) has_default[(impl.flags & 0x2) != 0 ? 1 : 0] = true;
        }
        out.Word(static_cast<std::uint16_t>(type.impls.size()));
        for (const TypeLibImpl& impl : type.impls) {
            std::uint16_t flags = impl.flags;
            // A reference, so marking the first entry of a direction stops later ones from being
            // marked too. Flags 0, 0, 2 are written as 1, 0, 3, while 0, 1 stay as they are.
            bool& marked = has_default[(flags & 0x2) != 0 ? 1 : 0];
            if (!marked) {
                flags |= 0x1;
                marked = true;
            }
            // An interface is stored as its position in the type list, so its name must be that of
            // a type in this same library.
            out.Word(index.at(impl.name));
            out.Word(flags);
        }
    }
    return out.Take();
}

}  // namespace

// The lead byte tells how many continuation bytes follow and which of its bits belong to the
// character; each continuation adds six bits. E2 82 AC starts as 2, becomes 0x82 and ends as
// 0x20AC.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t code = c;
        std::size_t extra = 0;
        if (c >= 0xF0) {
            code = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            code = c & 0x1F;
            extra = 1;
        }
        // The bound on i + k keeps the loop inside the text even if a sequence is cut off at its
        // end.
        for (std::size_t k = 1; k <= extra && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += extra + 1;
        // Characters above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
        // upper ten bits give 0xD83D and lower ten 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (code >> 10));
            units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
    return units;
}

// Compiles one kind after another, then checks the whole list for duplicates. The order of the
// result is the order of the entries in the blob.
std::vector<CompiledResource> Compile(const Script& script) {
    std::vector<CompiledResource> out;
    // Strings go in blocks of 16: block n + 1 holds ids 16n .. 16n + 15, each a length and
    // its UTF-16 units without a NUL.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::map<std::uint16_t, std::u16string>>
        blocks;
    for (const auto& [id, entry] : script.strings) {
        // String 100 goes to block 7, slot 4. The language is part of the key, so strings in
        // different languages never share a block.
        blocks[{static_cast<std::uint16_t>(id / 16 + 1), entry.language}][id % 16] =
            Utf8ToUtf16(entry.text);
        if (blocks[{static_cast<std::uint16_t>(id / 16 + 1), entry.language}][id % 16].size() >
            0xFFFF) {
            throw ScriptError(entry.where.file, entry.where.line, "the text is too long");
        }
    }
    for (const auto& [key, strings] : blocks) {
        Writer block;
        // All 16 slots are written, an unused one as a length of 0, because a reader reaches a
        // string by stepping over the lengths before it.
        for (std::uint16_t slot = 0; slot < 16; ++slot) {
            const auto found = strings.find(slot);
            if (found == strings.end()) {
                block.Word(0);
                continue;
            }
            block.Word(static_cast<std::uint16_t>(found->second.size()));
            block.Units(found->second);
        }
        // A block gathers strings from several statements, so it has no single position to give.
        // The duplicate check does not miss it, as the map keeps block keys unique.
        out.push_back({kString, {}, key.first, key.second, block.Take(), {}});
    }
    for (const auto& [id, dialog] : script.dialogs) {
        out.push_back({kDialog, {}, id, dialog.language, DialogTemplate(dialog), dialog.where});
    }
    for (const Menu& menu : script.menus) {
        out.push_back({kMenu, {}, menu.id, menu.language, MenuTemplate(menu), menu.where});
    }
    for (const Toolbar& toolbar : script.toolbars) {
        out.push_back(
            {kToolbar, {}, toolbar.id, toolbar.language, ToolbarTemplate(toolbar), toolbar.where});
    }
    // Declared outside the loop so that image ids continue from one icon file to the next.
    std::uint16_t next_icon = 1;
    for (const FileResource& file : script.files) {
        if (file.kind == "bitmap") {
            out.push_back({kBitmap, {}, file.id, file.language, BitmapData(file), file.where});
        } else if (file.kind == "icon") {
            IconResources(file, next_icon, out);
        } else if (file.kind == "registry") {
            // Types known by name keep type_id 0, and the file's bytes go in unchanged.
            out.push_back({0, "REGISTRY", file.id, file.language, file.bytes, file.where});
        } else if (file.kind == "png") {
            out.push_back({0, "PNG", file.id, file.language, file.bytes, file.where});
        } else {
            out.push_back({0, "TYPELIB", file.id, file.language, file.bytes, file.where});
        }
    }
    for (const TypeLib& library : script.typelibs) {
        // Uses the same type name as an embedded library file, so the two clash below if they
        // share an id and language.
        out.push_back(
            {0, "TYPELIB", library.id, library.language, TypeLibData(library), library.where});
    }
    for (const Version& version : script.versions) {
        out.push_back(
            {kVersion, {}, version.id, version.language, VersionData(version), version.where});
    }
    // Two resources with one type, name and language: the later one would never be found.
    std::map<std::tuple<std::uint16_t, std::string, std::uint16_t, std::uint16_t>, bool> seen;
    // The type is part of the key, so a dialog and a menu may share an id, and so may one resource
    // in two languages.
    for (const CompiledResource& resource : out) {
        const auto key =
            std::make_tuple(resource.type_id, resource.type_name, resource.name, resource.language);
        if (!seen.emplace(key, true).second) {
            throw ScriptError(resource.where.file, resource.where.line,
                              "resource " + std::to_string(resource.name) + " of type " +
                                  (resource.type_name.empty() ? std::to_string(resource.type_id)
                                                              : resource.type_name) +
                                  " is defined twice");
        }
    }
    return out;
}

// Lays out the magic, the count, a table with five DWORDs per resource, and then the type names
// and data. Offsets count from the start of the blob, magic included.
std::vector<std::uint8_t> BuildBlob(const std::vector<CompiledResource>& resources) {
    Writer out;
    for (const char c : platform::kResourceBlobMagic) out.Byte(static_cast<std::uint8_t>(c));
    out.Dword(static_cast<std::uint32_t>(resources.size()));
    const std::size_t table = out.size();
    // Reserves the table, since offsets are known only as the data is appended. Five DWORDs are 20
    // bytes, which must agree with kResourceBlobEntrySize or the patches below would land in the
    // wrong entries.
    for (std::size_t i = 0; i < resources.size() * 5; ++i) out.Dword(0);
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const CompiledResource& resource = resources[i];
        const std::size_t entry = table + i * platform::kResourceBlobEntrySize;
        std::uint32_t type = resource.type_id;
        if (!resource.type_name.empty()) {
            out.Align4();
            // The type field holds either a number or, with the flag set, the offset of a name
            // stored as a unit count and its units. The offset must be taken after aligning and
            // before the name is written.
            type = platform::kResourceBlobNameFlag | static_cast<std::uint32_t>(out.size());
            const std::u16string units = Utf8ToUtf16(resource.type_name);
            out.Word(static_cast<std::uint16_t>(units.size()));
            out.Units(units);
        }
        // Keeps the alignment that the dialog and version forms made relative to their own start
        // valid inside the blob.
        out.Align4();
        const auto offset = static_cast<std::uint32_t>(out.size());
        out.Bytes(resource.data);
        out.PatchDword(entry, type);
        out.PatchDword(entry + 4, resource.name);
        out.PatchDword(entry + 8, resource.language);
        out.PatchDword(entry + 12, offset);
        // The size is that of the data alone; padding before the next item is not counted.
        out.PatchDword(entry + 16, static_cast<std::uint32_t>(resource.data.size()));
    }
    return out.Take();
}

}  // namespace rescomp
