// The event listener object: the sinks registered through it and the filter they share. Its
// sinks go when it goes (its client released it or disconnected).
#include "service_impl.h"

#include "com/ref_counted.h"
#include "com/safearray.h"

#include <mutex>
#include <vector>

namespace Orvex::Service {

using namespace detail;

namespace {

// The integers of a list as the console writes it: VT_ARRAY of VT_VARIANT (or VT_I4) items,
// each a 32-bit integer. Empty for anything else.
std::optional<std::vector<LONG>> TypeList(const VARIANT& value) {
    // With VT_BYREF the variant would hold a pointer to the array pointer, so parray could not be
    // read as it is here.
    if ((value.vt & VT_ARRAY) == 0 || (value.vt & VT_BYREF) != 0 || value.parray == nullptr ||
        SafeArrayGetDim(value.parray) != 1) {
        return std::nullopt;
    }
    // Masks off the VT_ARRAY flag and leaves the element type.
    const VARTYPE element = value.vt & VT_TYPEMASK;
    if (element != VT_VARIANT && element != VT_I4) return std::nullopt;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(value.parray, 1, &upper))) {
        return std::nullopt;
    }
    std::vector<LONG> types;
    // Both bounds are inclusive and the lower one need not be 0. An array without elements has its
    // upper bound one below the lower, so the result is an empty list, which SetEventFilter
    // accepts, unlike the nullopt of a malformed value.
    for (LONG i = lower; i <= upper; ++i) {
        if (element == VT_I4) {
            LONG item = 0;
            if (FAILED(SafeArrayGetElement(value.parray, &i, &item))) return std::nullopt;
            types.push_back(item);
            continue;
        }
        // SafeArrayGetElement makes a copy that the caller must clear, which the wrapper does on
        // each round and on the early returns.
        platform::unique_variant item;
        if (FAILED(SafeArrayGetElement(value.parray, &i, item.put()))) return std::nullopt;
        // VT_INT is let through because its value occupies the same 32 bits as lVal. One item of
        // another type rejects the whole list.
        if (item->vt != VT_I4 && item->vt != VT_INT) return std::nullopt;
        types.push_back(item->lVal);
    }
    return types;
}

// Each sink is registered with a shared pointer to the one filter, so a later SetEventFilter also
// reaches sinks that were added before it. The cookies record which sinks belong to this listener.
class EventListener final
    : public platform::TableOnlyDispatch<platform::RefCounted<BLGate::IEventListener>> {
public:
    explicit EventListener(std::shared_ptr<Service::Impl> impl)
        : impl_(std::move(impl)), filter_(std::make_shared<ListenerFilter>()) {}
    ~EventListener() override {
        // Takes no lock, as no other call can be using the object once its last reference is gone.
        for (const LONG cookie : cookies_) impl_->RemoveSink(cookie);
    }

    HRESULT RegisterSink(IUnknown* sink, LONG* cookie) noexcept override {
        if (cookie == nullptr) return E_POINTER;
        *cookie = 0;
        if (sink == nullptr) return E_INVALIDARG;
        try {
            platform::com_ptr<BLGate::IEventSink> events;
            RETURN_IF_FAILED(sink->QueryInterface(BLGate::IID_IEventSink, events.put_void()));
            if (!events) return E_NOINTERFACE;
            // Called without mutex_, as RemoveSink is below, so this listener's lock is not held
            // while the service does its own work.
            const LONG made = impl_->AddSink(std::move(events), filter_);
            std::scoped_lock lock(mutex_);
            cookies_.push_back(made);
            *cookie = made;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT UnregisterSink(LONG cookie) noexcept override {
        {
            std::scoped_lock lock(mutex_);
            const auto found = std::find(cookies_.begin(), cookies_.end(), cookie);
            if (found == cookies_.end()) return E_INVALIDARG;  // not this listener's
            // Erasing under the lock settles a race: of two calls with the same cookie one finds
            // it and removes the sink, and the other gets E_INVALIDARG.
            cookies_.erase(found);
        }
        impl_->RemoveSink(cookie);
        return S_OK;
    }

    HRESULT Reserved9(LONG) noexcept override { return E_NOTIMPL; }

    HRESULT SetEventFilter(VARIANT filter) noexcept override {
        try {
            // Parsed in full before the filter is touched, so a rejected value leaves the previous
            // filter in force. The lock is the filter's own, since the sinks share that object and
            // not this listener's mutex_.
            auto types = TypeList(filter);
            if (!types) return E_INVALIDARG;
            std::scoped_lock lock(filter_->mutex);
            filter_->types = std::move(types);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT Reserved11(LONG) noexcept override { return E_NOTIMPL; }
    HRESULT Reserved12(VARIANT) noexcept override { return E_NOTIMPL; }

private:
    std::shared_ptr<Service::Impl> impl_;
    std::shared_ptr<ListenerFilter> filter_;
    std::mutex mutex_;
    std::vector<LONG> cookies_;
};

}  // namespace

HRESULT MakeEventListener(std::shared_ptr<Service::Impl> impl, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    try {
        auto listener = platform::MakeRefCounted<EventListener>(std::move(impl));
        return listener->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Orvex::Service
