// The process-wide table of connectors keyed by (local flag, computer name), counting the users
// of each, and ConnectionHolder, the counted use a node, page or dialog keeps.
#pragma once

#include "connector/connector.h"
#include "connector/scoped_lock.h"

#include <map>
#include <memory>
#include <string>

namespace Orvex {

class ConnectionHolder;

class CBLConnectorRegistry {
public:
    // The registry, created on first use.
    static CBLConnectorRegistry* Instance();
    // Deletes the registry and with it every connector still registered.
    static void Destroy();

    // The connector of (local, computer) with one more use counted, its id in *id; a new,
    // unconnected one when there is none. A null computer is taken as empty; names are compared
    // exactly, case included.
    std::shared_ptr<CBLConnector> GetOrCreate(bool local, const wchar_t* computer, int* id);
    // GetOrCreate as a holder that owns the counted use.
    ConnectionHolder GetConnection(bool local, const wchar_t* computer);
    // One more use of id; its connector, or an empty pointer (nothing counted) for an unknown id.
    std::shared_ptr<CBLConnector> AddRef(int id);
    // One use less of id; the entry goes with its last use. An unknown id is ignored.
    void Release(int id);

    // The number of entries.
    std::size_t Size();
    // The use count of id; 0 for an unknown id.
    int UseCount(int id);

private:
    friend class ConnectionHolder;

    struct Entry {
        int uses = 0;
        bool local = false;
        std::wstring computer;
        std::shared_ptr<CBLConnector> connector;
    };

    CBLConnectorRegistry() = default;
    // The registry when it exists; never creates it.
    static CBLConnectorRegistry* Existing();

    CriticalSection lock_;
    std::map<int, Entry> entries_;
    int nextId_ = 0;
};

class ConnectionHolder {
public:
    // Empty: no connector, id -1.
    ConnectionHolder() = default;
    ConnectionHolder(std::shared_ptr<CBLConnector> connector, int id) noexcept
        : connector_(std::move(connector)), id_(id) {}
    ConnectionHolder(const ConnectionHolder& other);
    // Releases the old use, then counts one more use of other's id.
    ConnectionHolder& operator=(const ConnectionHolder& other);
    // Releases its use.
    ~ConnectionHolder();

    const std::shared_ptr<CBLConnector>& Connector() const noexcept { return connector_; }
    CBLConnector* operator->() const noexcept { return connector_.get(); }
    explicit operator bool() const noexcept { return connector_ != nullptr; }
    int Id() const noexcept { return id_; }

private:
    std::shared_ptr<CBLConnector> connector_;
    int id_ = -1;
};

}  // namespace Orvex
