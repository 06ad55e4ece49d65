// The version element and the record version rule, over the in-memory tree and its binary form.
#include "basalt/serialization/version.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;

// A record as every serializer writes it: version 1.2, one field added in each minor.
struct Sample {
    LONG count = 1;                  // minor 0
    std::wstring name = L"default";  // minor 1
    bool enabled = false;            // minor 2
};

constexpr const char* kSampleFile = "tests/sample_ser";
constexpr int kTooNewLine = 40;
constexpr int kTooOldLine = 42;

void WriteSample(IContainer& container, const Sample& sample, std::uint16_t major,
                 std::uint16_t minor) {
    WriteVersion(container, kVersionInfoTag, major, minor);
    container.Put(Tag(1, L"Count"), sample.count);
    if (minor >= 1) container.Put(Tag(2, L"Name"), sample.name);
    if (minor >= 2) container.Put(Tag(3, L"Enabled"), sample.enabled);
}

void ReadSample(const IContainer& container, Sample& sample) {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    ReadVersion(container, kVersionInfoTag, major, minor);
    if (major > 1) throw IncompatibleVersionError(kSampleFile, kTooNewLine);
    if (major < 1) throw IncompatibleVersionError(kSampleFile, kTooOldLine);
    container.Get(Tag(1, L"Count"), sample.count);
    if (minor < 1) return;
    container.Get(Tag(2, L"Name"), sample.name);
    if (minor < 2) return;
    container.Get(Tag(3, L"Enabled"), sample.enabled);
}

// Writes a record, carries it through the binary form and reads it into a fresh record.
Sample RoundTrip(std::uint16_t major, std::uint16_t minor) {
    const auto written = StlDTree::CreateContainer();
    WriteSample(*written, Sample{7, L"stored", true}, major, minor);
    std::vector<char> bytes;
    EXPECT_TRUE(written->GetBinary(bytes, false));
    const auto read = StlDTree::CreateContainerFromRange(bytes.data(), bytes.data() + bytes.size());
    Sample sample;
    ReadSample(*read, sample);
    return sample;
}

// Catches readers that read keys of a newer minor than stored, reject a newer minor, or accept
// another major (0 included).
TEST(RecordVersion, ReaderAcceptsOneMajorAndReadsKnownMinors) {
    struct Case {
        std::uint16_t major, minor;
        int error_line;  // 0: read without error
        LONG count;
        const wchar_t* name;
        bool enabled;
    } const cases[] = {
        {1, 0, 0, 7, L"default", false},        {1, 1, 0, 7, L"stored", false},
        {1, 2, 0, 7, L"stored", true},          {1, 9, 0, 7, L"stored", true},
        {2, 0, kTooNewLine, 0, nullptr, false}, {0, 5, kTooOldLine, 0, nullptr, false},
        {0, 0, kTooOldLine, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.major << "." << c.minor);
        try {
            const Sample sample = RoundTrip(c.major, c.minor);
            EXPECT_EQ(c.error_line, 0);
            EXPECT_EQ(sample.count, c.count);
            EXPECT_EQ(sample.name, c.name);
            EXPECT_EQ(sample.enabled, c.enabled);
        } catch (const IncompatibleVersionError& e) {
            EXPECT_EQ(e.context()->line(), c.error_line);
            EXPECT_STREQ(e.context()->file(), kSampleFile);
        }
    }
}

// Catches a record without a version element read as version 0.0 instead of failing.
TEST(RecordVersion, MissingVersionIsNotFound) {
    const auto container = StlDTree::CreateContainer();
    container->Put(Tag(1, L"Count"), LONG{3});
    std::uint16_t major = 4;
    std::uint16_t minor = 5;
    try {
        ReadVersion(*container, kVersionInfoTag, major, minor);
        FAIL() << "no error";
    } catch (const ContainerElementAccessError& e) {
        EXPECT_EQ(e.access_kind(), kElementNotFound);
        EXPECT_EQ(e.tag_id(), 0xFF00u);
        EXPECT_EQ(e.tag_name(), L"__VersionInfo");
    }
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 5);
}

}  // namespace
