// The base of the loaders that read one record of an older installation from its registry.
#pragma once

namespace Orvex::Migration {

template <class T>
class DataLoader {
public:
    virtual ~DataLoader() = default;
    // True when the record was filled; false may leave it filled in part.
    virtual bool Load(T& out) = 0;
};

}  // namespace Orvex::Migration
