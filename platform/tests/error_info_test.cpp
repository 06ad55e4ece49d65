// Error objects: what CreateErrorInfo keeps, the thread's slot that GetErrorInfo empties, and
// one thread never seeing another's error.
#include "com/error_info.h"

#include "com/owners.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::com_ptr;
using platform::unique_bstr;

// Each field and each of the eight tail bytes differs from its neighbours, so a GUID that comes
// back zeroed or with parts swapped compares unequal.
constexpr GUID kGuid = {0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};

// Fills the object through ICreateErrorInfo, then asks it for IErrorInfo, the reading side that
// SetErrorInfo takes.
com_ptr<IErrorInfo> MakeError(const wchar_t* description) {
    com_ptr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetGUID(kGuid);
    // The setters take a non-const LPOLESTR, hence the cast. The Cyrillic text shows whether wide
    // characters survive the round trip.
    create->SetSource(const_cast<LPOLESTR>(L"Источник"));
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetHelpFile(nullptr);
    create->SetHelpContext(12);
    return create.query<IErrorInfo>();
}

TEST(ErrorInfo, KeepsWhatWasSetAndIsTakenOnce) {
    // MakeError's pointer is released at the end of this statement, so the slot must hold a
    // reference of its own.
    ASSERT_EQ(SetErrorInfo(0, MakeError(L"Описание").get()), S_OK);
    com_ptr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, error.put()), S_OK);
    unique_bstr text;
    ASSERT_EQ(error->GetDescription(text.put()), S_OK);
    EXPECT_STREQ(text.get(), L"Описание");
    ASSERT_EQ(error->GetSource(text.put()), S_OK);
    EXPECT_STREQ(text.get(), L"Источник");
    ASSERT_EQ(error->GetHelpFile(text.put()), S_OK);
    // SysStringLen gives 0 for a null BSTR as well as for an empty one, so either answer to the
    // null help file passes.
    EXPECT_EQ(SysStringLen(text.get()), 0u);
    GUID guid{};
    EXPECT_EQ(error->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, kGuid);
    DWORD context = 0;
    EXPECT_EQ(error->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 12u);
    EXPECT_EQ(error->GetDescription(nullptr), E_INVALIDARG);

    // `error` still holds the object from the first call, so the null check below shows that
    // S_FALSE also clears the out pointer.
    EXPECT_EQ(GetErrorInfo(0, error.put()), S_FALSE) << "taken by the first call";
    EXPECT_EQ(error.get(), nullptr);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, EachThreadHasItsOwn) {
    ASSERT_EQ(SetErrorInfo(0, MakeError(L"main").get()), S_OK);
    // E_FAIL is neither S_OK nor S_FALSE, so a thread that stored nothing would fail the check
    // below.
    HRESULT other = E_FAIL;
    std::thread([&other] {
        com_ptr<IErrorInfo> error;
        other = GetErrorInfo(0, error.put());
        // Left in the second thread's slot; if slots were shared, the main thread would read
        // "thread" instead of "main".
        SetErrorInfo(0, MakeError(L"thread").get());
    }).join();
    EXPECT_EQ(other, S_FALSE);
    com_ptr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, error.put()), S_OK);
    unique_bstr text;
    ASSERT_EQ(error->GetDescription(text.put()), S_OK);
    EXPECT_STREQ(text.get(), L"main");
    // Setting null clears.
    SetErrorInfo(0, MakeError(L"x").get());
    // An error was set just before, so S_FALSE comes from the clearing and not from a slot that
    // was already empty.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(GetErrorInfo(0, error.put()), S_FALSE);
}

}  // namespace
