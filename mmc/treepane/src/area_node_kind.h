// The kinds of scan-scope objects that the scope editor's tree, list, area model and path helpers
// share, and the tests on them.
#pragma once

namespace Orvex::TreePane {

enum AreaNodeKind : long {
    kNodeFile = 1,
    kNodeFolder = 2,
    kNodeFixedDrive = 3,
    kNodeRemovableDrive = 4,
    kNodeNetworkDrive = 5,
    kNodeMyComputer = 6,
    kNodeHardDisks = 7,
    kNodeRemovableDisks = 8,
    kNodeNetworkPlaces = 9,
    kNodeSystemMemory = 10,
    kNodeStartupObjects = 11,
    kNodeSharedFolders = 12,
    kNodeVirtualDrive = 13,
    kNodeVirtualFolder = 14,
    kNodeVirtualFile = 15,
    kNodeVirtualDrives = 16,
    kNodePlaceholder = 17,
    kNodeNetworkResource = 18,
    kNodeCdDrive = 19,
};

inline bool IsFileKind(long kind) { return kind == kNodeFile || kind == kNodeVirtualFile; }
inline bool IsFolderKind(long kind) { return kind == kNodeFolder || kind == kNodeVirtualFolder; }
// The drive kinds, the virtual drive included.
inline bool IsDriveKind(long kind) {
    return kind == kNodeFixedDrive || kind == kNodeRemovableDrive || kind == kNodeNetworkDrive ||
           kind == kNodeVirtualDrive || kind == kNodeCdDrive;
}
// The groups under the computer.
inline bool IsGroupKind(long kind) {
    return (kind >= kNodeHardDisks && kind <= kNodeSharedFolders) || kind == kNodeVirtualDrives;
}
// The kind without its virtual twin: 13 to 3, 14 to 2, 15 to 1; others unchanged.
inline long RealKind(long kind) {
    if (kind == kNodeVirtualDrive) return kNodeFixedDrive;
    if (kind == kNodeVirtualFolder) return kNodeFolder;
    if (kind == kNodeVirtualFile) return kNodeFile;
    return kind;
}

}  // namespace Orvex::TreePane
