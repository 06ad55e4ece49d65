// Who signed a file: the signer certificate's names, serial number and thumbprint and the
// publisher attribute, from the file's embedded signature or from a system catalog that lists
// the file's hash.
#pragma once

#include <string>
#include <utility>

struct trustee_info {
    std::wstring program_name;    // ProgramName of the publisher attribute
    std::wstring publisher_link;  // URL or file of its publisher link ("" for a moniker)
    std::wstring more_info_link;  // URL or file of its more-information link
    std::wstring serial_number;   // upper-case hex, least significant byte first
    std::wstring issuer_name;     // simple display name of the issuer
    std::wstring signer_name;     // simple display name of the subject
    std::wstring issuer_dn;       // "CN=...; O=..." of the issuer
    std::wstring subject_dn;      // the same of the subject
    std::wstring thumbprint;      // SHA-1 of the certificate, upper-case hex
    std::wstring publisher;       // "O=..., L=..., S=..., C=..." of the subject
    bool embedded = true;         // false when the signature came from a catalog
    bool is_signed = false;       // a signer certificate was found
    bool has_thumbprint = false;  // the thumbprint was computed
};

// Stateless; callers make one where they need it.
class trustee_provider {
public:
    // The signer of the file; the default record (and a line in the "trustee" log) on any
    // failure, an unsigned file that no catalog lists included. Never throws.
    trustee_info get_trustee(const std::wstring& path) const;

    // The catalog that lists the file's catalog hash, and that hash as upper-case hex. Throws
    // error::win32exception (source "tool\trustee_provider\trustee_provider") with the failing
    // call's error: the file cannot be opened or hashed, or no catalog lists it.
    std::pair<std::wstring, std::wstring> find_catalog_file(const std::wstring& path) const;
};
