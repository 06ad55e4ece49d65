// The keyed forms of the update and maintenance task settings. Versions written: the custom
// source, source options and proxy settings 1.0, the common settings 2.0, the database update 1.1,
// the module update, update copy, rollback and integrity check 1.0, the database test 1.2.
// Readers accept their major only (IncompatibleVersionError from "settings/task_settings_ser"
// otherwise; in the plain form the update records name "settings\task_settings_ser", the custom
// source, source options and proxy settings "settings\shared_settings_structs_ser", each with lines
// of its own; the rollback, database test and integrity check, whose forms are the same in both
// settings forms, name "settings\task_settings_ser" and lines of their own), read the keys the
// stored minor has and keep the other fields, and raise the container's element access error for
// a missing or mistyped key; the record is then unchanged.
#pragma once

#include "basalt/serialization/container.h"
#include "settings/field_ser.h"
#include "settings/update_settings.h"

namespace Orvex::Settings {

template <>
struct RecordCodec<UpdateSourceOptions::CustomSource> {
    static void Write(const UpdateSourceOptions::CustomSource& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(UpdateSourceOptions::CustomSource& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<UpdateSourceOptions> {
    static void Write(const UpdateSourceOptions& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(UpdateSourceOptions& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<ProxySettings> {
    static void Write(const ProxySettings& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(ProxySettings& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// Major 2 only; in the plain form line 2773 for a newer major, 2779 for an older one.
template <>
struct RecordCodec<UpdateCommonSettings> {
    static void Write(const UpdateCommonSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(UpdateCommonSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// Key 1 always, 2 and 3 from minor 1.
template <>
struct RecordCodec<UpdateBasesSettings> {
    static void Write(const UpdateBasesSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(UpdateBasesSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<UpdateComponentsSettings> {
    static void Write(const UpdateComponentsSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(UpdateComponentsSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

template <>
struct RecordCodec<RetranslateUpdatesSettings> {
    static void Write(const RetranslateUpdatesSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(RetranslateUpdatesSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// The version element alone; lines 3171 and 3177.
template <>
struct RecordCodec<RollbackBasesSettings> {
    static void Write(const RollbackBasesSettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(RollbackBasesSettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

// Keys 1 and 2 always, 6 from minor 2; lines 3092 and 3098.
template <>
struct RecordCodec<TestBasesSettings> {
    static void Write(const TestBasesSettings& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(TestBasesSettings& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// DravikFilesPath goes under (2, "ZariFilesPath") and is read from (2, "DravikFilesPath") only
// when the container has no element of the first name; lines 3228 and 3234.
template <>
struct RecordCodec<CheckAppIntegritySettings> {
    static void Write(const CheckAppIntegritySettings& record,
                      basalt::Serialization::IContainer& container, SettingsForm form);
    static void Read(CheckAppIntegritySettings& record,
                     const basalt::Serialization::IContainer& container, SettingsForm form);
};

}  // namespace Orvex::Settings
