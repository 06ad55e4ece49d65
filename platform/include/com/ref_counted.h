// RefCounted<I...>: IUnknown for an object implementing the interfaces I... (an atomic count,
// QueryInterface over them and their bases), and MakeRefCounted, which creates one.
#pragma once

#include "com/owners.h"
#include "com/unknwn.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace platform {

namespace detail {

// object as the interface riid names, walking from I down its bases; null when none matches.
template <class I>
void* FindInterface(I* object, REFIID riid) noexcept {
    if (IsEqualIID(riid, uuid_of<I>())) return object;
    using Base = typename interface_traits<I>::base;
    if constexpr (std::is_void_v<Base>) {
        return nullptr;
    } else {
        return FindInterface<Base>(object, riid);
    }
}

}  // namespace detail

// Derive an implementation from RefCounted<IFoo, IBar> and override the interface methods.
// The count starts at 1, owned by the creator; the object deletes itself on the last Release.
// IID_IUnknown gives the first interface's IUnknown, so identity compares hold.
template <class... Interfaces>
class RefCounted : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0);

public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        void* found = nullptr;
        ((found = found != nullptr
                      ? found
                      : detail::FindInterface<Interfaces>(static_cast<Interfaces*>(this), riid)),
         ...);
        if (found == nullptr) return E_NOINTERFACE;
        AddRef();
        *object = found;
        return S_OK;
    }

    ULONG AddRef() noexcept override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() noexcept override {
        const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    RefCounted() noexcept = default;
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> count_{1};
};

// A new T made from args, owned by the returned pointer.
template <class T, class... Args>
com_ptr<T> MakeRefCounted(Args&&... args) {
    com_ptr<T> object;
    object.attach(new T(std::forward<Args>(args)...));
    return object;
}

}  // namespace platform
