// The errors of the serialization containers: incompatible version, internal error, invalid
// data, and the two element access errors (array item and container element).
#pragma once

#include "basalt/serialization/tag.h"
#include "basalt/util/error.h"

#include <cstdint>
#include <string>

namespace basalt::Serialization {

// How an element access failed; another value adds no text to the description.
enum ElementAccessKind : std::uint8_t {
    kElementNotFound = 1,     // "not found"
    kElementInvalidType = 2,  // "has invalid type"
    kElementInvalidData = 3,  // "contains invalid data"
};

// A stored record version that the reader does not accept.
class IncompatibleVersionError : public Error {
public:
    IncompatibleVersionError(const char* file, std::int32_t line, const Error* cause = nullptr);
};

// A SAFEARRAY of the VARIANT form could not be created or locked. No code, no description.
class InternalError : public Error {
public:
    InternalError(const char* file, std::int32_t line);
};

// Data that cannot be read: malformed bytes, or an element that is missing or of another type.
class InvalidDataError : public Error {
public:
    InvalidDataError(const char* file, std::int32_t line, const Error* cause = nullptr);

protected:
    // For derived errors that name their own kind and describe the failure.
    InvalidDataError(const char* kind, std::string description, const char* file, std::int32_t line,
                     const Error* cause = nullptr);
};

// An array item that is unset, out of range or of another type.
class ArrayElementAccessError : public InvalidDataError {
public:
    ArrayElementAccessError(std::uint32_t index, std::uint8_t access_kind, const char* file,
                            std::int32_t line, const Error* cause = nullptr);

    std::uint32_t index() const { return index_; }
    std::uint8_t access_kind() const { return access_kind_; }

private:
    std::uint32_t index_;
    std::uint8_t access_kind_;
};

// A container element that is missing or of another type. Note: throws the conversion's
// basalt::Error instead when the tag name cannot be converted to the ANSI code page.
class ContainerElementAccessError : public InvalidDataError {
public:
    ContainerElementAccessError(const Tag& tag, std::uint8_t access_kind, const char* file,
                                std::int32_t line, const Error* cause = nullptr);

    std::uint32_t tag_id() const { return tag_id_; }
    // A copy of the tag's name; empty for a null name.
    const std::wstring& tag_name() const { return tag_name_; }
    std::uint8_t access_kind() const { return access_kind_; }

private:
    std::uint32_t tag_id_;
    std::wstring tag_name_;
    std::uint8_t access_kind_;
};

}  // namespace basalt::Serialization
