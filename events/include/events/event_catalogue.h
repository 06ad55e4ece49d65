// Every event class of the catalogue, with the visitor interfaces.
#pragma once

#include "events/app_control_events.h"
#include "events/event.h"
#include "events/event_bases.h"
#include "events/event_visitor.h"
#include "events/netapp_events.h"
#include "events/nubis_events.h"
#include "events/object_processing_events.h"
#include "events/qbackup_events.h"
#include "events/service_events.h"
#include "events/task_events.h"
#include "events/update_events.h"
