// The connection registry and the connection holder.
#include "connector/connector_registry.h"

#include <atomic>
#include <utility>
#include <vector>

namespace Orvex {

namespace {

// Hands out shared connectors keyed by computer and counts their users, so that holders for the
// same computer share one connector. The registry is created on first use and found through one
// atomic pointer; ProcessLock covers its creation and removal, while its own lock_ covers the
// entries. GetConnection takes a use through GetOrCreate and wraps it in a ConnectionHolder, whose
// copies take further uses with AddRef and whose destructor gives one back with Release.
CriticalSection& ProcessLock() {
    static CriticalSection lock;
    return lock;
}

std::atomic<CBLConnectorRegistry*>& TheRegistry() {
    static std::atomic<CBLConnectorRegistry*> registry{nullptr};
    return registry;
}

}  // namespace

CBLConnectorRegistry* CBLConnectorRegistry::Instance() {
    // The first load spares later callers the lock; the second, under the lock, keeps two threads
    // that both saw null from creating two registries.
    if (CBLConnectorRegistry* registry = TheRegistry().load()) return registry;
    ScopedLock lock(ProcessLock());
    CBLConnectorRegistry* registry = TheRegistry().load();
    if (registry == nullptr) {
        registry = new CBLConnectorRegistry();
        TheRegistry().store(registry);
    }
    return registry;
}

CBLConnectorRegistry* CBLConnectorRegistry::Existing() { return TheRegistry().load(); }

// Pointers obtained earlier from Instance or Existing dangle after this call, while a later
// Instance call builds a new, empty registry.
void CBLConnectorRegistry::Destroy() {
    std::unique_ptr<CBLConnectorRegistry> registry;
    {
        ScopedLock lock(ProcessLock());
        registry.reset(TheRegistry().exchange(nullptr));
    }
    // The connectors stop their workers here, outside both locks.
}

std::shared_ptr<CBLConnector> CBLConnectorRegistry::GetOrCreate(bool local, const wchar_t* computer,
                                                                int* id) {
    const std::wstring name = computer != nullptr ? computer : L"";
    ScopedLock lock(lock_);
    for (auto& [key, entry] : entries_) {
        // The name is compared exactly, including case, and a null computer counts as the empty
        // name.
        if (entry.local == local && entry.computer == name) {
            if (id != nullptr) *id = key;
            ++entry.uses;
            return entry.connector;
        }
    }
    Entry entry{1, local, name, std::make_shared<CBLConnector>()};
    // Ids in use are stepped over: with nextId_ at 4 and ids 4 and 5 taken, the new entry gets 6.
    int chosen = nextId_;
    while (entries_.contains(chosen)) ++chosen;
    nextId_ = chosen;
    // Copied before the entry is moved into the map, which would leave entry.connector null.
    auto connector = entry.connector;
    entries_.emplace(chosen, std::move(entry));
    if (id != nullptr) *id = chosen;
    return connector;
}

ConnectionHolder CBLConnectorRegistry::GetConnection(bool local, const wchar_t* computer) {
    int id = -1;
    auto connector = GetOrCreate(local, computer, &id);
    return ConnectionHolder(std::move(connector), id);
}

std::shared_ptr<CBLConnector> CBLConnectorRegistry::AddRef(int id) {
    ScopedLock lock(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) return {};
    ++found->second.uses;
    return found->second.connector;
}

void CBLConnectorRegistry::Release(int id) {
    std::shared_ptr<CBLConnector> last;
    {
        ScopedLock lock(lock_);
        const auto found = entries_.find(id);
        if (found == entries_.end()) return;
        if (--found->second.uses > 0) return;
        last = std::move(found->second.connector);
        entries_.erase(found);
    }
    // A connector whose last use this was stops its worker here, outside the registry lock.
}

std::size_t CBLConnectorRegistry::Size() {
    ScopedLock lock(lock_);
    return entries_.size();
}

int CBLConnectorRegistry::UseCount(int id) {
    ScopedLock lock(lock_);
    const auto found = entries_.find(id);
    return found == entries_.end() ? 0 : found->second.uses;
}

// The assignment releases id_ before replacing it, so the default constructor has to set the
// members first.
ConnectionHolder::ConnectionHolder(const ConnectionHolder& other) : ConnectionHolder() {
    *this = other;
}

ConnectionHolder& ConnectionHolder::operator=(const ConnectionHolder& other) {
    if (this == &other) return *this;
    CBLConnectorRegistry* registry = CBLConnectorRegistry::Existing();
    if (registry == nullptr) {
        connector_.reset();
        id_ = -1;
        return *this;
    }
    registry->Release(id_);
    id_ = other.id_;
    connector_ = registry->AddRef(id_);
    if (!connector_) id_ = -1;
    return *this;
}

ConnectionHolder::~ConnectionHolder() {
    // connector_ is destroyed after this body, so the holder's own reference outlasts its use in
    // the registry.
    if (CBLConnectorRegistry* registry = CBLConnectorRegistry::Existing()) registry->Release(id_);
}

}  // namespace Orvex
