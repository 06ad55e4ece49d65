// The keyed forms of the web and mail traffic settings, their base part (under "Base") and the
// web task's actions per verdict and certainty, each version 1.0; the mail task's actions per
// verdict are those of the scan settings. Readers accept major 1 only (IncompatibleVersionError
// from "settings/task_settings_ser" otherwise) and raise the container's element access error for
// a missing or mistyped key; the record is then unchanged. Writing a list with a null element
// raises std::invalid_argument.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/field_ser.h"
#include "settings/scan_settings_ser.h"
#include "settings/traffic_settings.h"

namespace Orvex::Settings {

template <>
struct RecordCodec<TrafficMonitorBaseSettings> {
    static void Write(const TrafficMonitorBaseSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(TrafficMonitorBaseSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<WebActionsOnCertainty> {
    static void Write(const WebActionsOnCertainty& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(WebActionsOnCertainty& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<WebActionsOnVerdict> {
    static void Write(const WebActionsOnVerdict& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(WebActionsOnVerdict& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<WebTrafficMonitorSettings> {
    static void Write(const WebTrafficMonitorSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(WebTrafficMonitorSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<MailTrafficMonitorSettings> {
    static void Write(const MailTrafficMonitorSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(MailTrafficMonitorSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

}  // namespace Orvex::Settings
