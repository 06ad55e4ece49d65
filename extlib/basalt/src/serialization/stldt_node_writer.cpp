// The binary form of the tree's nodes (big-endian; 8-byte counts and lengths, 4-byte tag ids and
// type codes): its size in one walk, then the bytes in another, into room already made.
#include "stldt_nodes.h"

#include <cstring>

namespace basalt::Serialization::StlDTree::detail {
namespace {

// The form starts with an 8-byte big-endian count. It is copied out with memcpy because a form
// read from received bytes can begin at any offset, aligned or not. The swap turns 00 00 00 00 00
// 00 00 03 into 3 on a little-endian host. The count is in units, so for a wide string the callers
// still have to double it to get bytes.
std::uint64_t FormLength(const unsigned char* form) {
    std::uint64_t value = 0;
    std::memcpy(&value, form, sizeof(value));
    return __builtin_bswap64(value);
}

// The characters of a wide string held as wchar_t.
const wchar_t* HeldText(const Slot& slot, std::size_t& count) {
    // Unlike FormLength, no swap here: a held string's count is in host byte order, and it counts
    // wchar_t characters, not UTF-16 units.
    std::uint64_t held = 0;
    std::memcpy(&held, slot.form, sizeof(held));
    count = static_cast<std::size_t>(held);
    return reinterpret_cast<const wchar_t*>(slot.form + 8);
}

// Declared ahead because sizes recurse: an array or container asks PayloadSize about its items,
// which comes back to them for nested nodes.
bool PayloadSize(const Slot& slot, std::size_t& size);

// Payload bytes of the fixed-size types by code; 0 for the others.
constexpr unsigned char kFixedSize[16] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 0, 0, 1, 0, 0, 0, 0};

// Adds to size rather than setting it, so one running total serves the whole walk; after a false
// return that total is partial and has no use. The 8 is the count and the 4 each item's type code:
// two kLong items give 8 + 4 * 2 + 4 + 4 = 24.
bool ArraySize(const ArrayNode& node, std::size_t& size) {
    size += 8 + 4 * node.size;
    for (std::size_t i = 0; i < node.size; ++i) {
        const Slot& item = node.items[i];
        // The mask keeps the index inside the 16-entry table. Numbers are settled by this lookup
        // alone; a 0 entry sends the item on to PayloadSize, which measures it or rejects it.
        const std::size_t fixed = kFixedSize[item.code & 15];
        if (fixed != 0) {
            size += fixed;
        } else if (!PayloadSize(item, size)) {
            return false;
        }
    }
    return true;
}

bool ContainerSize(const ContainerNode& node, std::size_t& size) {
    // Each element costs 8 bytes before its payload, 4 for the tag id and 4 for the type code, so
    // a container with one kShort takes 8 + 8 + 2 = 18.
    size += 8 + 8 * node.size;
    for (std::size_t i = 0; i < node.size; ++i) {
        const Slot& element = node.elements[i];
        const std::size_t fixed = kFixedSize[element.code & 15];
        if (fixed != 0) {
            size += fixed;
        } else if (!PayloadSize(element, size)) {
            return false;
        }
    }
    return true;
}

bool PayloadSize(const Slot& slot, std::size_t& size) {
    switch (static_cast<ValueType>(slot.code)) {
        case ValueType::kChar:
        case ValueType::kUChar:
        case ValueType::kBool:
            size += 1;
            return true;
        case ValueType::kShort:
        case ValueType::kUShort:
            size += 2;
            return true;
        case ValueType::kLong:
        case ValueType::kULong:
            size += 4;
            return true;
        case ValueType::kInt64:
        case ValueType::kUInt64:
            size += 8;
            return true;
        case ValueType::kString:
        case ValueType::kBinary:
            size += 8 + FormLength(slot.form);
            return true;
        case ValueType::kWString: {
            // Without the flag the slot already points at the binary form, whose count is in
            // 2-byte units. With it the text is wchar_t and has to be walked, since its UTF-16
            // length depends on the characters.
            if ((slot.flags & kWideAsHeld) == 0) {
                size += 8 + 2 * FormLength(slot.form);
                return true;
            }
            std::size_t count = 0;
            const wchar_t* text = HeldText(slot, count);
            std::size_t units = count;
            for (std::size_t i = 0; i < count; ++i) {
                const auto code = static_cast<std::uint32_t>(text[i]);
                // UTF-16 cannot express anything above 0x10FFFF, so one such character makes the
                // whole tree unwritable. A negative wchar_t ends up here too, as the cast turns it
                // into a large value.
                if (code > 0x10FFFF) return false;
                // A character above 0xFFFF becomes two units. Three characters with one of them
                // above it make 4 units, so 8 + 8 = 16 bytes.
                units += code > 0xFFFF ? 1 : 0;
            }
            size += 8 + 2 * units;
            return true;
        }
        case ValueType::kArray:
            return ArraySize(*slot.array, size);
        case ValueType::kContainer:
            return ContainerSize(*slot.container, size);
    }
    return false;  // an unset item
}

// Writes through an output position that FormSize has made room for.
class FormWriter {
public:
    explicit FormWriter(unsigned char* out) : out_(out) {}

    void U8(std::uint8_t value) { *out_++ = value; }
    void U16(std::uint16_t value) { Put(__builtin_bswap16(value)); }
    void U32(std::uint32_t value) { Put(__builtin_bswap32(value)); }
    void U64(std::uint64_t value) { Put(__builtin_bswap64(value)); }
    void Bytes(const void* data, std::size_t size) {
        std::memcpy(out_, data, size);
        out_ += size;
    }

    void Payload(const Slot& slot);
    void Array(const ArrayNode& node);
    void Container(const ContainerNode& node);

private:
    // Takes a value already swapped to big-endian. The copy goes through memcpy because a string
    // of odd length leaves the output position unaligned for what follows.
    template <class T>
    void Put(T value) {
        std::memcpy(out_, &value, sizeof(value));
        out_ += sizeof(value);
    }
    void HeldWide(const Slot& slot);

    unsigned char* out_;
};

// The units are counted in a first pass because their number goes in front of the text. Characters
// above 0x10FFFF are not tested here, so PayloadSize must have accepted the slot first; its count
// and this one have to agree.
void FormWriter::HeldWide(const Slot& slot) {
    std::size_t count = 0;
    const wchar_t* text = HeldText(slot, count);
    std::size_t units = count;
    for (std::size_t i = 0; i < count; ++i) units += static_cast<std::uint32_t>(text[i]) > 0xFFFF;
    U64(units);
    for (std::size_t i = 0; i < count; ++i) {
        auto code = static_cast<std::uint32_t>(text[i]);
        if (code > 0xFFFF) {
            // Splits the character into a surrogate pair. For 0x1F600 the remainder is 0xF600: its
            // upper bits, 0x3D, give 0xD83D, and its low ten, 0x200, give 0xDE00, which the write
            // after this block puts out.
            code -= 0x10000;
            U16(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
            code = 0xDC00 + (code & 0x3FF);
        }
        U16(static_cast<std::uint16_t>(code));
    }
}

// Relies on an earlier successful size walk: an unset item matches no case and would leave a type
// code with no payload. The casts keep the low bits of the number, which are the value's own bytes
// whatever its sign.
void FormWriter::Payload(const Slot& slot) {
    switch (static_cast<ValueType>(slot.code)) {
        case ValueType::kChar:
        case ValueType::kUChar:
        case ValueType::kBool:
            U8(static_cast<std::uint8_t>(slot.number));
            return;
        case ValueType::kShort:
        case ValueType::kUShort:
            U16(static_cast<std::uint16_t>(slot.number));
            return;
        case ValueType::kLong:
        case ValueType::kULong:
            U32(static_cast<std::uint32_t>(slot.number));
            return;
        case ValueType::kInt64:
        case ValueType::kUInt64:
            U64(slot.number);
            return;
        case ValueType::kString:
        case ValueType::kBinary:
            // The stored form includes its big-endian length, so prefix and content go out in one
            // copy: 11 bytes for a 3-byte string.
            Bytes(slot.form, 8 + FormLength(slot.form));
            return;
        case ValueType::kWString:
            if ((slot.flags & kWideAsHeld) != 0) {
                HeldWide(slot);
            } else {
                Bytes(slot.form, 8 + 2 * FormLength(slot.form));
            }
            return;
        case ValueType::kArray:
            Array(*slot.array);
            return;
        case ValueType::kContainer:
            Container(*slot.container);
            return;
    }
}

void FormWriter::Array(const ArrayNode& node) {
    U64(node.size);
    for (std::size_t i = 0; i < node.size; ++i) {
        U32(node.items[i].code);
        Payload(node.items[i]);
    }
}

void FormWriter::Container(const ContainerNode& node) {
    U64(node.size);
    for (std::size_t i = 0; i < node.size; ++i) {
        const Slot& element = node.elements[i];
        // Id and code go out as one 8-byte write. Id 7 with code 5 becomes 00 00 00 07 00 00 00
        // 05, the same bytes as two U32 calls.
        U64(std::uint64_t{element.id} << 32 | element.code);
        Payload(element);
    }
}

// Writes like FormWriter, checking the room before each element and failing on what has no
// form.
class CheckedWriter {
public:
    CheckedWriter(unsigned char* out, unsigned char* end) : out_(out), end_(end) {}

    WriteResult Container(const ContainerNode& node);
    unsigned char* position() const { return out_; }

private:
    // Compares sizes instead of advancing the pointer, so a huge size cannot carry it past the
    // end. It needs out_ never to pass end_.
    bool Fits(std::size_t size) const { return static_cast<std::size_t>(end_ - out_) >= size; }
    template <class T>
    void Put(T value) {
        std::memcpy(out_, &value, sizeof(value));
        out_ += sizeof(value);
    }
    WriteResult Array(const ArrayNode& node);
    // The payload after its room for up to 8 bytes has been checked.
    WriteResult Payload(const Slot& slot);

    unsigned char* out_;
    unsigned char* end_;
};

WriteResult CheckedWriter::Payload(const Slot& slot) {
    switch (static_cast<ValueType>(slot.code)) {
        case ValueType::kChar:
        case ValueType::kUChar:
        case ValueType::kBool:
            *out_++ = static_cast<unsigned char>(slot.number);
            return WriteResult::kWritten;
        case ValueType::kShort:
        case ValueType::kUShort:
            Put(__builtin_bswap16(static_cast<std::uint16_t>(slot.number)));
            return WriteResult::kWritten;
        case ValueType::kLong:
        case ValueType::kULong:
            Put(__builtin_bswap32(static_cast<std::uint32_t>(slot.number)));
            return WriteResult::kWritten;
        case ValueType::kInt64:
        case ValueType::kUInt64:
            Put(__builtin_bswap64(slot.number));
            return WriteResult::kWritten;
        case ValueType::kString:
        case ValueType::kBinary:
        case ValueType::kWString: {
            if ((slot.flags & kWideAsHeld) != 0) {
                std::size_t size = 0;
                // FormWriter checks neither room nor characters, so the exact size is worked out
                // first. It then advances its own copy of the position, and out_ has to be moved
                // by the same size afterwards.
                if (!PayloadSize(slot, size)) return WriteResult::kUnwritable;
                if (!Fits(size)) return WriteResult::kNoRoom;
                FormWriter writer(out_);
                writer.Payload(slot);
                out_ += size;
                return WriteResult::kWritten;
            }
            const std::uint64_t length = FormLength(slot.form);
            // Used as a shift, not a size: 1 for a wide string, whose units are 2 bytes, and 0 for
            // the other two types.
            const std::uint64_t unit = slot.code == static_cast<std::uint8_t>(ValueType::kWString);
            const std::uint64_t available = static_cast<std::uint64_t>(end_ - out_);
            // The room is shifted down rather than the length up, because a very large length
            // could overflow. With 13 bytes left, a wide string may have (13 - 8) >> 1 = 2 units.
            // Testing for 8 first keeps the subtraction from wrapping.
            if (available < 8 || (available - 8) >> unit < length) return WriteResult::kNoRoom;
            const std::size_t size = 8 + (static_cast<std::size_t>(length) << unit);
            std::memcpy(out_, slot.form, size);
            out_ += size;
            return WriteResult::kWritten;
        }
        case ValueType::kArray:
            return Array(*slot.array);
        case ValueType::kContainer:
            return Container(*slot.container);
    }
    return WriteResult::kUnwritable;  // an unset item
}

WriteResult CheckedWriter::Array(const ArrayNode& node) {
    if (!Fits(8)) return WriteResult::kNoRoom;
    Put(__builtin_bswap64(std::uint64_t{node.size}));
    for (std::size_t i = 0; i < node.size; ++i) {
        const Slot& item = node.items[i];
        // Tested before the room, so an unset item is reported as unwritable even when the buffer
        // is also full.
        if (item.code == kUnset) return WriteResult::kUnwritable;
        // Asks for the largest number payload whatever the type, which lets Payload store numbers
        // unchecked. A one-byte item therefore needs 12 free bytes though it takes 5, so kNoRoom
        // can come back for a buffer the form would just have fitted.
        if (!Fits(4 + 8)) return WriteResult::kNoRoom;
        Put(__builtin_bswap32(std::uint32_t{item.code}));
        const WriteResult result = Payload(item);
        if (result != WriteResult::kWritten) return result;
    }
    return WriteResult::kWritten;
}

WriteResult CheckedWriter::Container(const ContainerNode& node) {
    if (!Fits(8)) return WriteResult::kNoRoom;
    Put(__builtin_bswap64(std::uint64_t{node.size}));
    for (std::size_t i = 0; i < node.size; ++i) {
        const Slot& element = node.elements[i];
        if (!Fits(8 + 8)) return WriteResult::kNoRoom;
        Put(__builtin_bswap64(std::uint64_t{element.id} << 32 | element.code));
        const WriteResult result = Payload(element);
        if (result != WriteResult::kWritten) return result;
    }
    return WriteResult::kWritten;
}

}  // namespace

bool FormSize(const ContainerNode& node, std::size_t& size) {
    // Summed in a local so that the caller's size stays untouched when some item has no form.
    std::size_t total = 0;
    if (!ContainerSize(node, total)) return false;
    size = total;
    return true;
}

// The buffer must hold the size that FormSize reported for this same tree, with no change to the
// tree in between; nothing is checked on the way.
void WriteForm(const ContainerNode& node, unsigned char* out) { FormWriter(out).Container(node); }

// Needs no FormSize call, as room and content are checked during the single walk. On any result
// but kWritten, size is left alone and the buffer may already hold the beginning of the form.
WriteResult WriteFormWithin(const ContainerNode& node, unsigned char* out, unsigned char* end,
                            std::size_t& size) {
    CheckedWriter writer(out, end);
    const WriteResult result = writer.Container(node);
    if (result == WriteResult::kWritten) size = static_cast<std::size_t>(writer.position() - out);
    return result;
}

}  // namespace basalt::Serialization::StlDTree::detail
