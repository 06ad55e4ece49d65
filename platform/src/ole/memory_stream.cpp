// A stream over bytes in memory: a position, growth on writes past the end, and clones that
// share nothing.
#include "ole/stream.h"

#include "com/ref_counted.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

constexpr ULONGLONG kMaxSize = 1ULL << 31;

class MemoryStream final : public platform::RefCounted<IStream> {
public:
    explicit MemoryStream(std::vector<BYTE> bytes, std::size_t at = 0)
        : bytes_(std::move(bytes)), at_(at) {}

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
        if (at_ + cb > kMaxSize) return STG_E_MEDIUMFULL;
        try {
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
        long long base = 0;
        if (origin == STREAM_SEEK_CUR) {
            base = static_cast<long long>(at_);
        } else if (origin == STREAM_SEEK_END) {
            base = static_cast<long long>(bytes_.size());
        } else if (origin != STREAM_SEEK_SET) {
            return STG_E_INVALIDFUNCTION;
        }
        if ((move.QuadPart < 0 && base + move.QuadPart < 0) ||
            (move.QuadPart > 0 && move.QuadPart > static_cast<long long>(kMaxSize) - base)) {
            return STG_E_INVALIDFUNCTION;
        }
        at_ = static_cast<std::size_t>(base + move.QuadPart);
        if (position) position->QuadPart = at_;
        return S_OK;
    }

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

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) noexcept override {
        if (target == nullptr) return STG_E_INVALIDPOINTER;
        std::vector<BYTE> chunk;
        {
            std::scoped_lock lock(mutex_);
            const std::size_t n = at_ >= bytes_.size()
                                      ? 0
                                      : static_cast<std::size_t>(
                                            std::min<ULONGLONG>(cb.QuadPart, bytes_.size() - at_));
            try {
                chunk.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                             bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
            } catch (...) {
                return E_OUTOFMEMORY;
            }
            at_ += n;
        }
        if (read) read->QuadPart = chunk.size();
        ULONG done = 0;
        const HRESULT hr = target->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &done);
        if (written) written->QuadPart = done;
        return hr;
    }

    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
        return STG_E_INVALIDFUNCTION;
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

}  // namespace

IStream* SHCreateMemStream(const BYTE* pInit, UINT cbInit) noexcept {
    try {
        std::vector<BYTE> bytes;
        if (pInit != nullptr) bytes.assign(pInit, pInit + cbInit);
        return new MemoryStream(std::move(bytes));
    } catch (...) {
        return nullptr;
    }
}
