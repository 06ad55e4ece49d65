// The stream scrambler: backup stream bodies XORed with an 8-byte key on the pipe, the one the
// protection service uses.
#pragma once

#include "blgate/scramble.h"

namespace Vault {

using BLGate::kStreamKeyHigh;
using BLGate::kStreamKeyLow;
using BLGate::kStreamKeySettingKey;
using BLGate::kStreamKeySettingValue;
using BLGate::ReadStreamKey;
using BLGate::ScrambleBuffer;
using BLGate::StreamKey;

}  // namespace Vault
