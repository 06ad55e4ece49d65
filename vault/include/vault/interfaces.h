// The object servers' classes and interfaces, and the caller's progress callback.
#pragma once

#include "blgate/object_servers.h"
