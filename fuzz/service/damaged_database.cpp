// What the fuzz targets over the service's damaged databases share.
#include "damaged_database.h"

#include <algorithm>
#include <cstring>

namespace service_fuzz {

// The first byte read is the lowest: with only 34 12 (hex) left, Number(3) gives 0x1234. Widening
// before the shift is needed because bytes 4 to 7 would be shifted out of an int.
std::uint64_t Input::Number(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return value;
}

std::string Input::Text(std::size_t count) {
    std::string text;
    while (count-- > 0 && !empty()) text.push_back(static_cast<char>(Byte()));
    return text;
}

// The bytes must not be empty, since the offset is a remainder by their size. Each round consumes
// at least one input byte, so the loop ends.
std::string Patched(std::string bytes, Input& input) {
    while (!input.empty()) {
        const std::size_t at = input.Number(3) % bytes.size();
        const std::string patch = input.Text(input.Byte());
        // Only the replaced range is cut at the end, not the patch, so the bytes can grow: with
        // 100 bytes, offset 98 and a 5-byte patch, 2 are replaced and 103 remain.
        bytes.replace(at, std::min(patch.size(), bytes.size() - at), patch);
    }
    return bytes;
}

// Both columns and rows must be non-empty, as each choice is a remainder by their count.
void Overwrite(sqlite3* db, std::span<const Column> columns, int rows, Input& input) {
    for (int done = 0; done < 16 && !input.empty(); ++done) {
        const Column& column = columns[input.Byte() % columns.size()];
        const int row = input.Byte() % rows;
        // Table and column names cannot be bound as parameters, so they are joined in from the
        // caller's list. An offset past the last row makes the subquery NULL, which matches no
        // row.
        const std::string sql = std::string("UPDATE ") + column.table + " SET " + column.column +
                                " = ?1 WHERE rowid = (SELECT rowid FROM " + column.table +
                                " ORDER BY rowid LIMIT 1 OFFSET ?2)";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) break;
        switch (input.Byte() % 5) {
            case 0:
                sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(input.Number(8)));
                break;
            case 1: {
                // The bits are copied rather than converted, so infinities and denormals occur
                // too; SQLite stores a NaN as NULL.
                const std::uint64_t bits = input.Number(8);
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                sqlite3_bind_double(statement, 1, value);
                break;
            }
            case 2: {
                const std::string text = input.Text(input.Byte());
                // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed at the end of
                // this case, before the step runs.
                sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            case 3: {
                const std::string blob = input.Text(input.Byte());
                sqlite3_bind_blob(statement, 1, blob.data(), static_cast<int>(blob.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            default:
                sqlite3_bind_null(statement, 1);
                break;
        }
        sqlite3_bind_int(statement, 2, row);
        // The result is not looked at: a value the table refuses leaves its row as it was, and the
        // next one is tried.
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
}

}  // namespace service_fuzz
