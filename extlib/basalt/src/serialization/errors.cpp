// The serialization errors: their contexts and the element access descriptions.
#include "basalt/serialization/errors.h"

#include "basalt/text/strconv.h"

#include <utility>

namespace basalt::Serialization {
namespace {

// Builds the serialization errors and the texts that describe a failed element access. The element
// errors first compose a description from the access kind and the index or tag, pass it through
// InvalidDataError into an ErrorContext, and then keep the same facts as members, so handlers need
// not parse the text. A kind outside the three known ones falls through to the return after the
// switch instead of failing while an error is being built.
const char* AccessKindText(std::uint8_t access_kind) {
    switch (access_kind) {
        case kElementNotFound:
            return "not found";
        case kElementInvalidType:
            return "has invalid type";
        case kElementInvalidData:
            return "contains invalid data";
    }
    return "";
}

std::string DescribeAccess(const char* where, std::uint8_t access_kind) {
    return std::string(where).append(" element ").append(AccessKindText(access_kind));
}

// Index 3 with kElementNotFound gives "array element not found, index=3".
std::string DescribeArrayAccess(std::uint32_t index, std::uint8_t access_kind) {
    return DescribeAccess("array", access_kind).append(", index=").append(std::to_string(index));
}

// A tag with id 7 and name Port that has the wrong type gives "container element has invalid type,
// tag-id=7, tag-name=Port".
std::string DescribeContainerAccess(const Tag& tag, std::uint8_t access_kind) {
    return DescribeAccess("container", access_kind)
        .append(", tag-id=")
        .append(std::to_string(tag.id))
        .append(", tag-name=")
        .append(tag.name ? text::conv_to_char(tag.name) : std::string());
}

}  // namespace

IncompatibleVersionError::IncompatibleVersionError(const char* file, std::int32_t line,
                                                   const Error* cause)
    : Error(new ErrorContext(0, file, line), cause) {}

InternalError::InternalError(const char* file, std::int32_t line)
    : Error(new ErrorContext(0, file, line)) {}

InvalidDataError::InvalidDataError(const char* file, std::int32_t line, const Error* cause)
    : Error(new ErrorContext(0, file, line), cause) {}

// Takes description by value so that it can be moved into the context; the element errors below
// pass a temporary and avoid a copy.
InvalidDataError::InvalidDataError(const char* kind, std::string description, const char* file,
                                   std::int32_t line, const Error* cause)
    : Error(new ErrorContext(kind, 0, 0, std::move(description), file, line), cause) {}

ArrayElementAccessError::ArrayElementAccessError(std::uint32_t index, std::uint8_t access_kind,
                                                 const char* file, std::int32_t line,
                                                 const Error* cause)
    : InvalidDataError("ArrayElementAccessError", DescribeArrayAccess(index, access_kind), file,
                       line, cause),
      index_(index),
      access_kind_(access_kind) {}

// The description is built from the tag before the members are set, as the base is initialized
// first.
ContainerElementAccessError::ContainerElementAccessError(const Tag& tag, std::uint8_t access_kind,
                                                         const char* file, std::int32_t line,
                                                         const Error* cause)
    : InvalidDataError("ContainerElementAccessError", DescribeContainerAccess(tag, access_kind),
                       file, line, cause),
      tag_id_(tag.id),
      tag_name_(tag.name ? tag.name : L""),
      access_kind_(access_kind) {}

}  // namespace basalt::Serialization
