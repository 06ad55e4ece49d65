// The MD5 digest of a whole file's content.
#pragma once

#include "basalt/util/md5.h"

#include <string>

namespace winapi {

// True with the digest of the file's whole content in digest; false (digest not written) when
// the file cannot be read: missing, unreadable, empty, or cut short while it was read.
bool ComputeFileMd5(const std::string& path, basalt::Md5Digest& digest);
bool ComputeFileMd5(const std::wstring& path, basalt::Md5Digest& digest);

}  // namespace winapi
