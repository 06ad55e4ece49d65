// The connector's service-wide cache; every operation copies under the lock and nothing else.
#include "connector/service_state_cache.h"

#include <algorithm>
#include <utility>

namespace Orvex {

namespace {

// Typed data shares the blobs_ vector with the kParamsAKey family of keys, so a new key has to
// differ from those too, or two kinds of data would overwrite each other.
constexpr int kTemplatesKey = 1;
constexpr int kTemplates8193Key = 2;
constexpr int kTemplates513Key = 3;

// A null destination means the caller does not want the value. A non-null one must already be an
// initialised VARIANT, because CopyTo clears it before writing.
void CopyOut(const CachedVariant& from, VARIANT* to) {
    if (to != nullptr) from.CopyTo(to);
}

}  // namespace

CServiceStateCache::CServiceStateCache() {
    // These are starting capacities, not limits. The vectors can still grow and move their
    // elements, so a reference into them must not be kept past the lock.
    sections_.reserve(10);
    blobs_.reserve(8);
    keyedData_.reserve(10);
}

void CServiceStateCache::GetSystemInfo(system_info& out) {
    ScopedLock lock(lock_);
    out = systemInfo_;
}

void CServiceStateCache::SetSystemInfo(const system_info& info) {
    ScopedLock lock(lock_);
    systemInfo_ = info;
}

void CServiceStateCache::GetProductInfo(product_info& out) {
    ScopedLock lock(lock_);
    out = productInfo_;
}

void CServiceStateCache::SetProductInfo(const product_info& info) {
    ScopedLock lock(lock_);
    productInfo_ = info;
}

bool CServiceStateCache::ProductHasComponent(int id) {
    ScopedLock lock(lock_);
    return std::find(productInfo_.Components.begin(), productInfo_.Components.end(), id) !=
           productInfo_.Components.end();
}

void CServiceStateCache::GetServicePublicKey(std::vector<uint8_t>& out) {
    ScopedLock lock(lock_);
    out = publicKey_;
}

void CServiceStateCache::SetServicePublicKey(const std::vector<uint8_t>& key) {
    ScopedLock lock(lock_);
    publicKey_ = key;
}

// Must be called with the lock held. An unknown id gets a default entry, so even a read through
// GetAppSettings adds a section. The returned reference is good until the next new section is
// added, since that may reallocate the vector.
CServiceStateCache::Section& CServiceStateCache::FindOrAddSection(int section) {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [section](const Section& s) { return s.id == section; });
    if (found != sections_.end()) return *found;
    Section& added = sections_.emplace_back();
    added.id = section;
    return added;
}

CacheDataState CServiceStateCache::GetAppSettings(int section, HRESULT* hr, VARIANT* settings) {
    ScopedLock lock(lock_);
    const Section& entry = FindOrAddSection(section);
    if (hr != nullptr) *hr = entry.result;
    CopyOut(entry.settings, settings);
    return entry.state;
}

// Null settings change the state and result but leave the stored blob, so a failure can be
// recorded without losing the last known settings.
void CServiceStateCache::SetAppSettings(int section, CacheDataState state, HRESULT hr,
                                        const VARIANT* settings) {
    ScopedLock lock(lock_);
    Section& entry = FindOrAddSection(section);
    // The copy comes first because it can throw; state and result then still describe the old
    // blob.
    if (settings != nullptr) entry.settings.Assign(*settings);
    entry.state = state;
    entry.result = hr;
}

void CServiceStateCache::GetAppSettingsData(int section, VARIANT* settings) {
    ScopedLock lock(lock_);
    CopyOut(FindOrAddSection(section).settings, settings);
}

// Replaces the blob alone. The section's state and result stay as the last SetAppSettings left
// them.
void CServiceStateCache::SetAppSettingsData(int section, const VARIANT& settings) {
    ScopedLock lock(lock_);
    FindOrAddSection(section).settings.Assign(settings);
}

void CServiceStateCache::GetAppStatistics(int section, VARIANT* statistics, HRESULT* hr) {
    ScopedLock lock(lock_);
    const Section& entry = FindOrAddSection(section);
    CopyOut(entry.statistics, statistics);
    if (hr != nullptr) *hr = entry.statisticsResult;
}

void CServiceStateCache::SetAppStatistics(int section, const VARIANT& statistics, HRESULT hr) {
    ScopedLock lock(lock_);
    Section& entry = FindOrAddSection(section);
    entry.statistics.Assign(statistics);
    entry.statisticsResult = hr;
}

// Shared by the storage and report getters, which call it with the lock held. Each output is
// optional.
void CServiceStateCache::ReadSlot(const Slot& slot, int* operation, int* result, VARIANT* value,
                                  IUnknown** object) {
    // Copying the value is the step that can throw, so it runs before the reference is taken; a
    // failed copy therefore leaks no reference and leaves the other outputs unwritten.
    CopyOut(slot.value, value);
    if (operation != nullptr) *operation = slot.operation;
    if (result != nullptr) *result = slot.result;
    if (object != nullptr) {
        // The reference is taken under the lock, so a writer cannot free the object between.
        *object = slot.object.get();
        // The caller owns this reference and has to release it. An empty slot gives a null pointer
        // and no reference.
        if (*object != nullptr) (*object)->AddRef();
    }
}

void CServiceStateCache::GetStorageSlot(int kind, int* operation, int* result, VARIANT* value,
                                        IUnknown** object) {
    ScopedLock lock(lock_);
    ReadSlot(StorageSlot(kind), operation, result, value, object);
}

// Updates value, operation and result together under one lock, so a reader cannot see a mix of two
// writes. The slot's object is left alone; SetStorageObject changes that separately.
void CServiceStateCache::SetStorageSlot(int kind, int operation, int result, const VARIANT& value) {
    ScopedLock lock(lock_);
    Slot& slot = StorageSlot(kind);
    slot.value.Assign(value);
    slot.operation = operation;
    slot.result = result;
}

void CServiceStateCache::SetStorageObject(int kind, IUnknown* object) {
    // Declared before the lock so that it is destroyed after it. Following the swap it holds the
    // slot's previous object.
    platform::com_ptr<IUnknown> swapped(object);
    ScopedLock lock(lock_);
    std::swap(StorageSlot(kind).object, swapped);
    lock.Unlock();
    // The old object is released outside the lock: releasing a proxy may call out.
}

// Kinds 0 and 2 share one slot, so a write for kind 2 replaces what was stored for kind 0. Kind 1
// has its own slot. For other kinds the result is null, which each caller must check.
CServiceStateCache::Slot* CServiceStateCache::ReportSlot(int kind) noexcept {
    if (kind == 0 || kind == 2) return &reportA_;
    if (kind == 1) return &reportB_;
    return nullptr;
}

// An unknown kind leaves every output untouched, so callers should set them beforehand.
void CServiceStateCache::GetReportSlot(int kind, int* operation, int* result, VARIANT* value,
                                       IUnknown** object) {
    ScopedLock lock(lock_);
    if (const Slot* slot = ReportSlot(kind)) ReadSlot(*slot, operation, result, value, object);
}

void CServiceStateCache::SetReportSlot(int kind, int operation, int result, const VARIANT& value) {
    ScopedLock lock(lock_);
    Slot* slot = ReportSlot(kind);
    if (slot == nullptr) return;
    slot->value.Assign(value);
    slot->operation = operation;
    slot->result = result;
}

// Takes over the contents of value instead of copying them. Value must not be null, and it is
// empty on return whether or not the kind is known.
void CServiceStateCache::MoveToReportSlot(int kind, int operation, int result, VARIANT* value) {
    ScopedLock lock(lock_);
    Slot* slot = ReportSlot(kind);
    if (slot == nullptr) {
        // Ownership has passed to this method, so with no slot to hold the contents they are freed
        // here.
        static_cast<void>(VariantClear(value));
        return;
    }
    slot->value.Take(value);
    slot->operation = operation;
    slot->result = result;
}

// Moves the value out, so a second call gets an empty value with the same result. With a null
// value pointer the slot keeps its contents and the call just reads the result.
void CServiceStateCache::TakeReportSlot(int kind, int* result, VARIANT* value) {
    ScopedLock lock(lock_);
    Slot* slot = ReportSlot(kind);
    if (slot == nullptr) return;
    if (result != nullptr) *result = slot->result;
    if (value != nullptr) slot->value.MoveTo(value);
}

void CServiceStateCache::SetReportObject(int kind, IUnknown* object) {
    platform::com_ptr<IUnknown> swapped(object);
    ScopedLock lock(lock_);
    // For an unknown kind no swap takes place, and the new object's holder is simply destroyed on
    // return.
    if (Slot* slot = ReportSlot(kind)) std::swap(slot->object, swapped);
    lock.Unlock();
}

// Maps a task type to its key in blobs_: 513 gives 3, 8193 gives 2, and every other type shares
// key 1.
int CServiceStateCache::TypedDataKey(int taskType) noexcept {
    if (taskType == 513) return kTemplates513Key;
    if (taskType == 8193) return kTemplates8193Key;
    return kTemplatesKey;
}

// Replaces the entry with this key or appends one, which keeps keys unique in the vector. The
// caller holds the lock.
void CServiceStateCache::SetKeyedValue(std::vector<KeyedValue>& values, int key,
                                       const VARIANT& value, HRESULT hr) {
    auto found = std::find_if(values.begin(), values.end(),
                              [key](const KeyedValue& v) { return v.key == key; });
    if (found == values.end()) {
        // The entry is completed before it is pushed, so a failed copy leaves no half-filled
        // element behind.
        KeyedValue added;
        added.key = key;
        added.value.Assign(value);
        added.result = hr;
        values.push_back(std::move(added));
        return;
    }
    found->value.Assign(value);
    found->result = hr;
}

// Returns false for a key never stored and leaves both outputs as they were. The caller holds the
// lock.
bool CServiceStateCache::GetKeyedValue(const std::vector<KeyedValue>& values, int key,
                                       VARIANT* value, HRESULT* hr) {
    const auto found = std::find_if(values.begin(), values.end(),
                                    [key](const KeyedValue& v) { return v.key == key; });
    if (found == values.end()) return false;
    CopyOut(found->value, value);
    if (hr != nullptr) *hr = found->result;
    return true;
}

bool CServiceStateCache::GetBlobValue(int key, VARIANT* value, HRESULT* hr) {
    ScopedLock lock(lock_);
    return GetKeyedValue(blobs_, key, value, hr);
}

void CServiceStateCache::SetBlobValue(int key, const VARIANT& value, HRESULT hr) {
    ScopedLock lock(lock_);
    SetKeyedValue(blobs_, key, value, hr);
}

// The found flag from GetBlobValue is dropped here and in the similar getters below, so a caller
// has to preset value and hr to recognise missing data.
void CServiceStateCache::GetTypedData(int taskType, VARIANT* value, HRESULT* hr) {
    GetBlobValue(TypedDataKey(taskType), value, hr);
}

void CServiceStateCache::SetTypedData(int taskType, const VARIANT& value, HRESULT hr) {
    SetBlobValue(TypedDataKey(taskType), value, hr);
}

void CServiceStateCache::GetParamsA(VARIANT* value, HRESULT* hr) {
    GetBlobValue(kParamsAKey, value, hr);
}

void CServiceStateCache::SetParamsA(const VARIANT& value, HRESULT hr) {
    SetBlobValue(kParamsAKey, value, hr);
}

void CServiceStateCache::GetPendingTaskSettings(VARIANT* value, HRESULT* hr) {
    GetBlobValue(kPendingTaskSettingsKey, value, hr);
}

void CServiceStateCache::SetPendingTaskSettings(const VARIANT& value, HRESULT hr) {
    SetBlobValue(kPendingTaskSettingsKey, value, hr);
}

void CServiceStateCache::GetReactionPolicy(VARIANT* value, HRESULT* hr) {
    GetBlobValue(kReactionPolicyKey, value, hr);
}

void CServiceStateCache::SetReactionPolicy(const VARIANT& value, HRESULT hr) {
    SetBlobValue(kReactionPolicyKey, value, hr);
}

void CServiceStateCache::GetParamsB(VARIANT* value, HRESULT* hr) {
    GetBlobValue(kParamsBKey, value, hr);
}

void CServiceStateCache::SetParamsB(const VARIANT& value, HRESULT hr) {
    SetBlobValue(kParamsBKey, value, hr);
}

void CServiceStateCache::GetConnectionTaskData(VARIANT* value) {
    GetBlobValue(kConnectionTaskDataKey, value, nullptr);
}

void CServiceStateCache::SetConnectionTaskData(const VARIANT& value) {
    // This data has no result of its own, so S_OK is stored and the getter does not ask for it.
    SetBlobValue(kConnectionTaskDataKey, value, S_OK);
}

// Reads both values under a single lock so they come from the same write. It uses GetKeyedValue
// directly because the lock is already held. The hr belongs to the first value.
void CServiceStateCache::GetTransferData(VARIANT* first, VARIANT* second, HRESULT* hr) {
    ScopedLock lock(lock_);
    GetKeyedValue(blobs_, kTransferKey, first, hr);
    GetKeyedValue(blobs_, kPendingTaskSettingsKey, second, nullptr);
}

void CServiceStateCache::SetTransferData(const VARIANT& first, const VARIANT& second, HRESULT hr) {
    ScopedLock lock(lock_);
    SetKeyedValue(blobs_, kTransferKey, first, hr);
    // The second value lives under the same key as SetPendingTaskSettings, so this call replaces
    // the pending settings and their result as well.
    SetKeyedValue(blobs_, kPendingTaskSettingsKey, second, hr);
}

void CServiceStateCache::SetKeyedData(int key, const VARIANT& value, HRESULT hr) {
    ScopedLock lock(lock_);
    SetKeyedValue(keyedData_, key, value, hr);
}

bool CServiceStateCache::GetKeyedData(int key, VARIANT* value, HRESULT* hr) {
    ScopedLock lock(lock_);
    return GetKeyedValue(keyedData_, key, value, hr);
}

}  // namespace Orvex
