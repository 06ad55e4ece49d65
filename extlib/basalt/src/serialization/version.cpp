// Writing and reading the version element.
#include "basalt/serialization/version.h"

#include "xml_container_impl.h"

namespace basalt::Serialization {

// Stores a version as a two-item array with major at index 0 and minor at index 1, so 3.7 becomes
// the items 3 and 7. Reading tries ReadVersionText first and goes through the array interface when
// that returns false.
void WriteVersion(IContainer& container, const Tag& tag, std::uint16_t major, std::uint16_t minor) {
    const boost::shared_ptr<IArray> array = container.CreateArray(tag, 2);
    array->Set(0, static_cast<unsigned short>(major));
    array->Set(1, static_cast<unsigned short>(minor));
}

void ReadVersion(const IContainer& container, const Tag& tag, std::uint16_t& major,
                 std::uint16_t& minor) {
    if (VersionInfo read; Xml::ReadVersionText(container, tag, read)) {
        major = read.major;
        minor = read.minor;
        return;
    }
    const boost::shared_ptr<const IArray> array = container.GetArray(tag);
    unsigned short read_major = 0;
    unsigned short read_minor = 0;
    array->Get(0, read_major);
    array->Get(1, read_minor);
    // Assigned only after both reads, so an exception from either Get leaves major and minor
    // unchanged.
    major = read_major;
    minor = read_minor;
}

}  // namespace basalt::Serialization
