// Reads arbitrary bytes as the in-memory tree's binary form, from a pointer and size, from a
// range and from a VARIANT byte array. Whatever parses must write back to the bytes it was read
// from (bools normalised) whenever ids ascend, also when appended; whatever is rejected must be
// malformed by an independent scan; every written form reads back to itself. What parses is
// read through every view: each element by its id with every type, as an array, a container, a
// version and a list of texts; each array item likewise. A read either gives the value the scan
// found or fails with an error of the family and leaves its target unchanged.
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "basalt/serialization/wstring_vector.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace basalt::Serialization;

// The reader's nesting bound (the root counts as 1).
constexpr unsigned kScanMaxDepth = 256;

// What the scan found of one value: its type code, a number's value, a text's bytes, and the
// values below an array (items) or a container (ids and items).
struct Node {
    std::uint64_t code = 0;
    std::uint64_t number = 0;
    std::string bytes;
    std::vector<std::uint32_t> ids;
    std::vector<Node> items;
};

// An independent walk over the form: copies it with bools written as 0 or 1, notes whether
// every container's ids ascend strictly (the only order the writer produces), and keeps what
// it found.
class Scanner {
public:
    Scanner(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool ScanRoot() {
        root_.code = 14;
        return ScanContainer(1, root_);
    }
    const std::vector<char>& canonical() const { return canonical_; }
    bool ascending() const { return ascending_; }
    const Node& root() const { return root_; }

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
    bool Bytes(std::size_t n, Node& node) {
        if (size_ - position_ < n) return false;
        node.bytes.assign(reinterpret_cast<const char*>(data_ + position_), n);
        return Copy(n);
    }
    bool Payload(unsigned depth, Node& node) {
        std::uint64_t length = 0;
        switch (node.code) {
            case 1:
            case 2:
                return Number(1, node.number);
            case 3:
            case 4:
                return Number(2, node.number);
            case 5:
            case 6:
                return Number(4, node.number);
            case 7:
            case 8:
                return Number(8, node.number);
            case 9:
            case 12:
                return Number(8, length) && length <= size_ - position_ && Bytes(length, node);
            case 10:
                return Number(8, length) && length <= (size_ - position_) / 2 &&
                       Bytes(2 * length, node);
            case 11:
                if (size_ - position_ < 1) return false;
                node.number = data_[position_++] != 0 ? 1 : 0;
                canonical_.push_back(static_cast<char>(node.number));
                return true;
            case 13:
                return ScanArray(depth + 1, node);
            case 14:
                return ScanContainer(depth + 1, node);
        }
        return false;
    }
    bool ScanArray(unsigned depth, Node& node) {
        std::uint64_t count = 0;
        if (depth > kScanMaxDepth || !Number(8, count)) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            Node& item = node.items.emplace_back();
            if (!Number(4, item.code) || !Payload(depth, item)) return false;
        }
        return true;
    }
    bool ScanContainer(unsigned depth, Node& node) {
        std::uint64_t count = 0;
        if (depth > kScanMaxDepth || !Number(8, count)) return false;
        std::uint64_t previous = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t id = 0;
            if (!Number(4, id)) return false;
            if (i > 0 && id <= previous) ascending_ = false;
            previous = id;
            node.ids.push_back(static_cast<std::uint32_t>(id));
            Node& item = node.items.emplace_back();
            if (!Number(4, item.code) || !Payload(depth, item)) return false;
        }
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::vector<char> canonical_;
    bool ascending_ = true;
    Node root_;
};

void Check(bool condition) {
    if (!condition) std::abort();
}

// Runs read(value) for a value of each type. A read that fails must fail with an error of the
// family and leave the value as it was; one of the node's own number type must give its value.
template <class Read>
void ReadEveryType(const Node& node, Read&& read) {
    const auto one = [&](auto sentinel, std::uint64_t own_code) {
        auto value = sentinel;
        try {
            read(value);
        } catch (const basalt::Error&) {
            Check(value == sentinel);
            Check(node.code != own_code || own_code == 10);  // a text may lack a wide form
            return;
        }
        if (node.code != own_code) return;
        using Value = decltype(value);
        if constexpr (std::is_same_v<Value, std::string>) {
            Check(value == node.bytes);
        } else if constexpr (std::is_same_v<Value, std::vector<unsigned char>>) {
            Check(std::equal(
                value.begin(), value.end(), node.bytes.begin(), node.bytes.end(),
                [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
        } else if constexpr (std::is_integral_v<Value>) {
            std::uint64_t bits = static_cast<std::uint64_t>(value);
            if constexpr (sizeof(Value) < 8) bits &= (std::uint64_t{1} << (sizeof(Value) * 8)) - 1;
            Check(bits == node.number);
        }
    };
    one(std::vector<unsigned char>{7}, 12);
    one(true, 11);
    one(std::wstring(L"sentinel"), 10);
    one(std::string("sentinel"), 9);
    one(ULONGLONG{0x5A5A}, 8);
    one(LONGLONG{0x5A5A}, 7);
    one(ULONG{0x5A5A}, 6);
    one(LONG{0x5A5A}, 5);
    one(static_cast<unsigned short>(0x5A5A), 4);
    one(static_cast<short>(0x5A5A), 3);
    one(static_cast<unsigned char>(0x5A), 2);
    one(static_cast<char>(0x5A), 1);
}

void WalkContainer(const IContainer& container, const Node& node);

// An array or container value below a view (a container's tag or an array's index).
void WalkBelow(const Node& node, const std::function<boost::shared_ptr<const IArray>()>& get_array,
               const std::function<boost::shared_ptr<const IContainer>()>& get_container) {
    try {
        const boost::shared_ptr<const IArray> array = get_array();
        Check(node.code == 13 && array && array->Size() == node.items.size());
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            const Node& item = node.items[i];
            ReadEveryType(item, [&](auto& value) { array->Get(i, value); });
            WalkBelow(
                item, [&] { return array->GetArray(i); }, [&] { return array->GetContainer(i); });
        }
        ReadEveryType(Node{}, [&](auto& value) { array->Get(array->Size(), value); });
    } catch (const basalt::Error&) {
        Check(node.code != 13);
    }
    try {
        const boost::shared_ptr<const IContainer> below = get_container();
        Check(node.code == 14 && below);
        WalkContainer(*below, node);
    } catch (const basalt::Error&) {
        Check(node.code != 14);
    }
}

void WalkContainer(const IContainer& container, const Node& node) {
    // A repeated id keeps its later value.
    std::map<std::uint32_t, const Node*> by_id;
    for (std::size_t i = 0; i < node.ids.size(); ++i) by_id[node.ids[i]] = &node.items[i];
    std::uint32_t missing = 0;
    while (by_id.count(missing) != 0) ++missing;
    by_id.emplace(missing, nullptr);

    for (const auto& [id, item] : by_id) {
        const Tag tag(id, L"");
        Check(container.HasElement(tag) == (item != nullptr));
        static const Node kMissing;
        const Node& value = item != nullptr ? *item : kMissing;
        ReadEveryType(value, [&](auto& read) { container.Get(tag, read); });

        VersionInfo version{1, 2};
        try {
            container.GetVersion(tag, version);
        } catch (const basalt::Error&) {
            Check(version.major == 1 && version.minor == 2);
        }
        std::uint16_t major = 3;
        std::uint16_t minor = 4;
        try {
            ReadVersion(container, tag, major, minor);
            Check(value.code == 13 && value.items.size() >= 2);
        } catch (const basalt::Error&) {
            Check(major == 3 && minor == 4);
        }
        std::vector<std::wstring> list = {L"sentinel"};
        try {
            GetWStringVector(container, tag, list);
            Check(value.code == 13 && list.size() == value.items.size());
        } catch (const basalt::Error&) {
            Check(list == std::vector<std::wstring>{L"sentinel"});
        }
        if (item == nullptr) {
            try {
                container.GetArray(tag);
                std::abort();
            } catch (const basalt::Error&) {
            }
            continue;
        }
        WalkBelow(
            value, [&] { return container.GetArray(tag); },
            [&] { return container.GetContainer(tag); });
    }
}

std::vector<char> WriteOrDie(const IGetBinarySupport& tree) {
    std::vector<char> bytes = {'o', 'l', 'd'};
    if (!tree.GetBinary(bytes, false)) std::abort();
    // Appended, the same bytes follow what was there.
    std::vector<char> appended = {'o', 'l', 'd'};
    if (!tree.GetBinary(appended, true)) std::abort();
    if (appended.size() != bytes.size() + 3 ||
        !std::equal(bytes.begin(), bytes.end(), appended.begin() + 3)) {
        std::abort();
    }
    return bytes;
}

// The form of what an entry point read from the input, or nothing when it raised
// InvalidDataError.
template <class Read>
bool ReadForm(Read&& read, std::vector<char>& form) {
    try {
        const auto tree = read();
        if (!tree) std::abort();
        form = WriteOrDie(dynamic_cast<const IGetBinarySupport&>(*tree));
        return true;
    } catch (const InvalidDataError&) {
        return false;
    }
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
        std::vector<char> form;
        Check(
            !ReadForm([&] { return StlDTree::CreateContainerFromRange(data, data + size); }, form));
        platform::unique_variant bytes;
        Check(BinaryToVariant(std::vector<unsigned char>(data, data + size), bytes.get()));
        Check(!ReadForm([&] { return ContainerFromVariantBytes(*bytes.get()); }, form));
        return 0;
    }
    if (!well_formed) std::abort();  // accepted a malformed form

    const std::vector<char> written = WriteOrDie(*tree);
    if (scanner.ascending() && written != scanner.canonical()) std::abort();
    if (written.size() > scanner.canonical().size()) std::abort();

    const auto again = StlDTree::CreateContainerFromBinary(written.data(), written.size());
    if (WriteOrDie(*again) != written) std::abort();

    WalkContainer(*tree, scanner.root());

    // The other entry points read the same bytes the same way.
    std::vector<char> form;
    Check(ReadForm([&] { return StlDTree::CreateContainerFromRange(data, data + size); }, form) &&
          form == written);
    platform::unique_variant bytes;
    Check(BinaryToVariant(std::vector<unsigned char>(data, data + size), bytes.get()));
    Check(ReadForm([&] { return ContainerFromVariantBytes(*bytes.get()); }, form) &&
          form == written);
    return 0;
}
