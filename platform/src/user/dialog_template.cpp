// The dialog template reader (DLGTEMPLATEEX and the plain DLGTEMPLATE): a cursor over the bytes
// that fails instead of reading past them.
#include "user/dialog_template.h"

#include "kernel/utf16.h"

namespace platform {

namespace {

// Turns the bytes of a dialog template into a DialogTemplate with its items. ReadDialogTemplate
// pulls the header, the names, the optional font and then the items out of one cursor strictly in
// byte order, since the place of a field depends on the length of the texts before it. Both
// layouts share that path and differ in the order and width of some fields. The first failed read
// ends the parse with a message from Fail. The result is built in a local and moved out at the
// end, so a failure leaves the caller's dialog untouched.
class Cursor {
public:
    Cursor(const BYTE* data, std::size_t size) : data_(data), size_(size) {}

    bool Word(WORD& value) {
        // at_ never passes size_, so this unsigned subtraction cannot wrap, and the bounds checks
        // below rely on the same invariant.
        if (size_ - at_ < 2) return false;
        value = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool Dword(DWORD& value) {
        WORD low = 0, high = 0;
        if (!Word(low) || !Word(high)) return false;
        value = low | (static_cast<DWORD>(high) << 16);
        return true;
    }
    bool Short(SHORT& value) {
        WORD word = 0;
        if (!Word(word)) return false;
        value = static_cast<SHORT>(word);
        return true;
    }
    bool Byte(BYTE& value) {
        if (size_ - at_ < 1) return false;
        value = data_[at_++];
        return true;
    }
    // NUL-terminated UTF-16 text.
    bool Text(std::wstring& text) {
        std::u16string units;
        for (;;) {
            WORD unit = 0;
            if (!Word(unit)) return false;
            if (unit == 0) break;
            units += static_cast<char16_t>(unit);
        }
        text = Utf16ToWide(units);
        return true;
    }
    // Peeks at the first word without moving: 0xFFFF means an ordinal follows in the next word,
    // anything else is already the first unit of a text. An absent name is a single zero word,
    // which Text reads as an empty string.
    bool Name(TemplateName& name) {
        WORD first = 0;
        if (size_ - at_ < 2) return false;
        first = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
        if (first == 0xFFFF) {
            at_ += 2;
            name.is_ordinal = true;
            return Word(name.ordinal);
        }
        return Text(name.text);
    }
    bool Bytes(std::size_t count, std::vector<BYTE>& out) {
        if (size_ - at_ < count) return false;
        out.assign(data_ + at_, data_ + at_ + count);
        at_ += count;
        return true;
    }
    // Items start on DWORD boundaries of the template.
    bool Align4() {
        // Rounds the offset up to a multiple of 4, counted from the template's first byte and not
        // from its address: 18 becomes 21 & ~3 = 20, while 20 stays 20.
        const std::size_t aligned = (at_ + 3) & ~std::size_t{3};
        if (aligned > size_) return false;
        at_ = aligned;
        return true;
    }
    std::size_t offset() const { return at_; }

private:
    const BYTE* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool Fail(std::string& error, const std::string& message, std::size_t offset) {
    error = message + " at byte " + std::to_string(offset);
    return false;
}

}  // namespace

bool ReadDialogTemplate(const void* data, std::size_t size, DialogTemplate& dialog,
                        std::string& error) {
    if (data == nullptr) return Fail(error, "no template", 0);
    Cursor in(static_cast<const BYTE*>(data), size);
    WORD version = 0, signature = 0, count = 0;
    DialogTemplate read;
    if (!in.Word(version) || !in.Word(signature)) return Fail(error, "template cut short", 0);
    // The extended form starts with version 1 and 0xFFFF; the plain one with its style.
    const bool extended = signature == 0xFFFF;
    if (extended && version != 1) return Fail(error, "not a DLGTEMPLATEEX", 0);
    bool header = true;
    if (extended) {
        header = in.Dword(read.help_id) && in.Dword(read.ex_style) && in.Dword(read.style);
    } else {
        // In the plain form the two words just read are the low and high halves of the style:
        // 0x00C0 and 0x80C8 give 0x80C800C0.
        read.style = version | (static_cast<DWORD>(signature) << 16);
        header = in.Dword(read.ex_style);
    }
    if (!header || !in.Word(count) || !in.Short(read.x) || !in.Short(read.y) ||
        !in.Short(read.cx) || !in.Short(read.cy)) {
        return Fail(error, "header cut short", in.offset());
    }
    if (!in.Name(read.menu) || !in.Name(read.window_class) || !in.Text(read.title)) {
        return Fail(error, "menu, class or title runs past the end", in.offset());
    }
    if (read.style & DS_SETFONT) {
        read.has_font = true;
        const bool font = extended ? in.Word(read.point_size) && in.Word(read.weight) &&
                                         in.Byte(read.italic) && in.Byte(read.charset)
                                   : in.Word(read.point_size);
        if (!font || !in.Text(read.typeface)) {
            return Fail(error, "font runs past the end", in.offset());
        }
    }
    // Each item takes at least 18 bytes (26 in the extended form), so the count cannot ask for
    // more than the bytes hold.
    const std::size_t smallest = extended ? 26 : 18;
    // Keeps a false count from driving a huge reserve. With 40 bytes left in the plain form the
    // limit is 40 / 18 + 1 = 3. The bound is loose, and the reads in the loop still check each
    // item.
    if (count > (size - in.offset()) / smallest + 1) {
        return Fail(error, "item count " + std::to_string(count) + " exceeds the template",
                    in.offset());
    }
    read.items.reserve(count);
    for (WORD i = 0; i < count; ++i) {
        DialogItemTemplate item;
        WORD extra = 0;
        bool fields = in.Align4();
        if (extended) {
            fields =
                fields && in.Dword(item.help_id) && in.Dword(item.ex_style) && in.Dword(item.style);
        } else {
            fields = fields && in.Dword(item.style) && in.Dword(item.ex_style);
        }
        fields = fields && in.Short(item.x) && in.Short(item.y) && in.Short(item.cx) &&
                 in.Short(item.cy);
        if (extended) {
            fields = fields && in.Dword(item.id);
        } else {
            // The plain form stores a 16-bit id, widened without sign: 0xFFFF becomes 65535, not
            // 0xFFFFFFFF.
            WORD id = 0;
            fields = fields && in.Word(id);
            item.id = id;
        }
        // The word after the title is the byte length of the creation data, so extra must be read
        // before Bytes uses it; zero leaves the data empty.
        if (!fields || !in.Name(item.window_class) || !in.Name(item.title) || !in.Word(extra) ||
            !in.Bytes(extra, item.creation_data)) {
            return Fail(error, "item " + std::to_string(i) + " cut short", in.offset());
        }
        read.items.push_back(std::move(item));
    }
    dialog = std::move(read);
    return true;
}

}  // namespace platform
