// The stored object records, their schema and their rows.
#include "basalt/opl/qb_objects.h"

#include "basalt/opl/variant_rows.h"

#include "crt/time.h"
#include "crt/time64.h"
#include "rpc/uuid.h"

#include <ctime>
#include <stdexcept>

namespace qb {
namespace {

using object_mapping = schema::mapping<object>;

// The current local time packed: byte 1 second, 2 minute, 3 hour, 4 day, 5 month, bytes 6-7
// the year; 0 when it cannot be converted to local time.
long long PackedLocalTimeNow() {
    const __time64_t now = _time64(nullptr);
    const std::tm* local = _localtime64(&now);
    if (local == nullptr) return 0;
    const auto field = [](int value) { return static_cast<unsigned long long>(value) & 0xFF; };
    const unsigned long long packed =
        field(local->tm_sec) << 8 | field(local->tm_min) << 16 | field(local->tm_hour) << 24 |
        field(local->tm_mday) << 32 | field(local->tm_mon + 1) << 40 |
        (static_cast<unsigned long long>(local->tm_year + 1900) & 0xFFFF) << 48;
    return static_cast<long long>(packed);
}

const object_mapping& Objects() {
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
    std::wstring result = L"{blahblah-here-goes-UUID-blahblahblah}";
    result.replace(1, 36, text, 36);
    static_cast<void>(RpcStringFreeW(&text));
    return result;
}

object::object() : uuid(NewUuid()), time(PackedLocalTimeNow()) {}

const schema& schema::Instance() {
    static const schema instance;
    return instance;
}

schema::schema() {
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

bool RowToObject(const VARIANT& value, object& record) {
    return basalt::opl::detail::RowToRecord(Objects(), value, record);
}

bool ExtractObjects(const VARIANT& page, std::vector<object>& objects) {
    return basalt::opl::detail::ExtractRecords(Objects(), page, objects);
}

}  // namespace qb
