// The quarantine and backup storage's records: stored objects and their attributes, the schema
// of their tables "objects" and "objattrs", and the conversions of objects to and from rows.
#pragma once

#include "basalt/opl/dstypes.h"
#include "basalt/opl/schema.h"

#include "com/variant.h"

#include <string>
#include <vector>

namespace qb {

// A new UUID as "{" + its 36-character lower-case text + "}". Raises std::runtime_error
// ("new_uuid failed: UuidToString return error") when the UUID cannot be turned into text.
std::wstring NewUuid();

// One stored object (row id -1 until the storage gives one).
struct object : basalt::opl::persistent {
    // A new uuid, the current local time packed, the service's default codes, empty texts.
    // Raises what NewUuid raises.
    object();

    std::wstring uuid;
    std::wstring path;
    std::wstring name;
    std::wstring virname;
    long virtype = 301;
    long level = 404;
    long long time = 0;  // packed local date-time; 0 = no date
    unsigned int size = 0;
    long status = 100;
    long sent = 0;
    std::wstring user;
    int extra = 0;  // carried with the record, not a column
};

// The attributes value and access rights of one stored object.
struct attributes : basalt::opl::persistent {
    std::wstring uuid;
    long attrs = 0;
    std::vector<char> rights;
};

// The storage's tables, defined when the library is loaded.
class schema : public basalt::opl::schema<schema> {
public:
    static const schema& Instance();

private:
    schema();
};

// The row of object (12 elements) written over *out without clearing it first. False, out
// untouched, for a null out or when the row or its array cannot be made.
bool ObjectToRow(const object& record, VARIANT* out) noexcept;
// A page of the objects' rows, each as ObjectToRow makes it, written over *out. False, out
// untouched, for a null out or when a row or the page cannot be made.
bool ObjectsToPage(const std::vector<object>& records, VARIANT* out) noexcept;
// Reads a row into record (element 0 the row id when it has that form). False, record
// unchanged, when value is no one-dimensional array of VARIANT or cannot be locked; a
// conversion error raises _com_error and leaves record unchanged.
bool RowToObject(const VARIANT& value, object& record);
// One object per row of the page, each read into a fresh default object; elements that are no
// rows are skipped. False, objects unchanged, when page is no page; a conversion error raises
// _com_error and leaves objects unchanged.
bool ExtractObjects(const VARIANT& page, std::vector<object>& objects);

}  // namespace qb
