// Streams over bytes in memory: a copy that grows on writes past the end and whose clones share
// nothing, and a global block that its clones share.
#include "ole/global_stream.h"
#include "ole/stream.h"

#include "com/ref_counted.h"
#include "kernel/global_memory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Implements two IStream kinds over memory on one base that supplies copying, seek arithmetic and
// the refused operations. MemoryStream owns a byte vector that grows on writes, and its clones get
// a copy; GlobalStream works in a block of fixed size that its clones hold jointly through a
// shared pointer. Each stream has its own position and a mutex that guards it. The base calls back
// into Seek, Stat and Read, which take that mutex themselves, so it must not be held around
// CopyTo. This constant is the largest size and position.
constexpr ULONGLONG kMaxSize = 1ULL << 31;

// What both streams share: the position a seek reaches, the copy through Read, and the
// operations they do not support.
class StreamBase : public platform::RefCounted<IStream> {
public:
    // Reads one chunk into a buffer and writes it out. No lock is held between the steps, so the
    // target may be this same stream.
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) noexcept override {
        if (target == nullptr) return STG_E_INVALIDPOINTER;
        ULARGE_INTEGER at{};
        STATSTG stat{};
        // A seek by zero from the current position is how the base learns the position that the
        // derived class keeps.
        if (FAILED(Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at)) ||
            FAILED(Stat(&stat, STATFLAG_NONAME))) {
            return STG_E_INVALIDFUNCTION;
        }
        // A position may lie beyond the end after a seek or a shrink; the unsigned subtraction
        // would then wrap to a huge count.
        const ULONGLONG left =
            at.QuadPart >= stat.cbSize.QuadPart ? 0 : stat.cbSize.QuadPart - at.QuadPart;
        std::vector<BYTE> chunk;
        try {
            // Takes the smaller of the request and the rest: at position 4 of 10 bytes, a request
            // for the largest count allocates 6.
            chunk.resize(static_cast<std::size_t>(std::min(cb.QuadPart, left)));
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (chunk.empty()) return S_OK;
        ULONG got = 0;
        const HRESULT hr = Read(chunk.data(), static_cast<ULONG>(chunk.size()), &got);
        if (FAILED(hr)) return hr;
        // The two counts are reported apart, so a target that takes less than was read shows up as
        // a smaller written count.
        if (read) read->QuadPart = got;
        ULONG done = 0;
        const HRESULT wrote = target->Write(chunk.data(), got, &done);
        if (written) written->QuadPart = done;
        return wrote;
    }

    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
        return STG_E_INVALIDFUNCTION;
    }

protected:
    // The position a seek from at in a stream of size reaches; false for one before the
    // start, past the largest size or from an unknown origin.
    static bool SeekPosition(LARGE_INTEGER move, DWORD origin, ULONGLONG at, ULONGLONG size,
                             ULONGLONG& out) {
        long long base = 0;
        if (origin == STREAM_SEEK_CUR) {
            base = static_cast<long long>(at);
        } else if (origin == STREAM_SEEK_END) {
            base = static_cast<long long>(size);
        } else if (origin != STREAM_SEEK_SET) {
            return false;
        }
        // The upper limit is tested by subtraction, so a huge move cannot overflow the sum. From
        // position 2 a move of -3 would reach -1 and fails; a move that lands exactly on kMaxSize
        // passes.
        if ((move.QuadPart < 0 && base + move.QuadPart < 0) ||
            (move.QuadPart > 0 && move.QuadPart > static_cast<long long>(kMaxSize) - base)) {
            return false;
        }
        out = static_cast<ULONGLONG>(base + move.QuadPart);
        return true;
    }
};

class MemoryStream final : public StreamBase {
public:
    explicit MemoryStream(std::vector<BYTE> bytes, std::size_t at = 0)
        : bytes_(std::move(bytes)), at_(at) {}

    // Reading at or past the end gives 0 bytes. Fewer bytes than asked for is reported as S_FALSE,
    // which still counts as success, so callers have to look at the count.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override {
        if (pcbRead) *pcbRead = 0;
        if (pv == nullptr) return STG_E_INVALIDPOINTER;
        std::scoped_lock lock(mutex_);
        const std::size_t n =
            at_ >= bytes_.size() ? 0 : std::min<std::size_t>(cb, bytes_.size() - at_);
        if (n > 0) std::memcpy(pv, bytes_.data() + at_, n);
        at_ += n;
        if (pcbRead) *pcbRead = static_cast<ULONG>(n);
        return n < cb ? S_FALSE : S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override {
        if (pcbWritten) *pcbWritten = 0;
        if (pv == nullptr) return STG_E_INVALIDPOINTER;
        std::scoped_lock lock(mutex_);
        // Tested before any change, so a refused write leaves both contents and position as they
        // were.
        if (at_ + cb > kMaxSize) return STG_E_MEDIUMFULL;
        try {
            // When the position is past the end, resize fills the gap with zeros: 4 bytes written
            // at position 10 of a 6-byte stream give 14 bytes, with 6 to 9 zero.
            if (at_ + cb > bytes_.size()) bytes_.resize(at_ + cb);
        } catch (...) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(bytes_.data() + at_, pv, cb);
        at_ += cb;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept override {
        std::scoped_lock lock(mutex_);
        ULONGLONG to = 0;
        if (!SeekPosition(move, origin, at_, bytes_.size(), to)) return STG_E_INVALIDFUNCTION;
        at_ = static_cast<std::size_t>(to);
        if (position) position->QuadPart = at_;
        return S_OK;
    }

    // The position is left alone, so after shrinking it can lie past the end; Read then gives
    // nothing and a Write grows the stream again.
    HRESULT SetSize(ULARGE_INTEGER size) noexcept override {
        if (size.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
        std::scoped_lock lock(mutex_);
        try {
            bytes_.resize(static_cast<std::size_t>(size.QuadPart));
        } catch (...) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD) noexcept override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        std::scoped_lock lock(mutex_);
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes_.size();
        return S_OK;
    }

    HRESULT Clone(IStream** out) noexcept override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        try {
            // The lock keeps bytes and position consistent with each other while they are copied.
            std::scoped_lock lock(mutex_);
            *out = new MemoryStream(bytes_, at_);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    std::mutex mutex_;
    std::vector<BYTE> bytes_;
    std::size_t at_;
};

// A global block that the streams over it share; freed with the last of them when asked.
struct SharedBlock {
    SharedBlock(HGLOBAL block, bool free) : memory(block), free_on_release(free) {}
    // Not copyable, because two copies would each free the same block.
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    HGLOBAL memory;
    bool free_on_release;
    ~SharedBlock() {
        if (free_on_release) GlobalFree(memory);
    }
};

class GlobalStream final : public StreamBase {
public:
    GlobalStream(std::shared_ptr<SharedBlock> block, ULONGLONG at)
        : block_(std::move(block)), at_(at) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override {
        if (pcbRead) *pcbRead = 0;
        if (pv == nullptr) return STG_E_INVALIDPOINTER;
        std::scoped_lock lock(mutex_);
        // The size is asked of the block on each call instead of being kept here.
        const ULONGLONG size = GlobalSize(block_->memory);
        const ULONGLONG n = at_ >= size ? 0 : std::min<ULONGLONG>(cb, size - at_);
        if (n > 0) {
            const auto* bytes = static_cast<const BYTE*>(GlobalLock(block_->memory));
            // Returns before the position moves, so a failed read can be repeated.
            if (bytes == nullptr) return STG_E_READFAULT;
            std::memcpy(pv, bytes + at_, static_cast<std::size_t>(n));
            GlobalUnlock(block_->memory);
        }
        at_ += n;
        if (pcbRead) *pcbRead = static_cast<ULONG>(n);
        return n < cb ? S_FALSE : S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override {
        if (pcbWritten) *pcbWritten = 0;
        if (pv == nullptr) return STG_E_INVALIDPOINTER;
        std::scoped_lock lock(mutex_);
        // The block is never enlarged: at position 6 of an 8-byte block, 2 bytes fit and 3 are
        // refused without writing a part.
        if (at_ + cb > GlobalSize(block_->memory)) return STG_E_MEDIUMFULL;
        if (cb > 0) {
            auto* bytes = static_cast<BYTE*>(GlobalLock(block_->memory));
            if (bytes == nullptr) return STG_E_WRITEFAULT;
            std::memcpy(bytes + at_, pv, cb);
            GlobalUnlock(block_->memory);
        }
        at_ += cb;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept override {
        std::scoped_lock lock(mutex_);
        // The position goes in by value and comes back by reference, and SeekPosition sets it only
        // on success, so a refused seek leaves it unchanged.
        if (!SeekPosition(move, origin, at_, GlobalSize(block_->memory), at_)) {
            return STG_E_INVALIDFUNCTION;
        }
        if (position) position->QuadPart = at_;
        return S_OK;
    }

    // Only the size the block already has is accepted, as the block cannot be resized through the
    // stream.
    HRESULT SetSize(ULARGE_INTEGER size) noexcept override {
        std::scoped_lock lock(mutex_);
        return size.QuadPart == GlobalSize(block_->memory) ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT Stat(STATSTG* stat, DWORD) noexcept override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = GlobalSize(block_->memory);
        return S_OK;
    }

    HRESULT Clone(IStream** out) noexcept override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        try {
            // The clone shares the block, so writes through one are seen by the other, but it
            // starts with a copy of the position and then moves on its own.
            std::scoped_lock lock(mutex_);
            *out = new GlobalStream(block_, at_);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    std::mutex mutex_;
    std::shared_ptr<SharedBlock> block_;
    ULONGLONG at_;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) noexcept {
    if (ppstm == nullptr) return E_INVALIDARG;
    *ppstm = nullptr;
    HGLOBAL memory = hGlobal;
    if (memory == nullptr) {
        memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (memory == nullptr) return E_OUTOFMEMORY;
    } else if (GlobalLock(memory) == nullptr) {
        return E_INVALIDARG;
    } else {
        GlobalUnlock(memory);
    }
    std::shared_ptr<SharedBlock> block;
    try {
        block = std::make_shared<SharedBlock>(memory, fDeleteOnRelease != FALSE);
    } catch (...) {
        // No SharedBlock exists yet to free the memory, so a block allocated here is freed by
        // hand, while the caller's own block stays with the caller.
        if (hGlobal == nullptr) GlobalFree(memory);
        return E_OUTOFMEMORY;
    }
    try {
        *ppstm = new GlobalStream(std::move(block), 0);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Copies the initial bytes, so the caller's buffer may go away afterwards. Null gives an empty
// stream whatever the count, and failure is reported as null.
IStream* SHCreateMemStream(const BYTE* pInit, UINT cbInit) noexcept {
    try {
        std::vector<BYTE> bytes;
        if (pInit != nullptr) bytes.assign(pInit, pInit + cbInit);
        return new MemoryStream(std::move(bytes));
    } catch (...) {
        return nullptr;
    }
}
