// Reads arbitrary bytes as the in-memory tree's binary form. Whatever parses must write back to
// the bytes it was read from (bools normalised) whenever ids ascend; whatever is rejected must be
// malformed by an independent scan; every written form reads back to itself.
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace basalt::Serialization;

// The reader's nesting bound (the root counts as 1).
constexpr unsigned kScanMaxDepth = 256;

// An independent walk over the form: copies it with bools written as 0 or 1, and notes whether
// every container's ids ascend strictly (the only order the writer produces).
class Scanner {
public:
    Scanner(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool ScanRoot() { return ScanContainer(1); }
    const std::vector<char>& canonical() const { return canonical_; }
    bool ascending() const { return ascending_; }

private:
    bool Copy(std::size_t n) {
        if (size_ - position_ < n) return false;
        canonical_.insert(canonical_.end(), data_ + position_, data_ + position_ + n);
        position_ += n;
        return true;
    }
    bool Number(std::size_t n, std::uint64_t& value) {
        if (size_ - position_ < n) return false;
        value = 0;
        for (std::size_t i = 0; i < n; ++i) value = (value << 8) | data_[position_ + i];
        return Copy(n);
    }
    bool Payload(std::uint64_t code, unsigned depth) {
        std::uint64_t length = 0;
        switch (code) {
            case 1:
            case 2:
                return Copy(1);
            case 3:
            case 4:
                return Copy(2);
            case 5:
            case 6:
                return Copy(4);
            case 7:
            case 8:
                return Copy(8);
            case 9:
            case 12:
                return Number(8, length) && length <= size_ - position_ && Copy(length);
            case 10:
                return Number(8, length) && length <= (size_ - position_) / 2 && Copy(2 * length);
            case 11:
                if (size_ - position_ < 1) return false;
                canonical_.push_back(data_[position_++] != 0 ? 1 : 0);
                return true;
            case 13:
                return ScanArray(depth + 1);
            case 14:
                return ScanContainer(depth + 1);
        }
        return false;
    }
    bool ScanArray(unsigned depth) {
        std::uint64_t count = 0;
        if (depth > kScanMaxDepth || !Number(8, count)) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t code = 0;
            if (!Number(4, code) || !Payload(code, depth)) return false;
        }
        return true;
    }
    bool ScanContainer(unsigned depth) {
        std::uint64_t count = 0;
        if (depth > kScanMaxDepth || !Number(8, count)) return false;
        std::uint64_t previous = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t id = 0;
            std::uint64_t code = 0;
            if (!Number(4, id)) return false;
            if (i > 0 && id <= previous) ascending_ = false;
            previous = id;
            if (!Number(4, code) || !Payload(code, depth)) return false;
        }
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::vector<char> canonical_;
    bool ascending_ = true;
};

std::vector<char> WriteOrDie(const IGetBinarySupport& tree) {
    std::vector<char> bytes;
    if (!tree.GetBinary(bytes, false)) std::abort();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Scanner scanner(data, size);
    const bool well_formed = scanner.ScanRoot();

    boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>> tree;
    try {
        tree = StlDTree::CreateContainerFromBinary(data, size);
    } catch (const InvalidDataError&) {
        if (well_formed) std::abort();  // rejected a well-formed form
        return 0;
    }
    if (!well_formed) std::abort();  // accepted a malformed form

    const std::vector<char> written = WriteOrDie(*tree);
    if (scanner.ascending() && written != scanner.canonical()) std::abort();
    if (written.size() > scanner.canonical().size()) std::abort();

    const auto again = StlDTree::CreateContainerFromBinary(written.data(), written.size());
    if (WriteOrDie(*again) != written) std::abort();
    return 0;
}
