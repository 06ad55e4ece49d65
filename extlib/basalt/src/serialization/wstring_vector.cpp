// Lists of wide strings as arrays.
#include "basalt/serialization/wstring_vector.h"

namespace basalt::Serialization {

// Stores a list of wide strings as an array with one item per string, in list order, and reads it
// back by the array's size.
void PutWStringVector(IContainer& container, const Tag& tag,
                      const std::vector<std::wstring>& list) {
    const boost::shared_ptr<IArray> array = container.CreateArray(tag, list.size());
    for (std::size_t i = 0; i < list.size(); ++i) array->Set(i, list[i]);
}

void GetWStringVector(const IContainer& container, const Tag& tag,
                      std::vector<std::wstring>& list) {
    const boost::shared_ptr<const IArray> array = container.GetArray(tag);
    const std::size_t count = array->Size();
    // Filled apart from list, so an exception midway leaves list unchanged; on success the old
    // contents are replaced, not extended.
    std::vector<std::wstring> read;
    read.reserve(count);
    for (std::size_t i = 0; i < count; ++i) array->Get(i, read.emplace_back());
    list.swap(read);
}

}  // namespace basalt::Serialization
