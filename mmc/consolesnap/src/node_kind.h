// The numbers that name a node or an object of the snap-in in the requests to select, activate or
// open the properties of a node (the hidden window's WM_APP+21, +22 and +23).
#pragma once

namespace Orvex {

// A number no enumerator names is ignored by the requests.
enum class NodeKind : int {
    OnAccessTask = 0,  // child of the real-time protection group
    ScriptCheckingTask = 2,
    UpdatesGroup = 3,
    QuarantineNode = 4,
    BackupNode = 5,
    Product = 6,  // the root node
    TrustedZone = 8,
    AccessRights = 20,
    NotificationSettings = 21,
    SettingsExport = 22,
    SettingsImport = 23,
    OnDemandScanGroup = 24,
    // The on-access node's second property action (lParam 0), else a property action of the
    // network storage group.
    OnAccessSecondSheet = 25,
    CriticalAreasScanTask = 26,  // the predefined task of the on-demand scan group
    DatabaseUpdateTask = 27,     // task type 16385 in the updates group
    ModuleUpdateTask = 28,       // task type 16386
    RealTimeProtectionGroup = 29,
    TieredStorage = 30,
    NetworkStorageGroup = 31,
    NetAppTask = 32,  // of the network storage group
    NubisTask = 33,   // child of the real-time protection group
    IsilonTask = 34,  // the first of the network storage group
    ApplicationControlTask = 35,
    RuleGeneratorTask = 36,
};

}  // namespace Orvex
