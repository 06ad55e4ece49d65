// The proxies of the provider's interfaces. Class objects travel by value: a remote
// enumerator's Next fetches batches of packed objects and hands out local copies, so nothing
// that reads an object crosses the connection.
#include "remote.h"

#include "class_object.h"

#include "com/remoting.h"
#include "com/safearray_view.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

namespace platform::wmi::detail {

namespace {

// The client end of the batch interface, used by EnumProxy::FillBatch, which casts the pointer it
// queried down to this type to reach TakeIdentity.
class FetchBatchProxy final : public remoting::Proxy<IWbemFetchBatch> {
public:
    using Proxy::Proxy;
    HRESULT Fetch(LONG timeout, ULONG count, VARIANT* batch) noexcept override {
        // Forward's first argument is the method's place in the list registered at the end of the
        // file, not its vtable slot; Fetch is entry 0.
        return Forward(0, timeout, count, batch);
    }
    void TakeIdentity(std::uint32_t identity) noexcept { Core().SetIdentity(identity); }
};

// The table holds the methods that cross, in declaration order; the others answer here.
class ServicesProxy final : public UnsupportedServices<remoting::Proxy<IWbemServices>> {
public:
    using UnsupportedServices::UnsupportedServices;
    HRESULT ExecQuery(BSTR language, BSTR query, LONG flags, IWbemContext* context,
                      IEnumWbemClassObject** result) noexcept override {
        return Forward(0, language, query, flags, context, result);
    }
};

// Next serves objects from waiting_ and calls FillBatch when that runs dry, so many small Next
// calls can share one round trip.
class EnumProxy final : public remoting::Proxy<IEnumWbemClassObject> {
public:
    using Proxy::Proxy;

    HRESULT Reset() noexcept override {
        std::scoped_lock lock(mutex_);
        // The local state is dropped only after the remote reset succeeded. Objects left from the
        // old pass would otherwise come out ahead of the restarted ones.
        const HRESULT hr = Forward(0);
        if (SUCCEEDED(hr)) {
            waiting_.clear();
            ended_ = false;
        }
        return hr;
    }
    HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                 ULONG* returned) noexcept override {
        if (objects == nullptr || returned == nullptr) return WBEM_E_INVALID_PARAMETER;
        *returned = 0;
        std::scoped_lock lock(mutex_);
        ULONG delivered = 0;
        HRESULT status = WBEM_S_NO_ERROR;
        // With count 5000, a first batch of 4096 and a second of 10 that comes with WBEM_S_FALSE,
        // the loop delivers 4106 objects, then finds waiting_ empty and ended_ set, and returns
        // WBEM_S_FALSE with *returned at 4106. A count of 0 succeeds without a fetch.
        while (delivered < count) {
            if (waiting_.empty()) {
                // Looked at only once waiting_ is empty, so the objects of the last batch go out
                // before the end is reported.
                if (ended_) {
                    status = WBEM_S_FALSE;
                    break;
                }
                const HRESULT hr = FillBatch(timeout);
                if (FAILED(hr)) return Undo(objects, delivered, hr);
                // Only a timeout that brought nothing ends the call; the objects delivered before
                // it stay with the caller and are counted.
                if (hr == WBEM_S_TIMEDOUT && waiting_.empty()) {
                    status = WBEM_S_TIMEDOUT;
                    break;
                }
                continue;
            }
            const HRESULT made = MakeClassObject(std::move(waiting_.front()), &objects[delivered]);
            if (FAILED(made)) return Undo(objects, delivered, made);
            waiting_.pop_front();
            ++delivered;
        }
        *returned = delivered;
        return status;
    }
    HRESULT NextAsync(ULONG, IWbemObjectSink*) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT Clone(IEnumWbemClassObject** copy) noexcept override {
        if (copy != nullptr) *copy = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT Skip(LONG, ULONG) noexcept override { return WBEM_E_NOT_SUPPORTED; }

private:
    // Releases the objects handed out by a Next that fails after all.
    static HRESULT Undo(IWbemClassObject** objects, ULONG delivered, HRESULT hr) noexcept {
        // Clears entries 0 to delivered - 1 so that the caller is left with no dangling pointers;
        // *returned is still 0 at this point.
        for (ULONG i = 0; i < delivered; ++i) {
            objects[i]->Release();
            objects[i] = nullptr;
        }
        return hr;
    }

    // One batch (as many objects as it takes) into waiting_.
    HRESULT FillBatch(LONG timeout) noexcept {
        // Queried on the first batch and kept for the later ones.
        if (!fetch_) {
            RETURN_IF_FAILED(QueryInterface(uuid_of<IWbemFetchBatch>(), fetch_.put_void()));
            // The batches name the identity the enumerator's blanket gave it.
            static_cast<FetchBatchProxy*>(fetch_.get())->TakeIdentity(Core().Identity());
        }
        unique_variant batch;
        // Asks for a full batch whatever count Next was given: a Next of 1 may bring 4096 objects,
        // and the other 4095 wait for later calls.
        const HRESULT hr = fetch_->Fetch(timeout, kMaxBatch, batch.put());
        if (FAILED(hr)) return hr;
        // The shape of the result is checked before it is read as an array; anything but an array
        // of VARIANT counts as malformed data.
        if (batch->vt != (VT_ARRAY | VT_VARIANT) || batch->parray == nullptr) {
            return HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);
        }
        safearray_view view;
        if (FAILED(view.open(batch->parray, 1, sizeof(VARIANT), VT_VARIANT))) {
            return HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);
        }
        try {
            // Unpacked aside first: if the third of ten objects is malformed, waiting_ receives
            // none of the batch.
            std::deque<PropertyList> unpacked;
            const VARIANT* packed = view.data<VARIANT>();
            for (std::size_t i = 0; i < view.size(); ++i) {
                PropertyList list;
                RETURN_IF_FAILED(UnpackProperties(packed[i], &list));
                unpacked.push_back(std::move(list));
            }
            for (auto& list : unpacked) waiting_.push_back(std::move(list));
        } catch (const std::bad_alloc&) {
            // The method is noexcept, so an exception leaving it would end the process.
            return WBEM_E_OUT_OF_MEMORY;
        }
        // Set after the objects are stored, since WBEM_S_FALSE can come with a last, partly filled
        // batch.
        if (hr == WBEM_S_FALSE) ended_ = true;
        return hr;
    }

    // Guards the members below. Next holds it while FillBatch runs, so FillBatch must not lock it
    // again.
    std::mutex mutex_;
    com_ptr<IWbemFetchBatch> fetch_;
    std::deque<PropertyList> waiting_;
    // Set by FillBatch, cleared only by a successful Reset.
    bool ended_ = false;
};

}  // namespace

}  // namespace platform::wmi::detail

PLATFORM_REMOTE_INTERFACE(IWbemServices, platform::wmi::detail::ServicesProxy,
                          platform::remoting::Method<&IWbemServices::ExecQuery>());
// Reset alone crosses through this interface; Next gets its objects through IWbemFetchBatch, and
// the remaining methods are refused locally.
PLATFORM_REMOTE_INTERFACE(IEnumWbemClassObject, platform::wmi::detail::EnumProxy,
                          platform::remoting::Method<&IEnumWbemClassObject::Reset>());
using platform_wmi_fetch_batch = platform::wmi::detail::IWbemFetchBatch;
// The proxy class named here must stay FetchBatchProxy, because FillBatch's static_cast relies on
// it.
PLATFORM_REMOTE_INTERFACE(platform_wmi_fetch_batch, platform::wmi::detail::FetchBatchProxy,
                          platform::remoting::Method<&platform_wmi_fetch_batch::Fetch>());
