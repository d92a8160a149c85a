// The recording stream under the path and names it had while it was part of the host library,
// for the storage tests that still include it so. Remove once they include
// tests/support/recording_stream.h and name jw::test.
#pragma once

#include "tests/support/recording_stream.h"

namespace jw::host {

using test::RecordingStream;
using test::StreamCall;
using test::StreamFaults;
using test::ToString;

}  // namespace jw::host
