// Reading and writing console files: every count is checked against the bytes left and the
// named limits before anything is allocated.
#include "mmc/console_file.h"

#include <cstring>

namespace platform::mmc {

namespace {

// A cursor over borrowed bytes. The position never passes the size, so the subtraction size_ - at_
// cannot wrap, and a read that does not fit leaves the position where it was.
class Reader {
public:
    Reader(const BYTE* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool U32(std::uint32_t* value) {
        if (size_ - at_ < 4) return false;
        *value = static_cast<std::uint32_t>(bytes_[at_]) |
                 static_cast<std::uint32_t>(bytes_[at_ + 1]) << 8 |
                 static_cast<std::uint32_t>(bytes_[at_ + 2]) << 16 |
                 static_cast<std::uint32_t>(bytes_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    bool Bytes(void* out, std::size_t count) {
        if (size_ - at_ < count) return false;
        // An empty read may come with a null target, which memcpy does not accept.
        if (count > 0) std::memcpy(out, bytes_ + at_, count);
        at_ += count;
        return true;
    }
    std::size_t Left() const { return size_ - at_; }
    std::size_t At() const { return at_; }

private:
    const BYTE* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Least significant byte first, as Reader::U32 takes it: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<BYTE>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Writes the 16 bytes that ReadConsoleFile takes apart by hand: three little-endian numbers, then
// Data4 in its own order.
void PutGuid(std::vector<BYTE>& out, const GUID& guid) {
    PutU32(out, guid.Data1);
    out.push_back(static_cast<BYTE>(guid.Data2));
    out.push_back(static_cast<BYTE>(guid.Data2 >> 8));
    out.push_back(static_cast<BYTE>(guid.Data3));
    out.push_back(static_cast<BYTE>(guid.Data3 >> 8));
    out.insert(out.end(), std::begin(guid.Data4), std::end(guid.Data4));
}

}  // namespace

// Reads magic, version, snap-in class, sized state and the counted selection paths in that order.
// Everything goes into a local ConsoleFile, so the caller's one is untouched when any step fails.
ConsoleFileReadResult ReadConsoleFile(const BYTE* bytes, std::size_t size, ConsoleFile* file) {
    // Null bytes count as an empty file and fail at the magic.
    Reader in(bytes, bytes != nullptr ? size : 0);
    const auto fail = [&](const char* what) {
        // The offset is the reader's position: 0 when the magic is cut short, but 4 when it was
        // read and did not match.
        return ConsoleFileReadResult{HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), in.At(), what};
    };
    if (file == nullptr) return ConsoleFileReadResult{E_POINTER, 0, "no target"};
    std::uint32_t magic = 0;
    std::uint32_t version = 0;
    if (!in.U32(&magic) || magic != kConsoleFileMagic) return fail("not a console file");
    if (!in.U32(&version) || version != kConsoleFileVersion) return fail("unknown version");
    ConsoleFile read;
    BYTE guid[16];
    if (!in.Bytes(guid, sizeof guid)) return fail("snap-in class cut short");
    read.snapin.Data1 = static_cast<DWORD>(guid[0]) | static_cast<DWORD>(guid[1]) << 8 |
                        static_cast<DWORD>(guid[2]) << 16 | static_cast<DWORD>(guid[3]) << 24;
    read.snapin.Data2 = static_cast<WORD>(guid[4] | guid[5] << 8);
    read.snapin.Data3 = static_cast<WORD>(guid[6] | guid[7] << 8);
    std::memcpy(read.snapin.Data4, guid + 8, 8);
    std::uint32_t state_size = 0;
    if (!in.U32(&state_size)) return fail("snap-in state size cut short");
    // Both limits hold before the resize, so a false size cannot cause a large allocation; the
    // read after it then cannot fail.
    if (state_size > kConsoleFileMaxSnapInBytes || state_size > in.Left()) {
        return fail("snap-in state larger than the file");
    }
    read.snapin_state.resize(state_size);
    in.Bytes(read.snapin_state.data(), state_size);
    std::uint32_t views = 0;
    if (!in.U32(&views)) return fail("view count cut short");
    // Each view takes at least the 4 bytes of its depth, so 10 bytes left allow at most 2 views.
    if (views > kConsoleFileMaxViews || views > in.Left() / 4) return fail("too many views");
    for (std::uint32_t v = 0; v < views; ++v) {
        std::uint32_t depth = 0;
        if (!in.U32(&depth)) return fail("selection depth cut short");
        if (depth > kConsoleFileMaxDepth || depth > in.Left() / 4) {
            return fail("selection deeper than allowed");
        }
        std::vector<std::uint32_t> path(depth);
        // The depth check left 4 bytes for each step, so these reads cannot run short.
        for (std::uint32_t& step : path) in.U32(&step);
        read.selections.push_back(std::move(path));
    }
    // The file must end exactly with the last view.
    if (in.Left() != 0) return fail("bytes after the last view");
    *file = std::move(read);
    return ConsoleFileReadResult{};
}

// Writes the layout ReadConsoleFile expects and refuses what exceeds the same limits, so its
// output can be read back.
HRESULT WriteConsoleFile(const ConsoleFile& file, std::vector<BYTE>* bytes) {
    if (bytes == nullptr) return E_POINTER;
    if (file.snapin_state.size() > kConsoleFileMaxSnapInBytes ||
        file.selections.size() > kConsoleFileMaxViews) {
        return E_INVALIDARG;
    }
    for (const auto& path : file.selections) {
        if (path.size() > kConsoleFileMaxDepth) return E_INVALIDARG;
    }
    // Built apart from the target, which changes once the whole file is ready.
    std::vector<BYTE> out;
    PutU32(out, kConsoleFileMagic);
    PutU32(out, kConsoleFileVersion);
    PutGuid(out, file.snapin);
    PutU32(out, static_cast<std::uint32_t>(file.snapin_state.size()));
    out.insert(out.end(), file.snapin_state.begin(), file.snapin_state.end());
    PutU32(out, static_cast<std::uint32_t>(file.selections.size()));
    for (const auto& path : file.selections) {
        PutU32(out, static_cast<std::uint32_t>(path.size()));
        for (std::uint32_t step : path) PutU32(out, step);
    }
    *bytes = std::move(out);
    return S_OK;
}

}  // namespace platform::mmc
