// The about class in the shipped module's object map; test modules map stand-ins of their own.
#include "snapin_about.h"

using Orvex::COrvexSnapInAbout;

OBJECT_ENTRY_AUTO(CLSID_OrvexSnapInAbout, COrvexSnapInAbout)
