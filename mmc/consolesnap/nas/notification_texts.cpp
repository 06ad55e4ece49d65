// The notification templates, as texts of the module's string table.
#include "notification_texts.h"

#include "consolesnap/module.h"

namespace {

// Maps an event type to the number of a text and loads it through LoadText. The user and
// administrator functions first test the two event types that are worded differently for each
// audience, then fall back to the shared table.
struct TemplateText {
    LONG event_type;
    UINT text;
};

// Holds neither 0x1040 nor 0x2002, so asking the shared function for those directly gives an empty
// text. Two types may share a text, as 0x1007 and 0x2023 do with 781.
constexpr TemplateText kSharedTexts[] = {
    {0x1005, 769}, {0x1006, 768}, {0x1007, 781}, {0x2023, 781}, {0x1009, 779}, {0x100E, 764},
    {0x100F, 763}, {0x1013, 855}, {0x1015, 767}, {0x1027, 777}, {0x1028, 775}, {0x102F, 776},
    {0x1030, 774}, {0x1302, 856}, {0x2008, 773}, {0x200A, 770}, {0x200C, 772}, {0x200E, 771},
    {0x2012, 780}, {0x201B, 786}, {0x2030, 782}, {0x2031, 783},
};

constexpr LONG kHostBlocked = 0x1040;
constexpr LONG kThreatDetected = 0x2002;

constexpr UINT kUserHostBlockedText = 762;
constexpr UINT kUserThreatDetectedText = 723;
constexpr UINT kAdminHostBlockedText = 778;
constexpr UINT kAdminThreatDetectedText = 784;

}  // namespace

std::wstring DefaultNotificationText(LONG event_type) {
    for (const TemplateText& entry : kSharedTexts) {
        if (entry.event_type == event_type) return LoadText(entry.text);
    }
    // An empty result means that no template exists for the type; no error is raised.
    return std::wstring();
}

std::wstring DefaultUserNotificationText(LONG event_type) {
    if (event_type == kHostBlocked) return LoadText(kUserHostBlockedText);
    if (event_type == kThreatDetected) return LoadText(kUserThreatDetectedText);
    return DefaultNotificationText(event_type);
}

std::wstring DefaultAdminNotificationText(LONG event_type) {
    if (event_type == kHostBlocked) return LoadText(kAdminHostBlockedText);
    if (event_type == kThreatDetected) return LoadText(kAdminThreatDetectedText);
    return DefaultNotificationText(event_type);
}
