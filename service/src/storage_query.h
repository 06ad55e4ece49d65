// The query a storage is opened with: "(" filter "){" sorting "}", the filter in the service's
// filter language and the sorting a column key with ",a" or ",d". It becomes a where clause
// with parameters and an order clause over the columns of one table; nothing of the text
// itself goes into the SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Orvex::Service::detail {

struct StorageQuery {
    // SQL after "where", empty for no filter; its "?" take params in order.
    std::string where;
    std::vector<std::variant<std::int64_t, std::string>> params;
    // SQL after "order by", empty for no sorting: the key column, then rowid, both one way.
    std::string order;
    // The key column of the sorting, empty for none, and its way.
    std::string key;
    bool descending = false;
};

// The columns of the objects table a query may name.
const std::vector<std::string_view>& ObjectColumns();

// The query of text over the columns; empty text is no filter and no sorting. Nothing for a
// text that is not a query or names another column.
std::optional<StorageQuery> ParseStorageQuery(std::wstring_view text,
                                              const std::vector<std::string_view>& columns);

}  // namespace Orvex::Service::detail
