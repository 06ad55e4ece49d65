// The keyed store every record is written to and read from (IContainer), its index-addressed
// companion (IArray), the value types with their stored codes, and the extension interfaces.
#pragma once

#include "basalt/serialization/tag.h"

#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace basalt::Serialization {

// Element types with the code the in-memory tree stores for each.
enum class ValueType : std::uint32_t {
    kChar = 1,        // char
    kUChar = 2,       // unsigned char
    kShort = 3,       // short
    kUShort = 4,      // unsigned short
    kLong = 5,        // LONG (32-bit)
    kULong = 6,       // ULONG (32-bit)
    kInt64 = 7,       // LONGLONG
    kUInt64 = 8,      // ULONGLONG
    kString = 9,      // std::string
    kWString = 10,    // std::wstring
    kBool = 11,       // bool
    kBinary = 12,     // std::vector<unsigned char>
    kArray = 13,      // IArray
    kContainer = 14,  // IContainer
};

// A record's version.
struct VersionInfo {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
};

class IContainer;

// A fixed number of items addressed by a zero-based index. Every failure is an exception of the
// basalt::Error family (ArrayElementAccessError for a missing, mistyped or out-of-range item).
class IArray {
public:
    virtual ~IArray() = default;

    // Number of items, fixed when the array was created.
    virtual std::size_t Size() const = 0;

    virtual void Set(std::size_t index, const std::vector<unsigned char>& value) = 0;
    virtual void Set(std::size_t index, bool value) = 0;
    virtual void Set(std::size_t index, const std::wstring& value) = 0;
    virtual void Set(std::size_t index, const std::string& value) = 0;
    virtual void Set(std::size_t index, ULONGLONG value) = 0;
    virtual void Set(std::size_t index, LONGLONG value) = 0;
    virtual void Set(std::size_t index, ULONG value) = 0;
    virtual void Set(std::size_t index, LONG value) = 0;
    virtual void Set(std::size_t index, unsigned short value) = 0;
    virtual void Set(std::size_t index, short value) = 0;
    virtual void Set(std::size_t index, char value) = 0;
    virtual void Set(std::size_t index, unsigned char value) = 0;

    // Each Get leaves value unchanged when it fails.
    virtual void Get(std::size_t index, std::vector<unsigned char>& value) const = 0;
    virtual void Get(std::size_t index, bool& value) const = 0;
    virtual void Get(std::size_t index, std::wstring& value) const = 0;
    virtual void Get(std::size_t index, std::string& value) const = 0;
    virtual void Get(std::size_t index, ULONGLONG& value) const = 0;
    virtual void Get(std::size_t index, LONGLONG& value) const = 0;
    virtual void Get(std::size_t index, ULONG& value) const = 0;
    virtual void Get(std::size_t index, LONG& value) const = 0;
    virtual void Get(std::size_t index, unsigned short& value) const = 0;
    virtual void Get(std::size_t index, short& value) const = 0;
    virtual void Get(std::size_t index, char& value) const = 0;
    virtual void Get(std::size_t index, unsigned char& value) const = 0;

    // A new array of count unset items stored as item index.
    virtual boost::shared_ptr<IArray> CreateArray(std::size_t index, std::size_t count) = 0;
    virtual boost::shared_ptr<IArray> GetArray(std::size_t index) = 0;
    virtual boost::shared_ptr<const IArray> GetArray(std::size_t index) const = 0;
    // A new empty container stored as item index.
    virtual boost::shared_ptr<IContainer> CreateContainer(std::size_t index) = 0;
    virtual boost::shared_ptr<IContainer> GetContainer(std::size_t index) = 0;
    virtual boost::shared_ptr<const IContainer> GetContainer(std::size_t index) const = 0;

    // Note: a string literal would otherwise be stored as a bool.
    void Set(std::size_t index, const char* value) = delete;
    void Set(std::size_t index, const wchar_t* value) = delete;
};

// A keyed store of typed elements. Containers and arrays handed out are views of the same
// store: writes through them change it, and they stay valid while held. Every failure is an
// exception of the basalt::Error family (ContainerElementAccessError for a missing or mistyped
// element).
class IContainer {
public:
    virtual ~IContainer() = default;

    // True when an element with this key exists, whatever its type.
    virtual bool HasElement(const Tag& tag) const = 0;

    // Each Put stores a copy under the tag, replacing any element already there.
    virtual void Put(const Tag& tag, const std::vector<unsigned char>& value) = 0;
    virtual void Put(const Tag& tag, bool value) = 0;
    virtual void Put(const Tag& tag, const std::wstring& value) = 0;
    virtual void Put(const Tag& tag, const std::string& value) = 0;
    virtual void Put(const Tag& tag, ULONGLONG value) = 0;
    virtual void Put(const Tag& tag, LONGLONG value) = 0;
    virtual void Put(const Tag& tag, ULONG value) = 0;
    virtual void Put(const Tag& tag, LONG value) = 0;
    virtual void Put(const Tag& tag, unsigned short value) = 0;
    virtual void Put(const Tag& tag, short value) = 0;
    virtual void Put(const Tag& tag, char value) = 0;
    virtual void Put(const Tag& tag, unsigned char value) = 0;
    virtual void PutVersion(const Tag& tag, const VersionInfo& version) = 0;

    // Each Get leaves value unchanged when it fails.
    virtual void Get(const Tag& tag, std::vector<unsigned char>& value) const = 0;
    virtual void Get(const Tag& tag, bool& value) const = 0;
    virtual void Get(const Tag& tag, std::wstring& value) const = 0;
    virtual void Get(const Tag& tag, std::string& value) const = 0;
    virtual void Get(const Tag& tag, ULONGLONG& value) const = 0;
    virtual void Get(const Tag& tag, LONGLONG& value) const = 0;
    virtual void Get(const Tag& tag, ULONG& value) const = 0;
    virtual void Get(const Tag& tag, LONG& value) const = 0;
    virtual void Get(const Tag& tag, unsigned short& value) const = 0;
    virtual void Get(const Tag& tag, short& value) const = 0;
    virtual void Get(const Tag& tag, char& value) const = 0;
    virtual void Get(const Tag& tag, unsigned char& value) const = 0;
    virtual void GetVersion(const Tag& tag, VersionInfo& version) const = 0;

    // A new array of count unset items stored under the tag.
    virtual boost::shared_ptr<IArray> CreateArray(const Tag& tag, std::size_t count) = 0;
    virtual boost::shared_ptr<IArray> GetArray(const Tag& tag) = 0;
    virtual boost::shared_ptr<const IArray> GetArray(const Tag& tag) const = 0;
    // A new empty container stored under the tag.
    virtual boost::shared_ptr<IContainer> CreateContainer(const Tag& tag) = 0;
    virtual boost::shared_ptr<IContainer> GetContainer(const Tag& tag) = 0;
    virtual boost::shared_ptr<const IContainer> GetContainer(const Tag& tag) const = 0;

    // Note: a string literal would otherwise be stored as a bool.
    void Put(const Tag& tag, const char* value) = delete;
    void Put(const Tag& tag, const wchar_t* value) = delete;
};

// The binary form of an in-memory tree.
class IGetBinarySupport {
public:
    virtual ~IGetBinarySupport() = default;

    // Writes the tree below this container. With append false the bytes replace out's content
    // only on success; with append true they follow out's content. False when the tree holds an
    // unset array item or text that has no UTF-16 form; out is then left as it was.
    virtual bool GetBinary(std::vector<char>& out, bool append) const = 0;
};

// A container that also offers an extension interface (its external form).
template <class Extension, class Container = IContainer>
class IExtendedContainer : public Container, public Extension {};

}  // namespace basalt::Serialization
