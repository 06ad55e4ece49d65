// The record helpers that this module's sources include by their old name.
#pragma once

#include "datastruct/record_io.h"
