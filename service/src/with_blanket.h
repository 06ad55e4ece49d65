// The blanket of a stand-in object that callers reach as a proxy.
#pragma once

#include "com/security.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

#include <mutex>
#include <new>
#include <vector>

namespace Orvex::Service::detail {

// The blanket a caller set on one of the stand-in's objects, answered to CoQueryProxyBlanket as
// a proxy would: the identity's user and domain are kept, its password never.
template <class Base>
class WithBlanket : public Base {
public:
    using Base::Base;

    // Null out pointers are skipped, so a caller may ask for just the values it wants. The
    // principal name is answered as null whatever was set, because SetBlanket keeps none.
    HRESULT QueryBlanket(IUnknown*, DWORD* authn, DWORD* authz, OLECHAR** principal, DWORD* level,
                         DWORD* impersonation, void** info, DWORD* capabilities) noexcept override {
        std::scoped_lock lock(blanket_mutex_);
        if (authn != nullptr) *authn = authn_;
        if (authz != nullptr) *authz = authz_;
        if (principal != nullptr) *principal = nullptr;
        if (level != nullptr) *level = level_;
        if (impersonation != nullptr) *impersonation = impersonation_;
        // The caller borrows this pointer: it leads into the object, must not be freed, and its
        // contents change with the next SetBlanket. Null means no identity was given.
        if (info != nullptr) *info = has_identity_ ? &identity_ : nullptr;
        if (capabilities != nullptr) *capabilities = capabilities_;
        return S_OK;
    }
    HRESULT SetBlanket(IUnknown*, DWORD authn, DWORD authz, OLECHAR*, DWORD level,
                       DWORD impersonation, void* info, DWORD capabilities) noexcept override {
        try {
            std::scoped_lock lock(blanket_mutex_);
            authn_ = authn;
            authz_ = authz;
            level_ = level;
            impersonation_ = impersonation;
            capabilities_ = capabilities;
            has_identity_ = info != nullptr;
            // Clearing first makes a call without an identity drop the names of the one before.
            user_.clear();
            domain_.clear();
            if (info != nullptr) {
                const auto* given = static_cast<const COAUTHIDENTITY*>(info);
                if (given->User != nullptr)
                    user_.assign(given->User, given->User + given->UserLength);
                if (given->Domain != nullptr)
                    domain_.assign(given->Domain, given->Domain + given->DomainLength);
            }
            // The terminator is stored but not counted: a user of 3 characters fills 4 elements
            // and gives a UserLength of 3. It also keeps data() non-null for an absent name.
            user_.push_back(0);
            domain_.push_back(0);
            identity_ = {};
            // Set after the last push_back, since growing a vector may move its buffer and leave
            // this pointer dangling.
            identity_.User = user_.data();
            identity_.UserLength = static_cast<ULONG>(user_.size() - 1);
            identity_.Domain = domain_.data();
            identity_.DomainLength = static_cast<ULONG>(domain_.size() - 1);
            identity_.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT CopyProxy(IUnknown*, IUnknown** copy) noexcept override {
        if (copy != nullptr) *copy = nullptr;
        return E_NOTIMPL;
    }

private:
    // Guards the fields below. Being neither copyable nor movable, it also stops a copy whose
    // identity_ would point into another object's vectors.
    std::mutex blanket_mutex_;
    DWORD authn_ = RPC_C_AUTHN_DEFAULT;
    DWORD authz_ = RPC_C_AUTHZ_DEFAULT;
    DWORD level_ = RPC_C_AUTHN_LEVEL_DEFAULT;
    DWORD impersonation_ = RPC_C_IMP_LEVEL_DEFAULT;
    DWORD capabilities_ = EOAC_NONE;
    bool has_identity_ = false;
    std::vector<USHORT> user_;
    std::vector<USHORT> domain_;
    COAUTHIDENTITY identity_{};
};

}  // namespace Orvex::Service::detail
