// Lists of wide strings stored as arrays, over the in-memory tree.
#include "basalt/serialization/wstring_vector.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace basalt::Serialization;

namespace {

// Catches lists that lose order or items, and a failed read that changes the list.
TEST(WStringVector, StoresTheListAsAnArray) {
    const Tag tag(4, L"Paths");
    const auto container = StlDTree::CreateContainer();
    const std::vector<std::wstring> list = {L"C:\\", L"", L"\u0414\u0438\u0441\u043a \U0001F600"};
    PutWStringVector(*container, tag, list);
    EXPECT_EQ(container->GetArray(tag)->Size(), 3u);
    std::vector<std::wstring> read = {L"old"};
    GetWStringVector(*container, tag, read);
    EXPECT_EQ(read, list);

    PutWStringVector(*container, tag, {});
    GetWStringVector(*container, tag, read);
    EXPECT_TRUE(read.empty());

    PutWStringVector(*container, tag, list);
    container->GetArray(tag)->Set(2, LONG{1});
    read = {L"old"};
    EXPECT_THROW(GetWStringVector(*container, tag, read), ArrayElementAccessError);
    EXPECT_EQ(read, std::vector<std::wstring>{L"old"});
}

}  // namespace
