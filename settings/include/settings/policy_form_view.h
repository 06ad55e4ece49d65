// Read-only views of the policy form that show every wrapped element as its plain value, so that
// the readers of the plain form read the value-only records inside a policy record unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace Orvex::Settings::detail {

// A container whose every element is a nested container holding the value under "VLPRSS_Val":
// reading an element reads that value, a nested container or array is shown as a view again.
// Raises the container's element access error for a missing element or value. Writing and the
// non-const accessors raise std::logic_error.
class PolicyValueContainer final : public basalt::Serialization::IContainer {
public:
    // owner keeps the viewed container alive; empty when the caller does.
    explicit PolicyValueContainer(const basalt::Serialization::IContainer& viewed,
                                  boost::shared_ptr<const void> owner = {});

    bool HasElement(const basalt::Serialization::Tag& tag) const override;

    void Put(const basalt::Serialization::Tag&, const std::vector<unsigned char>&) override;
    void Put(const basalt::Serialization::Tag&, bool) override;
    void Put(const basalt::Serialization::Tag&, const std::wstring&) override;
    void Put(const basalt::Serialization::Tag&, const std::string&) override;
    void Put(const basalt::Serialization::Tag&, ULONGLONG) override;
    void Put(const basalt::Serialization::Tag&, LONGLONG) override;
    void Put(const basalt::Serialization::Tag&, ULONG) override;
    void Put(const basalt::Serialization::Tag&, LONG) override;
    void Put(const basalt::Serialization::Tag&, unsigned short) override;
    void Put(const basalt::Serialization::Tag&, short) override;
    void Put(const basalt::Serialization::Tag&, char) override;
    void Put(const basalt::Serialization::Tag&, unsigned char) override;
    void PutVersion(const basalt::Serialization::Tag&,
                    const basalt::Serialization::VersionInfo&) override;

    void Get(const basalt::Serialization::Tag& tag,
             std::vector<unsigned char>& value) const override;
    void Get(const basalt::Serialization::Tag& tag, bool& value) const override;
    void Get(const basalt::Serialization::Tag& tag, std::wstring& value) const override;
    void Get(const basalt::Serialization::Tag& tag, std::string& value) const override;
    void Get(const basalt::Serialization::Tag& tag, ULONGLONG& value) const override;
    void Get(const basalt::Serialization::Tag& tag, LONGLONG& value) const override;
    void Get(const basalt::Serialization::Tag& tag, ULONG& value) const override;
    void Get(const basalt::Serialization::Tag& tag, LONG& value) const override;
    void Get(const basalt::Serialization::Tag& tag, unsigned short& value) const override;
    void Get(const basalt::Serialization::Tag& tag, short& value) const override;
    void Get(const basalt::Serialization::Tag& tag, char& value) const override;
    void Get(const basalt::Serialization::Tag& tag, unsigned char& value) const override;
    void GetVersion(const basalt::Serialization::Tag& tag,
                    basalt::Serialization::VersionInfo& version) const override;

    boost::shared_ptr<basalt::Serialization::IArray> CreateArray(const basalt::Serialization::Tag&,
                                                                 std::size_t) override;
    boost::shared_ptr<basalt::Serialization::IArray> GetArray(
        const basalt::Serialization::Tag&) override;
    boost::shared_ptr<const basalt::Serialization::IArray> GetArray(
        const basalt::Serialization::Tag& tag) const override;
    boost::shared_ptr<basalt::Serialization::IContainer> CreateContainer(
        const basalt::Serialization::Tag&) override;
    boost::shared_ptr<basalt::Serialization::IContainer> GetContainer(
        const basalt::Serialization::Tag&) override;
    boost::shared_ptr<const basalt::Serialization::IContainer> GetContainer(
        const basalt::Serialization::Tag& tag) const override;

private:
    boost::shared_ptr<const basalt::Serialization::IContainer> Field(
        const basalt::Serialization::Tag& tag) const;

    const basalt::Serialization::IContainer& viewed_;
    boost::shared_ptr<const void> owner_;
};

// An array inside the policy form: its items are plain values, its nested containers are
// records in the policy form and are shown as views. Writing raises std::logic_error.
class PolicyValueArray final : public basalt::Serialization::IArray {
public:
    explicit PolicyValueArray(const basalt::Serialization::IArray& viewed,
                              boost::shared_ptr<const void> owner = {});

    std::size_t Size() const override;

    void Set(std::size_t, const std::vector<unsigned char>&) override;
    void Set(std::size_t, bool) override;
    void Set(std::size_t, const std::wstring&) override;
    void Set(std::size_t, const std::string&) override;
    void Set(std::size_t, ULONGLONG) override;
    void Set(std::size_t, LONGLONG) override;
    void Set(std::size_t, ULONG) override;
    void Set(std::size_t, LONG) override;
    void Set(std::size_t, unsigned short) override;
    void Set(std::size_t, short) override;
    void Set(std::size_t, char) override;
    void Set(std::size_t, unsigned char) override;

    void Get(std::size_t index, std::vector<unsigned char>& value) const override;
    void Get(std::size_t index, bool& value) const override;
    void Get(std::size_t index, std::wstring& value) const override;
    void Get(std::size_t index, std::string& value) const override;
    void Get(std::size_t index, ULONGLONG& value) const override;
    void Get(std::size_t index, LONGLONG& value) const override;
    void Get(std::size_t index, ULONG& value) const override;
    void Get(std::size_t index, LONG& value) const override;
    void Get(std::size_t index, unsigned short& value) const override;
    void Get(std::size_t index, short& value) const override;
    void Get(std::size_t index, char& value) const override;
    void Get(std::size_t index, unsigned char& value) const override;

    boost::shared_ptr<basalt::Serialization::IArray> CreateArray(std::size_t, std::size_t) override;
    boost::shared_ptr<basalt::Serialization::IArray> GetArray(std::size_t) override;
    boost::shared_ptr<const basalt::Serialization::IArray> GetArray(
        std::size_t index) const override;
    boost::shared_ptr<basalt::Serialization::IContainer> CreateContainer(std::size_t) override;
    boost::shared_ptr<basalt::Serialization::IContainer> GetContainer(std::size_t) override;
    boost::shared_ptr<const basalt::Serialization::IContainer> GetContainer(
        std::size_t index) const override;

private:
    const basalt::Serialization::IArray& viewed_;
    boost::shared_ptr<const void> owner_;
};

}  // namespace Orvex::Settings::detail
