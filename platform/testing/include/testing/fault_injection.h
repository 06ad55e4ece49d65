// One-shot failures of the platform's allocations and locks, for reaching error paths in tests.
#pragma once

namespace platform::testing {

// Makes one BSTR allocation fail: the one after the next `skip` successful ones.
void FailNextBstrAllocation(unsigned skip = 0) noexcept;
// Cancels a failure armed by FailNextBstrAllocation that has not happened yet.
void CancelBstrFailure() noexcept;

// Makes one array creation (SafeArrayCreate*, SafeArrayAllocDescriptor*, SafeArrayCopy) fail
// with null / E_OUTOFMEMORY: the one after the next `skip` successful ones.
void FailNextSafeArrayCreate(unsigned skip = 0) noexcept;
// Makes one SafeArrayLock (also through SafeArrayAccessData and element access) fail with
// E_UNEXPECTED: the one after the next `skip` successful ones.
void FailNextSafeArrayLock(unsigned skip = 0) noexcept;
// Cancels both array failures if they have not happened yet.
void CancelSafeArrayFailures() noexcept;

// While set, UuidToStringW fails with RPC_S_OUT_OF_MEMORY.
void FailUuidToString(bool fail) noexcept;

// Makes one CryptEncrypt data pass fail with NTE_FAIL: the one after the next `skip` ones.
void FailNextCryptEncrypt(unsigned skip = 0) noexcept;
// Cancels that failure if it has not happened yet.
void CancelCryptEncryptFailure() noexcept;

// While set, SHGetFolderPathW fails with E_FAIL.
void FailFolderPathQuery(bool fail) noexcept;

}  // namespace platform::testing
