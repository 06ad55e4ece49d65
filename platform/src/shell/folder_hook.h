// The seam of the known folders, for the testing target.
#pragma once

#include <atomic>

namespace platform::detail {

// While set, SHGetFolderPathW fails with E_FAIL.
std::atomic<bool>& FolderPathFault() noexcept;

}  // namespace platform::detail
