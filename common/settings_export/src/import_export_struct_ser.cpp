// The keyed form of the export and import records. Each reader fills a copy of its target and
// replaces the target only when everything was read. The version errors carry the lines that
// the service's readers report for the same checks.
#include "settings_export/import_export_struct_ser.h"

#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "basalt/util/uuid_text.h"
#include "basalt/util/uuid_wrapper.h"
#include "datastruct/record_io.h"
#include "datastruct/task_info_ser.h"
#include "datastruct/variant_helpers.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IArray;
using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

constexpr const char* kFile = "common/settings_export/import_export_struct_ser";

// Each key carries its number twice, as a value and as text, and the two must agree. The writers
// and readers of all records below share these keys, so renumbering one would make a reader look
// in the wrong place in data that was stored earlier.
constexpr Tag kKey1{1, L"1"};
constexpr Tag kKey2{2, L"2"};
constexpr Tag kKey3{3, L"3"};
constexpr Tag kKey4{4, L"4"};
constexpr Tag kKey5{5, L"5"};
constexpr Tag kKey6{6, L"6"};
constexpr Tag kKey7{7, L"7"};
constexpr Tag kKey8{8, L"8"};

void WriteVersion10(IContainer& container) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, 1, 0);
}

// Enums are stored as LONG by the writers, so the value is read into a LONG first and then cast
// back.
template <class Enum>
Enum GetEnum(const IContainer& container, const Tag& tag) {
    LONG stored = 0;
    container.Get(tag, stored);
    return static_cast<Enum>(stored);
}

// Throws instead of skipping a null, because leaving an element out would shorten the stored array
// without notice. A record that holds several members runs this before its first write, so that a
// refused record leaves nothing in the container.
template <class List>
void CheckNoNull(const List& list) {
    for (const auto& item : list) {
        if (!item) throw std::invalid_argument("an export or import list holds a null element");
    }
}

// Writes each element of the list as a nested container of the array under the tag.
template <class List, class Write>
void WriteRecords(IContainer& container, const Tag& tag, const List& list, Write write) {
    CheckNoNull(list);
    // The array is created with its final size and element i goes into slot i, so the order of the
    // list survives the round trip. The reader depends on every slot being filled.
    const boost::shared_ptr<IArray> items = container.CreateArray(tag, list.size());
    for (std::size_t i = 0; i < list.size(); ++i) write(*list[i], *items->CreateContainer(i));
}

// Reads the array under the tag into a new list of records and swaps it in.
template <class List, class Read>
void ReadRecords(const IContainer& container, const Tag& tag, List& list, Read read) {
    using Record = typename List::value_type::element_type;
    // Builds the records in a local list. A throw at any element, say the third of five, drops the
    // two already read and leaves the caller's list as it was.
    const boost::shared_ptr<const IArray> items = container.GetArray(tag);
    List read_list;
    read_list.reserve(items->Size());
    for (std::size_t i = 0; i < items->Size(); ++i) {
        const auto record = boost::make_shared<Record>();
        read(*record, *items->GetContainer(i));
        read_list.push_back(record);
    }
    list.swap(read_list);
}

// The record in the binary form of a new in-memory tree, handed to *out as a byte array.
template <class Record, class Write>
bool RecordToBytes(const Record& record, VARIANT* out, Write write) noexcept {
    // The function is noexcept, so failures have to become false in here. A Write passed in must
    // throw only types derived from std::exception, since anything else would leave a noexcept
    // function and end the process.
    try {
        const auto tree = basalt::Serialization::StlDTree::CreateContainer();
        write(record, *tree);
        std::vector<char> bytes;
        // The && keeps the order: out is handed to BinaryToVariant only once the tree has given
        // its bytes, so a failed conversion to bytes does not touch it.
        return tree->GetBinary(bytes, false) && BinaryToVariant(bytes, out);
    } catch (const std::exception&) {
        return false;
    }
}

// The record read from the in-memory tree whose binary form the byte array holds.
template <class Record, class Read>
bool RecordFromBytes(const VARIANT& variant, Record& record, Read read) noexcept {
    try {
        std::vector<char> bytes;
        if (!VariantToBinary(variant, bytes)) return false;
        const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
            bytes.data(), bytes.data() + bytes.size());
        // The read works on a copy and the result is moved back as the last step. If read throws
        // halfway, the caller's record keeps its old value and the function returns false.
        Record copy = record;
        read(copy, *tree);
        record = std::move(copy);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

namespace TaskSettingsTemplateKeySerializer {

void Write(const TaskSettingsTemplateKey& key, IContainer& container) {
    WriteVersion10(container);
    container.Put(kKey1, static_cast<LONG>(key.Type));
    container.Put(kKey2, key.Name);
}

void Read(TaskSettingsTemplateKey& key, const IContainer& container) {
    // The last two numbers are the reported lines that the comment at the top speaks of, not
    // positions in this file. They stay as they are when code here moves. The check comes first so
    // that no key is read from a record whose version is refused.
    detail::CheckRecordVersion(container, 1, kFile, 60, 66);
    TaskSettingsTemplateKey read;
    read.Type = GetEnum<TaskType>(container, kKey1);
    container.Get(kKey2, read.Name);
    key = std::move(read);
}

}  // namespace TaskSettingsTemplateKeySerializer

namespace ImportExportOptionsSerializer {

void Write(const ImportExportOptions& options, IContainer& container) {
    CheckNoNull(options.Templates);
    // All ids are turned into text, and the templates checked for null, before the version is
    // written. Both steps can throw, and at this point the container is still untouched.
    std::vector<std::wstring> task_texts;
    task_texts.reserve(options.Tasks.size());
    for (const GUID& task : options.Tasks) {
        task_texts.push_back(UuidToWString(task));
        // Only running out of memory leaves no text, and an empty id could not be read back.
        if (task_texts.back().empty()) throw std::bad_alloc();
    }
    WriteVersion10(container);
    container.Put(kKey1, options.Kind);
    container.Put(kKey2, options.AllAppSettings);
    // The array holds plain LONG values, not nested containers like the templates under key 7,
    // because a section has no members of its own.
    const auto sections = container.CreateArray(kKey3, options.AppSettingsSections.size());
    for (std::size_t i = 0; i < options.AppSettingsSections.size(); ++i) {
        sections->Set(i, static_cast<LONG>(options.AppSettingsSections[i]));
    }
    container.Put(kKey4, options.AllTasks);
    const auto tasks = container.CreateArray(kKey5, task_texts.size());
    for (std::size_t i = 0; i < task_texts.size(); ++i) tasks->Set(i, task_texts[i]);
    container.Put(kKey6, options.AllTemplates);
    // Each template key becomes a nested container with its own version entry, which its reader
    // checks separately from the version of the options.
    WriteRecords(container, kKey7, options.Templates, TaskSettingsTemplateKeySerializer::Write);
    container.Put(kKey8, options.UserPermissions);
}

void Read(ImportExportOptions& options, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, 149, 155);
    // Everything goes into a fresh record, so no member of the target mixes with what is read. The
    // lists start empty, and the target is replaced only after key 8 has been read.
    ImportExportOptions read;
    container.Get(kKey1, read.Kind);
    container.Get(kKey2, read.AllAppSettings);
    const auto sections = container.GetArray(kKey3);
    read.AppSettingsSections.reserve(sections->Size());
    for (std::size_t i = 0; i < sections->Size(); ++i) {
        LONG section = 0;
        sections->Get(i, section);
        read.AppSettingsSections.push_back(static_cast<AppSettingsSection>(section));
    }
    container.Get(kKey4, read.AllTasks);
    const auto tasks = container.GetArray(kKey5);
    read.Tasks.reserve(tasks->Size());
    // Tasks come back in stored order and duplicates are kept. This matters for operator==, which
    // compares the task lists as they stand and not as sets.
    for (std::size_t i = 0; i < tasks->Size(); ++i) {
        std::wstring text;
        tasks->Get(i, text);
        GUID task = GUID_NULL;
        basalt::util::UuidFromStringW(text, task);
        read.Tasks.push_back(task);
    }
    container.Get(kKey6, read.AllTemplates);
    ReadRecords(container, kKey7, read.Templates, TaskSettingsTemplateKeySerializer::Read);
    container.Get(kKey8, read.UserPermissions);
    options = std::move(read);
}

bool ToVariant(const ImportExportOptions& options, VARIANT* out) noexcept {
    // Write is passed as a bare name, so this namespace must hold only one function called Write.
    // With a second overload the template parameter could not be deduced. The same holds for Read
    // below and for the results.
    return RecordToBytes(options, out, Write);
}

bool FromVariant(const VARIANT& variant, ImportExportOptions& options) noexcept {
    return RecordFromBytes(variant, options, Read);
}

}  // namespace ImportExportOptionsSerializer

namespace AppSettingsResultSerializer {

void Write(const ImportExportResults::AppSettingsResult& result, IContainer& container) {
    WriteVersion10(container);
    container.Put(kKey1, static_cast<LONG>(result.Section));
    container.Put(kKey2, result.Result);
}

void Read(ImportExportResults::AppSettingsResult& result, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, 238, 244);
    ImportExportResults::AppSettingsResult read;
    read.Section = GetEnum<AppSettingsSection>(container, kKey1);
    container.Get(kKey2, read.Result);
    result = read;
}

}  // namespace AppSettingsResultSerializer

namespace TaskResultSerializer {

void Write(const ImportExportResults::TaskResult& result, IContainer& container) {
    WriteVersion10(container);
    // Here the id goes through WriteGuidArray, while the options store their task ids as text. The
    // two forms have different readers, so a change to one does not carry over to the other.
    WriteGuidArray(container, kKey1, result.TaskId);
    container.Put(kKey2, result.Result);
}

void Read(ImportExportResults::TaskResult& result, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, 303, 309);
    ImportExportResults::TaskResult read;
    ReadGuidArray(container, kKey1, read.TaskId);
    container.Get(kKey2, read.Result);
    result = read;
}

}  // namespace TaskResultSerializer

namespace TemplateResultSerializer {

void Write(const ImportExportResults::TemplateResult& result, IContainer& container) {
    WriteVersion10(container);
    // The key is written by its own serializer into a child container, so the result and the key
    // inside it each carry a version. The temporary pointer from CreateContainer lives until the
    // end of the statement, which covers the call.
    TaskSettingsTemplateKeySerializer::Write(result.Key, *container.CreateContainer(kKey1));
    container.Put(kKey2, result.Result);
}

void Read(ImportExportResults::TemplateResult& result, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, 368, 374);
    ImportExportResults::TemplateResult read;
    TaskSettingsTemplateKeySerializer::Read(read.Key, *container.GetContainer(kKey1));
    container.Get(kKey2, read.Result);
    result = std::move(read);
}

}  // namespace TemplateResultSerializer

namespace ImportExportResultsSerializer {

void Write(const ImportExportResults& results, IContainer& container) {
    // WriteRecords checks only the list it is given. Without these three checks up front, a null
    // in Templates would be found only after the version, AppSettings and Tasks were already in
    // the container.
    CheckNoNull(results.AppSettings);
    CheckNoNull(results.Tasks);
    CheckNoNull(results.Templates);
    WriteVersion10(container);
    WriteRecords(container, kKey1, results.AppSettings, AppSettingsResultSerializer::Write);
    WriteRecords(container, kKey2, results.Tasks, TaskResultSerializer::Write);
    WriteRecords(container, kKey3, results.Templates, TemplateResultSerializer::Write);
    container.Put(kKey4, results.UserPermissionsResult);
}

void Read(ImportExportResults& results, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, 441, 447);
    // The three lists and the permission result are gathered in a local record. If the templates
    // fail, the application settings and tasks read before them are dropped as well, and the
    // caller never sees half a result.
    ImportExportResults read;
    ReadRecords(container, kKey1, read.AppSettings, AppSettingsResultSerializer::Read);
    ReadRecords(container, kKey2, read.Tasks, TaskResultSerializer::Read);
    ReadRecords(container, kKey3, read.Templates, TemplateResultSerializer::Read);
    container.Get(kKey4, read.UserPermissionsResult);
    results = std::move(read);
}

bool ToVariant(const ImportExportResults& results, VARIANT* out) noexcept {
    return RecordToBytes(results, out, Write);
}

bool FromVariant(const VARIANT& variant, ImportExportResults& results) noexcept {
    return RecordFromBytes(variant, results, Read);
}

}  // namespace ImportExportResultsSerializer

}  // namespace Orvex::Settings
