// What the connector learned from the service that is not per task, and the exchange area
// between the console's pages and the worker: a page stores a request, queues a command and
// reads the outcome from the same place when the reply arrives.
#pragma once

#include "connector/scoped_lock.h"
#include "connector/task_list_cache.h"
#include "datastruct/product_info.h"

#include "com/owners.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <cstdint>
#include <vector>

namespace Orvex {

class CServiceStateCache {
public:
    // Keys of the blobs.
    static constexpr int kConnectionTaskDataKey = 0;
    static constexpr int kPendingTaskSettingsKey = 4;
    static constexpr int kParamsAKey = 5;
    static constexpr int kParamsBKey = 6;
    static constexpr int kTransferKey = 7;
    // The policy value an event reaction's settings read brings, apart from the request slot.
    static constexpr int kReactionPolicyKey = 8;

    CServiceStateCache();
    CServiceStateCache(const CServiceStateCache&) = delete;
    CServiceStateCache& operator=(const CServiceStateCache&) = delete;

    void GetSystemInfo(system_info& out);
    void SetSystemInfo(const system_info& info);
    void GetProductInfo(product_info& out);
    void SetProductInfo(const product_info& info);
    // True when the product information lists id among its components.
    bool ProductHasComponent(int id);

    void GetServicePublicKey(std::vector<uint8_t>& out);
    void SetServicePublicKey(const std::vector<uint8_t>& key);

    // Naming a section the first time adds an empty entry for it (state 0, HRESULT 0).
    CacheDataState GetAppSettings(int section, HRESULT* hr, VARIANT* settings);
    // A null settings keeps the stored value.
    void SetAppSettings(int section, CacheDataState state, HRESULT hr, const VARIANT* settings);
    void GetAppSettingsData(int section, VARIANT* settings);
    void SetAppSettingsData(int section, const VARIANT& settings);
    void GetAppStatistics(int section, VARIANT* statistics, HRESULT* hr);
    void SetAppStatistics(int section, const VARIANT& statistics, HRESULT hr);

    // Kind 1 is the quarantine, every other kind the backup. value and object may be null;
    // *object gets its own reference.
    void GetStorageSlot(int kind, int* operation, int* result, VARIANT* value, IUnknown** object);
    void SetStorageSlot(int kind, int operation, int result, const VARIANT& value);
    void SetStorageObject(int kind, IUnknown* object);

    // Kinds 0 and 2 are report A, kind 1 report B; other kinds read nothing (outputs untouched)
    // and write nothing.
    void GetReportSlot(int kind, int* operation, int* result, VARIANT* value, IUnknown** object);
    void SetReportSlot(int kind, int operation, int result, const VARIANT& value);
    // As SetReportSlot, but the slot takes the value itself; *value is left empty (also when
    // the kind has no slot and the value is dropped).
    void MoveToReportSlot(int kind, int operation, int result, VARIANT* value);
    // As GetReportSlot for the result and value, but the value itself leaves the slot, which is
    // left empty.
    void TakeReportSlot(int kind, int* result, VARIANT* value);
    void SetReportObject(int kind, IUnknown* object);

    // Settings templates by task type: 513 and 8193 each have their own, every other type
    // shares one.
    void GetTypedData(int taskType, VARIANT* value, HRESULT* hr);
    void SetTypedData(int taskType, const VARIANT& value, HRESULT hr);
    void GetParamsA(VARIANT* value, HRESULT* hr);
    void SetParamsA(const VARIANT& value, HRESULT hr);
    void GetPendingTaskSettings(VARIANT* value, HRESULT* hr);
    void SetPendingTaskSettings(const VARIANT& value, HRESULT hr);
    void GetReactionPolicy(VARIANT* value, HRESULT* hr);
    void SetReactionPolicy(const VARIANT& value, HRESULT hr);
    void GetParamsB(VARIANT* value, HRESULT* hr);
    void SetParamsB(const VARIANT& value, HRESULT hr);
    void GetConnectionTaskData(VARIANT* value);
    void SetConnectionTaskData(const VARIANT& value);
    // first is the transfer key, second the shared request slot; both get one HRESULT.
    void GetTransferData(VARIANT* first, VARIANT* second, HRESULT* hr);
    void SetTransferData(const VARIANT& first, const VARIANT& second, HRESULT hr);
    // The value of any blob key; false, outputs untouched, when it was never written.
    bool GetBlobValue(int key, VARIANT* value, HRESULT* hr);
    void SetBlobValue(int key, const VARIANT& value, HRESULT hr);

    void SetKeyedData(int key, const VARIANT& value, HRESULT hr);
    // False, outputs untouched, when the key was never written.
    bool GetKeyedData(int key, VARIANT* value, HRESULT* hr);

    // The blob key of a task type's settings templates.
    static int TypedDataKey(int taskType) noexcept;

private:
    struct Section {
        int id = 0;
        HRESULT result = S_OK;
        CacheDataState state = NotLoaded;
        CachedVariant settings;
        CachedVariant statistics;
        HRESULT statisticsResult = S_OK;
    };
    struct Slot {
        platform::com_ptr<IUnknown> object;
        CachedVariant value;
        int operation = 0;
        int result = 0;
    };
    struct KeyedValue {
        int key = 0;
        CachedVariant value;
        HRESULT result = S_OK;
    };

    Section& FindOrAddSection(int section);
    Slot* ReportSlot(int kind) noexcept;
    Slot& StorageSlot(int kind) noexcept { return kind == 1 ? quarantine_ : backup_; }
    static void ReadSlot(const Slot& slot, int* operation, int* result, VARIANT* value,
                         IUnknown** object);
    static void SetKeyedValue(std::vector<KeyedValue>& values, int key, const VARIANT& value,
                              HRESULT hr);
    static bool GetKeyedValue(const std::vector<KeyedValue>& values, int key, VARIANT* value,
                              HRESULT* hr);

    CriticalSection lock_;
    system_info systemInfo_;
    product_info productInfo_;
    std::vector<uint8_t> publicKey_;
    std::vector<Section> sections_;
    Slot quarantine_;
    Slot backup_;
    Slot reportA_;
    Slot reportB_;
    std::vector<KeyedValue> blobs_;
    std::vector<KeyedValue> keyedData_;
};

}  // namespace Orvex
