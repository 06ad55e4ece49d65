// The tree's arena, and values to slots and back: numbers as the bits of their binary form, texts
// and bytes as the form itself (UTF-16 big-endian for wide text).
#include "stldt_nodes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace basalt::Serialization::StlDTree::detail {
namespace {

// Chunks start small, since most trees are small, and double up to a cap; larger requests get
// a chunk of their own size.
constexpr std::size_t kFirstChunk = 512;
constexpr std::size_t kMaxChunk = std::size_t{64} << 10;

// Chunks of the sizes trees take in turn, kept per thread after their tree is gone (up to a cap),
// so that writing tree after tree neither returns the memory to the system nor faults it in anew.
// Set once the thread's spares are gone, for trees released after that (at exit).
thread_local bool spares_gone = false;

class SpareChunks {
public:
    SpareChunks() = default;
    SpareChunks(const SpareChunks&) = delete;
    SpareChunks& operator=(const SpareChunks&) = delete;
    ~SpareChunks() { spares_gone = true; }

    std::unique_ptr<unsigned char[]> Take(std::size_t size) {
        const int size_class = ClassOf(size);
        if (size_class < 0 || spares_[size_class].empty()) return nullptr;
        std::unique_ptr<unsigned char[]> chunk = std::move(spares_[size_class].back());
        spares_[size_class].pop_back();
        kept_ -= size;
        return chunk;
    }
    // Takes chunk over when there is room for it; leaves it otherwise.
    void Keep(std::unique_ptr<unsigned char[]>& chunk, std::size_t size) noexcept {
        const int size_class = ClassOf(size);
        if (size_class < 0 || kept_ + size > kMaxKept) return;
        try {
            spares_[size_class].push_back(std::move(chunk));
            kept_ += size;
        } catch (const std::bad_alloc&) {
        }
    }

private:
    static constexpr std::size_t kMaxKept = std::size_t{32} << 20;
    static constexpr int kClasses = 8;  // kFirstChunk << 0 .. kMaxChunk
    static_assert((kFirstChunk << (kClasses - 1)) == kMaxChunk);

    static int ClassOf(std::size_t size) {
        for (int i = 0; i < kClasses; ++i) {
            if (size == kFirstChunk << i) return i;
        }
        return -1;
    }

    std::vector<std::unique_ptr<unsigned char[]>> spares_[kClasses];
    std::size_t kept_ = 0;
};

// The thread's spares; null once they are gone.
SpareChunks* Spares() {
    if (spares_gone) return nullptr;
    thread_local SpareChunks spares;
    return &spares;
}

constexpr bool IsSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

void StoreBigEndian64(unsigned char* out, std::uint64_t value) {
    for (int i = 7; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value);
}

std::uint64_t LoadBigEndian64(const unsigned char* in) {
    std::uint64_t value = 0;
    std::memcpy(&value, in, sizeof(value));
    return __builtin_bswap64(value);
}

std::size_t Checked(std::size_t count, std::size_t size, std::size_t extra) {
    if (count > (std::numeric_limits<std::size_t>::max() - extra) / size) throw std::bad_alloc();
    return count * size + extra;
}

// A form of the length and the payload's bytes.
const unsigned char* MakeForm(TreeStore& store, std::uint64_t length, const void* payload,
                              std::size_t bytes) {
    auto* form = static_cast<unsigned char*>(store.Allocate(Checked(bytes, 1, 8), 1));
    store.AddBound(8 + bytes);
    StoreBigEndian64(form, length);
    if (bytes != 0) std::memcpy(form + 8, payload, bytes);
    return form;
}

}  // namespace

TreeStore::TreeStore() : chunk_size_(kFirstChunk), root_(NewContainer()) {}

TreeStore::~TreeStore() {
    SpareChunks* spares = Spares();
    if (spares == nullptr) return;
    for (Chunk& chunk : chunks_) spares->Keep(chunk.bytes, chunk.size);
}

void* TreeStore::AllocateInNewChunk(std::size_t size, std::size_t alignment) {
    const std::size_t chunk = std::max(chunk_size_, Checked(size, 1, alignment));
    SpareChunks* spares = Spares();
    std::unique_ptr<unsigned char[]> bytes = spares != nullptr ? spares->Take(chunk) : nullptr;
    if (!bytes) bytes.reset(new unsigned char[chunk]);
    chunks_.push_back(Chunk{std::move(bytes), chunk});
    next_ = chunks_.back().bytes.get();
    left_ = chunk;
    chunk_size_ = std::min(chunk_size_ * 2, kMaxChunk);
    return Allocate(size, alignment);
}

ContainerNode* TreeStore::NewContainer() {
    AddBound(8);
    void* block = Allocate(sizeof(ContainerNode), alignof(ContainerNode));
    return new (block) ContainerNode{this, nullptr, 0, 0};
}

ArrayNode* TreeStore::NewArray(std::size_t count) {
    AddBound(Checked(count, 4, 8));
    void* items = Allocate(Checked(count, sizeof(Slot), 0), alignof(Slot));
    auto* slots = static_cast<Slot*>(items);
    std::uninitialized_default_construct_n(slots, count);
    void* block = Allocate(sizeof(ArrayNode), alignof(ArrayNode));
    return new (block) ArrayNode{this, slots, count};
}

void TreeStore::Grow(ContainerNode& node) {
    // Doubling keeps the abandoned blocks below the live one in total.
    const std::size_t capacity = std::max<std::size_t>(8, node.capacity * 2);
    auto* grown = static_cast<Slot*>(Allocate(Checked(capacity, sizeof(Slot), 0), alignof(Slot)));
    if (node.size != 0) {
        std::memcpy(static_cast<void*>(grown), node.elements, node.size * sizeof(Slot));
    }
    node.elements = grown;
    node.capacity = capacity;
}

const unsigned char* TreeStore::KeepInput(const unsigned char* data, std::size_t size) {
    input_.reset(new unsigned char[std::max<std::size_t>(size, 1)]);
    if (size != 0) std::memcpy(input_.get(), data, size);
    return input_.get();
}

// ---- Values to slots

template <class T>
Slot MakeSlot(TreeStore& store, const T& value) {
    store.AddBound(8);
    Slot slot;
    slot.code = static_cast<std::uint8_t>(ValueTypeOf<T>::value);
    if constexpr (std::is_same_v<T, bool>) {
        slot.number = value ? 1 : 0;
    } else {
        slot.number = static_cast<std::make_unsigned_t<T>>(value);
    }
    return slot;
}

template <>
Slot MakeSlot<std::string>(TreeStore& store, const std::string& value) {
    Slot slot;
    slot.code = static_cast<std::uint8_t>(ValueType::kString);
    slot.form = MakeForm(store, value.size(), value.data(), value.size());
    return slot;
}

template <>
Slot MakeSlot<std::vector<unsigned char>>(TreeStore& store,
                                          const std::vector<unsigned char>& value) {
    Slot slot;
    slot.code = static_cast<std::uint8_t>(ValueType::kBinary);
    slot.form = MakeForm(store, value.size(), value.data(), value.size());
    return slot;
}

template <>
Slot MakeSlot<std::wstring>(TreeStore& store, const std::wstring& value) {
    Slot slot;
    slot.code = static_cast<std::uint8_t>(ValueType::kWString);
    const wchar_t* in = value.data();
    const std::size_t size = value.size();
    // A character takes at most two units.
    store.AddBound(Checked(size, 4, 8));

    // Most text lies below the surrogates, one unit per character: encoded so in one pass that
    // notes whether any character could be otherwise, and only then checked one by one.
    auto* form = static_cast<unsigned char*>(store.Allocate(Checked(size, 2, 8), 1));
    StoreBigEndian64(form, size);
    unsigned char* out = form + 8;
    std::uint32_t seen = 0;
    std::size_t i = 0;
    for (; size - i >= 4; i += 4) {
        std::uint64_t four = 0;
        for (int k = 3; k >= 0; --k) {
            const auto code = static_cast<std::uint32_t>(in[i + k]);
            seen |= code;
            four = four << 16 | __builtin_bswap16(static_cast<std::uint16_t>(code));
        }
        std::memcpy(out + 2 * i, &four, 8);
    }
    for (; i < size; ++i) {
        const auto code = static_cast<std::uint32_t>(in[i]);
        seen |= code;
        const auto unit = __builtin_bswap16(static_cast<std::uint16_t>(code));
        std::memcpy(out + 2 * i, &unit, 2);
    }
    slot.form = form;
    if (seen < 0xD800) return slot;

    std::size_t units = size;
    bool as_held = false;
    for (const wchar_t c : value) {
        const auto code = static_cast<std::uint32_t>(c);
        units += code > 0xFFFF;
        as_held |= (code > 0x10FFFF) | IsSurrogate(code);
    }
    if (as_held) {
        // Read back exactly as put; a lone surrogate pair is not joined into one character.
        auto* held =
            static_cast<unsigned char*>(store.Allocate(Checked(size, sizeof(wchar_t), 8), 8));
        const std::uint64_t count = size;
        std::memcpy(held, &count, sizeof(count));
        if (size != 0) std::memcpy(held + 8, in, size * sizeof(wchar_t));
        slot.flags = kWideAsHeld;
        slot.form = held;
        return slot;
    }
    if (units == size) return slot;
    form = static_cast<unsigned char*>(store.Allocate(Checked(units, 2, 8), 1));
    StoreBigEndian64(form, units);
    out = form + 8;
    for (const wchar_t c : value) {
        auto code = static_cast<std::uint32_t>(c);
        if (code > 0xFFFF) {
            code -= 0x10000;
            const auto high = __builtin_bswap16(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
            std::memcpy(out, &high, 2);
            out += 2;
            code = 0xDC00 + (code & 0x3FF);
        }
        const auto unit = __builtin_bswap16(static_cast<std::uint16_t>(code));
        std::memcpy(out, &unit, 2);
        out += 2;
    }
    slot.form = form;
    return slot;
}

template Slot MakeSlot<char>(TreeStore&, const char&);
template Slot MakeSlot<unsigned char>(TreeStore&, const unsigned char&);
template Slot MakeSlot<short>(TreeStore&, const short&);
template Slot MakeSlot<unsigned short>(TreeStore&, const unsigned short&);
template Slot MakeSlot<LONG>(TreeStore&, const LONG&);
template Slot MakeSlot<ULONG>(TreeStore&, const ULONG&);
template Slot MakeSlot<LONGLONG>(TreeStore&, const LONGLONG&);
template Slot MakeSlot<ULONGLONG>(TreeStore&, const ULONGLONG&);
template Slot MakeSlot<bool>(TreeStore&, const bool&);

// ---- Slots to values; the assignments below leave value as it was when they cannot allocate

template <class T>
void ReadSlot(const Slot& slot, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        value = slot.number != 0;
    } else {
        value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(slot.number));
    }
}

template <>
void ReadSlot<std::string>(const Slot& slot, std::string& value) {
    value.assign(reinterpret_cast<const char*>(slot.form + 8),
                 static_cast<std::size_t>(LoadBigEndian64(slot.form)));
}

template <>
void ReadSlot<std::vector<unsigned char>>(const Slot& slot, std::vector<unsigned char>& value) {
    const unsigned char* first = slot.form + 8;
    value.assign(first, first + LoadBigEndian64(slot.form));
}

template <>
void ReadSlot<std::wstring>(const Slot& slot, std::wstring& value) {
    if ((slot.flags & kWideAsHeld) != 0) {
        std::uint64_t count = 0;
        std::memcpy(&count, slot.form, sizeof(count));
        value.assign(reinterpret_cast<const wchar_t*>(slot.form + 8),
                     static_cast<std::size_t>(count));
        return;
    }
    // Surrogate pairs join into one character; a lone surrogate stays its own value.
    const auto units = static_cast<std::size_t>(LoadBigEndian64(slot.form));
    const unsigned char* in = slot.form + 8;
    const auto unit = [in](std::size_t i) -> std::uint32_t {
        return std::uint32_t{in[2 * i]} << 8 | in[2 * i + 1];
    };
    const auto joins = [&unit, units](std::size_t i) {
        const std::uint32_t u = unit(i);
        if (u < 0xD800 || u > 0xDBFF || i + 1 >= units) return false;
        const std::uint32_t next = unit(i + 1);
        return next >= 0xDC00 && next <= 0xDFFF;
    };
    std::size_t length = 0;
    for (std::size_t i = 0; i < units; ++i, ++length) {
        if (joins(i)) ++i;
    }
    value.resize(length);
    wchar_t* out = value.data();
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unit(i);
        if (joins(i)) {
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        }
        *out++ = static_cast<wchar_t>(u);
    }
}

template void ReadSlot<char>(const Slot&, char&);
template void ReadSlot<unsigned char>(const Slot&, unsigned char&);
template void ReadSlot<short>(const Slot&, short&);
template void ReadSlot<unsigned short>(const Slot&, unsigned short&);
template void ReadSlot<LONG>(const Slot&, LONG&);
template void ReadSlot<ULONG>(const Slot&, ULONG&);
template void ReadSlot<LONGLONG>(const Slot&, LONGLONG&);
template void ReadSlot<ULONGLONG>(const Slot&, ULONGLONG&);
template void ReadSlot<bool>(const Slot&, bool&);

}  // namespace basalt::Serialization::StlDTree::detail
