// The layer's error class and the errors its column descriptors raise.
#include "basalt/opl/dsfields.h"
#include "basalt/opl/dstypes.h"

namespace basalt::opl {
namespace {

// ErrorContext stores this pointer without copying the text, so it must stay a literal. The line
// reported with it comes from the caller.
constexpr const char* kFieldsFile = "extlib/basalt/include/basalt/opl/dsfields";
// The code of an unknown field type is 0xFFFFFF, not -1.
constexpr std::int32_t kUnknownTypeCode = 16777215;

}  // namespace

// The code is stored unsigned, so -1 reads back as 4294967295. Tag::kName is also kept as a bare
// pointer and must outlive every copy of the error.
template <class Tag>
opl_error<Tag>::opl_error(std::int32_t code, const std::string& message, const char* file,
                          std::int32_t line)
    : Error(
          new ErrorContext(Tag::kName, 0, static_cast<std::uint32_t>(code), message, file, line)) {}

// The constructor is defined here and not in a header, so a further tag type needs its own
// instantiation line.
template class opl_error<opl_runtime_error_type>;
template class opl_error<opl_invalid_argument_error_type>;
template class opl_error<opl_unexpected_filed_type>;

namespace detail {

// With subsystem 0 and the code above, CodeTrace of this error gives "B0X16777215X".
void RaiseUnknownFieldType(const char* name, std::int32_t line) {
    throw opl_error<opl_unexpected_filed_type>(
        kUnknownTypeCode,
        std::string("unknown type for field").append(" '").append(name).append("'"), kFieldsFile,
        line);
}

void RaiseWrongVisitor(const char* name, std::int32_t line) {
    throw opl_error<opl_invalid_argument_error_type>(
        -1, std::string("visitor of another record type for field '").append(name).append("'"),
        kFieldsFile, line);
}

void RaiseNotImplemented(std::int32_t line) {
    throw opl_error<opl_runtime_error_type>(-1, "not implemented", kFieldsFile, line);
}

}  // namespace detail

}  // namespace basalt::opl
