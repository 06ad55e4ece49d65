// What the record writers and readers share: the field tags, the version element with its
// checks, the element forms of each field type, and records described once as a list of fields
// so that one writer and one reader serve every record kind.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"

#include "com/guid.h"

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Orvex::Events::detail {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// The source the version errors of the event and context records name.
inline constexpr const char* kEventDataSource = "events\\event_data_ser";

inline constexpr const wchar_t* kFieldNames[] = {L"0",  L"1",  L"2",  L"3",  L"4",  L"5",  L"6",
                                                 L"7",  L"8",  L"9",  L"10", L"11", L"12", L"13",
                                                 L"14", L"15", L"16", L"17", L"18", L"19", L"20"};

// The tag of field n: id n, named by its decimal digits. n above 20 does not compile where the
// tag is a constant.
constexpr Tag FieldTag(std::uint32_t n) {
    if (n >= std::size(kFieldNames)) throw std::out_of_range("field number above 20");
    return Tag{n, kFieldNames[n]};
}

// The lines a record's version errors report: one for a major version above 1, one for 0.
struct VersionLines {
    std::int32_t too_new;
    std::int32_t zero;
};

// Writes the version element (major 1, minor).
void WriteRecordVersion(IContainer& container, std::uint16_t minor);

// Reads the version element and gives the stored minor. Raises IncompatibleVersionError naming
// source and the line of the failed check for major 0 and for majors above 1.
std::uint16_t ReadRecordVersion(const IContainer& container, const char* source,
                                VersionLines lines);

// A GUID as an array of 11 items: Data1 (ULONG), Data2 and Data3 (unsigned short), Data4's bytes.
void PutElement(IContainer& container, const Tag& tag, const GUID& value);
void GetElement(const IContainer& container, const Tag& tag, GUID& value);

// A list of wide strings as an array of wide-string items in list order.
void PutElement(IContainer& container, const Tag& tag, const std::vector<std::wstring>& value);
void GetElement(const IContainer& container, const Tag& tag, std::vector<std::wstring>& value);

// A value the container stores as one element of its own type.
template <class T>
requires requires(IContainer& container, const Tag& tag, const T& value) {
    container.Put(tag, value);
}
void PutElement(IContainer& container, const Tag& tag, const T& value) {
    container.Put(tag, value);
}

template <class T>
requires requires(const IContainer& container, const Tag& tag, T& value) {
    container.Get(tag, value);
}
void GetElement(const IContainer& container, const Tag& tag, T& value) {
    container.Get(tag, value);
}

// A nested record as a child container, written and read by the record's own Write and Read.
template <class R>
requires requires(const R& record, IContainer& container) { Write(record, container); }
void PutElement(IContainer& container, const Tag& tag, const R& record) {
    Write(record, *container.CreateContainer(tag));
}

template <class R>
requires requires(R& record, const IContainer& container) { Read(record, container); }
void GetElement(const IContainer& container, const Tag& tag, R& record) {
    Read(record, *container.GetContainer(tag));
}

// One field of a record: its tag, its member, and whether only a minor version above 0
// carries it.
template <class R, class M>
struct FieldSpec {
    Tag tag;
    M R::*member;
    bool later;
};

template <class R, class M>
constexpr FieldSpec<R, M> Field(std::uint32_t key, M R::*member) {
    return {FieldTag(key), member, false};
}

template <class R, class M>
constexpr FieldSpec<R, M> Field(Tag tag, M R::*member) {
    return {tag, member, false};
}

// A field read only from a record whose stored minor version is not 0.
template <class R, class M>
constexpr FieldSpec<R, M> LaterField(std::uint32_t key, M R::*member) {
    return {FieldTag(key), member, true};
}

template <class R, class M>
constexpr FieldSpec<R, M> LaterField(Tag tag, M R::*member) {
    return {tag, member, true};
}

// A record kind: the minor version it is written with, where its version errors point, and
// its fields in key order (the parent level, when there is one, as the field under key 1).
template <class R, class... Ms>
struct RecordSpec {
    std::uint16_t minor;
    const char* source;
    VersionLines lines;
    std::tuple<FieldSpec<R, Ms>...> fields;
};

template <class R, class... Ms>
constexpr RecordSpec<R, Ms...> Record(std::uint16_t minor, VersionLines lines,
                                      FieldSpec<R, Ms>... fields) {
    return {minor, kEventDataSource, lines, std::tuple<FieldSpec<R, Ms>...>(fields...)};
}

// Writes the version, then every field in order. Never clears the container.
template <class R, class... Ms>
void WriteRecord(const RecordSpec<R, Ms...>& spec, const R& record, IContainer& container) {
    WriteRecordVersion(container, spec.minor);
    std::apply(
        [&](const auto&... field) {
            (PutElement(container, field.tag, record.*field.member), ...);
        },
        spec.fields);
}

// Checks the version, then reads every field the stored minor carries into a fresh record, which
// replaces record only when all were read. Elements it does not know are ignored.
template <class R, class... Ms>
void ReadRecord(const RecordSpec<R, Ms...>& spec, R& record, const IContainer& container) {
    const std::uint16_t minor = ReadRecordVersion(container, spec.source, spec.lines);
    R read;
    std::apply(
        [&](const auto&... field) {
            ((field.later && minor == 0 ? void()
                                        : GetElement(container, field.tag, read.*field.member)),
             ...);
        },
        spec.fields);
    record = std::move(read);
}

}  // namespace Orvex::Events::detail

// Write and Read of record kind R, described by the constant spec.
#define ORVEX_DEFINE_RECORD_IO(R, spec)                                         \
    void Write(const R& record, basalt::Serialization::IContainer& container) { \
        detail::WriteRecord(spec, record, container);                           \
    }                                                                           \
    void Read(R& record, const basalt::Serialization::IContainer& container) {  \
        detail::ReadRecord(spec, record, container);                            \
    }                                                                           \
    static_assert(true)
