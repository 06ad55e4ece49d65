// The statistics of the stand-in's traffic tasks.
#include "traffic_tasks.h"

#include "basalt/serialization/stldt_container.h"
#include "datastruct/task_statistics_ser.h"

#include <stdexcept>
#include <vector>

namespace Orvex::Service::detail {

namespace {

namespace S = basalt::Serialization;

// Lets write fill a fresh container and returns its binary form as Bytes. A failed conversion
// throws, and TrafficTaskStatistics lets that through to its caller.
template <class Write>
Bytes Tree(Write write) {
    const auto tree = S::StlDTree::CreateContainer();
    write(*tree);
    std::vector<char> bytes;
    if (!tree->GetBinary(bytes, false)) throw std::runtime_error("a tree without binary form");
    return Bytes(bytes.begin(), bytes.end());
}

// Derives the counters by integer division, so below 50 scanned objects all the others are 0. For
// 600 it gives 12 infected, 3 suspicious, 15 threats, 3 quarantined and 6 password protected.
TrafficScanCounters Scan(ULONG scanned) {
    TrafficScanCounters scan;
    scan.ObjectsScanned = scanned;
    scan.InfectedDetected = scanned / 50;
    scan.SuspiciousDetected = scanned / 200;
    scan.ThreatsDetected = scan.InfectedDetected + scan.SuspiciousDetected;
    scan.Quarantined = scan.SuspiciousDetected;
    scan.PasswordProtected = scanned / 100;
    return scan;
}

}  // namespace

Bytes TrafficTaskStatistics(LONG type, ULONG ticks) {
    // The per-protocol counts below add up to this: 200 ticks give 600 scanned, split into 400 and
    // 200 for web or three times 200 for mail.
    const ULONG scanned = ticks * 3;
    if (type == kWebTrafficTask) {
        WebTrafficTaskStatistics web;
        web.Scan = Scan(scanned);
        web.ScannedOverHttp = ticks * 2;
        web.ScannedOverFtp = ticks;
        web.ResourcesChecked = ticks * 4;
        web.PhishingDetected = ticks / 60;
        web.DownloadsBlocked = web.Scan.InfectedDetected;
        return Tree([&](S::IContainer& c) { SerializeWebTrafficStatistics(web, c); });
    }
    // Any type other than kWebTrafficTask gets mail statistics; no type is refused.
    MailTrafficTaskStatistics mail;
    mail.Scan = Scan(scanned);
    mail.ScannedOverPop3 = ticks;
    mail.ScannedOverSmtp = ticks;
    mail.ScannedOverImap = ticks;
    mail.Deleted = mail.Scan.InfectedDetected;
    return Tree([&](S::IContainer& c) { SerializeMailTrafficStatistics(mail, c); });
}

}  // namespace Orvex::Service::detail
