// The module's object map: the snap-in, then its about object.
#include "orvex_snapin.h"
#include "snapin_about.h"

#include "atl/com_module.h"

using Orvex::COrvexSnapIn;
using Orvex::COrvexSnapInAbout;

OBJECT_ENTRY_AUTO(CLSID_OrvexSnapIn, COrvexSnapIn)
OBJECT_ENTRY_AUTO(CLSID_OrvexSnapInAbout, COrvexSnapInAbout)
