// The stored object records, their schema and their rows.
#include "basalt/opl/qb_objects.h"

#include "basalt/opl/variant_rows.h"

#include "rpc/uuid.h"

#include <stdexcept>

namespace qb {
namespace {

using object_mapping = schema::mapping<object>;

const object_mapping& Objects() {
    // Builds the schema first, so its table definitions have run before the lookup, even when the
    // call comes from the initialisation of another static object.
    static_cast<void>(schema::Instance());
    return object_mapping::Instance("objects");
}

// The tables exist once the library is loaded.
[[maybe_unused]] const schema& kLoaded = schema::Instance();

}  // namespace

std::wstring NewUuid() {
    UUID uuid{};
    static_cast<void>(UuidCreate(&uuid));
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&uuid, &text) != RPC_S_OK || text == nullptr) {
        throw std::runtime_error("new_uuid failed: UuidToString return error");
    }
    // The placeholder has the final length of 38: a brace, 36 characters and a brace. The
    // replacement starts at index 1 and swaps 36 characters for 36, so the braces stay.
    std::wstring result = L"{blahblah-here-goes-UUID-blahblahblah}";
    result.replace(1, 36, text, 36);
    // The text was allocated by the RPC run time and must be freed by it, after the copy above.
    static_cast<void>(RpcStringFreeW(&text));
    return result;
}

// A default-made record already has a fresh uuid and the current local time. NewUuid can throw, so
// this constructor can too.
object::object() : uuid(NewUuid()), time(basalt::opl::PackedLocalTimeNow()) {}

const schema& schema::Instance() {
    // Built on the first call, whichever thread makes it. If the constructor throws, the next call
    // tries again.
    static const schema instance;
    return instance;
}

schema::schema() {
    // The instance is still under construction here, so nothing called from this constructor may
    // call Instance(); re-entering the initialisation of a local static is undefined. The table
    // name must match the one Objects() asks for.
    TableDefinition<object>("objects", *this)
        .Field(&object::uuid, "uuid", true)
        .Field(&object::path, "path")
        .Field(&object::name, "name")
        .Field(&object::virname, "virname")
        .Field(&object::virtype, "virtype")
        .Field(&object::level, "level")
        .Field(&object::time, "time")
        .Field(&object::size, "size")
        .Field(&object::status, "status")
        .Field(&object::sent, "sent")
        .Field(&object::user, "user");
    TableDefinition<attributes>("objattrs", *this)
        .Field(&attributes::uuid, "uuid", true)
        .Field(&attributes::attrs, "attrs")
        .Field(&attributes::rights, "rights");
}

bool ObjectToRow(const object& record, VARIANT* out) noexcept {
    try {
        return basalt::opl::detail::RecordToRow(Objects(), record, out);
    } catch (...) {
        // Only the schema's first construction can throw here.
        return false;
    }
}

bool ObjectsToPage(const std::vector<object>& records, VARIANT* out) noexcept {
    try {
        return basalt::opl::detail::RecordsToPage(Objects(), records, out);
    } catch (...) {
        // The function is noexcept, so an exception leaving it would end the process; it becomes
        // false instead.
        return false;
    }
}

// Unlike ObjectToRow and ObjectsToPage, the two readers are not noexcept: an exception from
// building the schema or from the conversion reaches the caller.
bool RowToObject(const VARIANT& value, object& record) {
    return basalt::opl::detail::RowToRecord(Objects(), value, record);
}

bool ExtractObjects(const VARIANT& page, std::vector<object>& objects) {
    return basalt::opl::detail::ExtractRecords(Objects(), page, objects);
}

}  // namespace qb
