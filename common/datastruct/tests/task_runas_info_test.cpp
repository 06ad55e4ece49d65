// The run-as record: its keyed form, equality down to the password bytes, the version rule and
// the byte-array transport.
#include "keyed_record_support.h"

#include "datastruct/task_runas_info_ser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using datastruct_testing::kContainerKinds;
using datastruct_testing::ThroughTree;
using datastruct_testing::Version;
using datastruct_testing::VersionLine;
using Orvex::Settings::TaskRunAsInfo;
namespace Ser = Orvex::Settings::TaskRunAsInfoSerializer;

TaskRunAsInfo Sample() {
    return TaskRunAsInfo{true,
                         L"DOMAIN\\\u043e\u043f\u0435\u0440\u0430\u0442\u043e\u0440",
                         {0x00, 0xFF, 0x10, 0x00, 0x7F}};
}

// Catches an element left out for an empty record, a key under another id, name or type, and a
// version other than 1.0.
TEST(TaskRunAsInfo, DefaultRecordWritesEveryElement) {
    const auto tree = ThroughTree([](IContainer& c) { Ser::Write(TaskRunAsInfo(), c); });
    std::uint16_t major = 0, minor = 9;
    ReadVersion(*tree, kVersionInfoTag, major, minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    bool enable = true;
    std::wstring login = L"x";
    std::vector<unsigned char> password = {1};
    tree->Get(Tag(1, L"Enable"), enable);
    tree->Get(Tag(2, L"ImpersonationLogin"), login);
    tree->Get(Tag(3, L"ImpersonationPassword"), password);
    EXPECT_FALSE(enable);
    EXPECT_EQ(login, L"");
    EXPECT_TRUE(password.empty());

    // The VARIANT container keys by name.
    const auto by_name =
        datastruct_testing::ThroughVariant([](IContainer& c) { Ser::Write(Sample(), c); });
    by_name->Get(Tag(0, L"ImpersonationPassword"), password);
    EXPECT_EQ(password, Sample().ImpersonationPassword);
}

// Catches an equality that stops at the first NUL or compares lengths only.
TEST(TaskRunAsInfo, EqualityDownToEachPasswordByte) {
    for (std::size_t i = 0; i < Sample().ImpersonationPassword.size(); ++i) {
        TaskRunAsInfo changed = Sample();
        changed.ImpersonationPassword[i] ^= 1;
        EXPECT_NE(changed, Sample()) << "byte " << i;
    }
    TaskRunAsInfo longer = Sample();
    longer.ImpersonationPassword.push_back(0);
    EXPECT_NE(longer, Sample());
    TaskRunAsInfo flag = Sample();
    flag.Enable = false;
    EXPECT_NE(flag, Sample());
    TaskRunAsInfo login = Sample();
    login.ImpersonationLogin += L" ";
    EXPECT_NE(login, Sample());
}

// Catches a reader that accepts another major, or changes the record before refusing it.
TEST(TaskRunAsInfo, VersionRule) {
    for (const auto& kind : kContainerKinds) {
        for (const VersionLine& v :
             {VersionLine{1, 0, 0}, VersionLine{1, 7, 0}, VersionLine{2, 0, 1},
              VersionLine{0, 0, 1}, VersionLine{0, 1, 1}}) {
            SCOPED_TRACE(testing::Message() << kind.label << " " << v.major << "." << v.minor);
            const auto container = kind.carry([&](IContainer& c) {
                Ser::Write(Sample(), c);
                Version(c, v.major, v.minor);
            });
            TaskRunAsInfo record;
            if (v.line == 0) {
                Ser::Read(record, *container);
                EXPECT_EQ(record, Sample());
                continue;
            }
            try {
                Ser::Read(record, *container);
                ADD_FAILURE() << "read";
            } catch (const IncompatibleVersionError& e) {
                EXPECT_STREQ(e.context()->file(), "settings/task_runas_info_ser");
                EXPECT_GT(e.context()->line(), 0);
            }
            EXPECT_EQ(record, TaskRunAsInfo());
        }
    }
}

// Catches a transport that takes a VARIANT of another type, reports a failed read as success,
// or changes the record when it returns false.
TEST(TaskRunAsInfo, VariantTransport) {
    platform::unique_variant v;
    ASSERT_TRUE(Orvex::Settings::TaskRunAsInfoToVariant(Sample(), v.get()));
    EXPECT_EQ(v->vt, VT_ARRAY | VT_UI1);
    TaskRunAsInfo read;
    ASSERT_TRUE(Orvex::Settings::TaskRunAsInfoFromVariant(*v.get(), read));
    EXPECT_EQ(read, Sample());

    const auto text = datastruct_testing::TextVariant(L"DOMAIN\\user");
    const auto junk = datastruct_testing::JunkBytes();
    const auto mistyped = datastruct_testing::BytesOf([](IContainer& c) {
        Version(c, 1, 0);
        c.Put(Tag(1, L"Enable"), true);
        c.Put(Tag(2, L"ImpersonationLogin"), std::wstring(L"user"));
        c.Put(Tag(3, L"ImpersonationPassword"), std::wstring(L"clear"));
    });
    const auto container_variant =
        datastruct_testing::VariantOf([](IContainer& c) { Ser::Write(Sample(), c); });
    for (const VARIANT* bad : {text.get(), junk.get(), mistyped.get(), container_variant.get()}) {
        TaskRunAsInfo kept = Sample();
        kept.Enable = false;
        const TaskRunAsInfo before = kept;
        EXPECT_FALSE(Orvex::Settings::TaskRunAsInfoFromVariant(*bad, kept));
        EXPECT_EQ(kept, before);
    }
}

}  // namespace
