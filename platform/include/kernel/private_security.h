// Private object security: descriptors that a program keeps for objects of its own, made,
// read in parts, changed in parts and destroyed by these calls.
#pragma once

#include "kernel/handle.h"
#include "kernel/security_descriptor.h"
#include "kernel/types.h"

// A new self-relative descriptor from CreatorDescriptor (ParentDescriptor is not inherited
// from): its generic rights mapped, a missing owner or group taken from Token's user and
// primary group. Freed with DestroyPrivateObjectSecurity. FALSE with
// ERROR_INVALID_SECURITY_DESCR for a bad descriptor, ERROR_NO_TOKEN when an owner or group is
// missing and Token is null, ERROR_INVALID_PARAMETER for null arguments.
BOOL CreatePrivateObjectSecurity(PSECURITY_DESCRIPTOR ParentDescriptor,
                                 PSECURITY_DESCRIPTOR CreatorDescriptor,
                                 PSECURITY_DESCRIPTOR* NewDescriptor, BOOL IsDirectoryObject,
                                 HANDLE Token, PGENERIC_MAPPING GenericMapping) noexcept;
// The parts SecurityInformation names as a self-relative descriptor in ResultantDescriptor
// (DescriptorLength bytes); *ReturnLength gets the bytes needed. FALSE with
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small (or null), ERROR_INVALID_SECURITY_DESCR
// for a bad descriptor, ERROR_INVALID_PARAMETER for a null length.
BOOL GetPrivateObjectSecurity(PSECURITY_DESCRIPTOR ObjectDescriptor,
                              SECURITY_INFORMATION SecurityInformation,
                              PSECURITY_DESCRIPTOR ResultantDescriptor, DWORD DescriptorLength,
                              PDWORD ReturnLength) noexcept;
// Replaces the parts SecurityInformation names in *ObjectsSecurityDescriptor (one made by these
// calls, replaced by a new block) with those of ModificationDescriptor, their generic rights
// mapped. A new owner must be Token's user or one of its groups. On failure the old descriptor
// stays. FALSE with ERROR_INVALID_SECURITY_DESCR, ERROR_INVALID_OWNER, ERROR_NO_TOKEN (an owner
// change without a token), ERROR_INVALID_PARAMETER.
BOOL SetPrivateObjectSecurity(SECURITY_INFORMATION SecurityInformation,
                              PSECURITY_DESCRIPTOR ModificationDescriptor,
                              PSECURITY_DESCRIPTOR* ObjectsSecurityDescriptor,
                              PGENERIC_MAPPING GenericMapping, HANDLE Token) noexcept;
// Frees a descriptor of these calls and nulls *ObjectDescriptor; TRUE also for null.
BOOL DestroyPrivateObjectSecurity(PSECURITY_DESCRIPTOR* ObjectDescriptor) noexcept;
