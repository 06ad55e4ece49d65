// The records the service keeps and sends, in their binary tree form: defaults for new tasks and
// sections, the checks received blobs pass before they are stored, statistics and events.
#pragma once

#include "events/event.h"

#include "com/guid.h"
#include "com/variant.h"
#include "kernel/types.h"

#include <optional>
#include <string>
#include <vector>

namespace Orvex::Service::detail {

using Bytes = std::vector<unsigned char>;

// The GUID of an id text without braces (as the console sends them); empty for anything else.
std::optional<GUID> ParseId(BSTR text);
// The id text the service stores and sends: lower case, no braces.
std::string IdText(const GUID& id);
std::wstring IdWide(const GUID& id);
GUID NewId();

// The bytes of a VT_ARRAY|VT_UI1; empty for any other VARIANT.
std::optional<Bytes> BytesOf(const VARIANT& value);
// A new VT_ARRAY|VT_UI1 of the bytes in *out; E_OUTOFMEMORY when it cannot be made.
HRESULT BytesToVariant(const Bytes& bytes, VARIANT* out);

// True when the task type has a settings record here.
bool IsKnownTaskType(LONG type);
// The settings of a new task of the type, in the service's form.
Bytes DefaultTaskSettings(LONG type);
// On-demand scan settings with the hard disks and the removable disks as their scope; with
// levelLocked a policy locks the areas' scan type.
Bytes ScanSettingsOfDisks(bool levelLocked = false);
// The on-demand scan settings of a seeded template, in the service's form: thorough with every
// compound object, quick without archives and with a time limit.
Bytes TemplateScanSettings(bool thorough);
// Application-control settings that apply their two rules: one allows the system's programs by
// path, one blocks an archiver by its hash.
Bytes AppControlSettingsWithRules();
// The settings of the fixture's traffic tasks, each apart from its defaults: mail checks incoming
// messages only, without IMAP, by two masks, with the trusted zone switched off by a policy; web
// without anti-phishing, with a 16 MB size limit and a two-minute time limit.
Bytes MailTrafficSettingsOfFixture();
Bytes WebTrafficSettingsOfFixture();
// The statistics of an application-control run.
Bytes AppControlStatistics(ULONG allowed, ULONG blocked);
// True when the bytes read as the settings record of the task type.
bool TaskSettingsReadable(LONG type, const Bytes& bytes);
// True when the bytes read as the scan settings record, in plain form, of a template of the task
// type (on-access, on-demand and storage-monitor templates, as settings files keep them).
bool TemplateSettingsReadable(LONG type, const Bytes& bytes);

// True for the application-settings sections kept here.
bool IsKnownSection(LONG section);
Bytes DefaultSection(LONG section);
bool SectionReadable(LONG section, const Bytes& bytes);

Bytes DefaultSchedule();
bool ScheduleReadable(const Bytes& bytes);
Bytes DefaultRunAs();
bool RunAsReadable(const Bytes& bytes);
// True when the bytes are any tree in its binary form.
bool TreeReadable(const Bytes& bytes);
// The access rights to the service: a security descriptor as SDDL text in 8-bit characters.
Bytes DefaultAccessRights();
// True when the bytes are such a text that reads as a security descriptor.
bool AccessRightsReadable(const Bytes& bytes);
// A tree holding one text, for the values whose content is the service's own.
Bytes TextTree(const std::wstring& text);

// The statistics record of a run of the task type with the given number of objects scanned.
Bytes TaskStatistics(LONG type, ULONG scanned);
// The statistics of kind 2 (quarantine), 3 (backup), 4 (host blocking), else the application's.
Bytes AppStatistics(LONG kind);
// The statistics of kind 2 (quarantine) or 3 (backup) holding a storage's object count and the
// total size of its objects in bytes.
Bytes StorageStatisticsBytes(LONG kind, ULONG objects, ULONG bytes);

// The second value is the protected computer's major system version.
Bytes SystemInfoBytes(ULONG version = 10);
// The processes running on the protected computer, as command 37 reads them.
Bytes ProcessSnapshotBytes();
// The components of the stand-in's product.
const std::vector<LONG>& DefaultComponents();
Bytes ProductInfoBytes();
// The product information with these components in place of the stand-in's.
Bytes ProductInfoBytes(const std::vector<LONG>& components);
// The trusted-zone section as a policy locks it: its rules and processes locked, with one rule
// and one process of the policy's own; the bytes unchanged when they do not read.
Bytes PolicyLockedTrustedZone(const Bytes& section);

// The trusted-zone section as a settings file a console reads back (UTF-8); throws when the
// section does not read or the file cannot be written.
Bytes TrustedZoneSettingsFile(const Bytes& section);
// The event in the binary tree form its class writes; throws what the writer throws.
Bytes EventBytes(const Events::Event& event);

}  // namespace Orvex::Service::detail
