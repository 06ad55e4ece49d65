// An ordered list of records held by shared pointers that copies and compares the records, not
// the pointers: a copy never shares an element with its source.
#pragma once

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace Orvex::Settings {

template <class Record>
class SharedList : public std::vector<boost::shared_ptr<Record>> {
public:
    using Base = std::vector<boost::shared_ptr<Record>>;

    SharedList() = default;
    SharedList(std::initializer_list<boost::shared_ptr<Record>> items) : Base(items) {}
    // One new record per element of the source, in order; a null element stays null.
    SharedList(const SharedList& other) : Base(DeepCopy(other)) {}
    SharedList(SharedList&&) noexcept = default;
    ~SharedList() = default;

    // Builds the whole copy first, then replaces this list with it.
    SharedList& operator=(const SharedList& other) {
        if (this != &other) {
            Base copy = DeepCopy(other);
            Base::swap(copy);
        }
        return *this;
    }
    SharedList& operator=(SharedList&&) noexcept = default;

    // Same length and equal records pair by pair, in order; two nulls are equal, a null and a
    // record are not.
    bool operator==(const SharedList& other) const {
        if (this->size() != other.size()) return false;
        for (std::size_t i = 0; i < this->size(); ++i) {
            if (!PointeesEqual((*this)[i], other[i])) return false;
        }
        return true;
    }

    // True when the two pointers are both null or point to equal records.
    static bool PointeesEqual(const boost::shared_ptr<Record>& a,
                              const boost::shared_ptr<Record>& b) {
        if (!a || !b) return !a && !b;
        return *a == *b;
    }

private:
    static Base DeepCopy(const Base& source) {
        Base copy;
        copy.reserve(source.size());
        for (const auto& item : source) {
            copy.push_back(item ? boost::make_shared<Record>(*item) : boost::shared_ptr<Record>());
        }
        return copy;
    }
};

}  // namespace Orvex::Settings
