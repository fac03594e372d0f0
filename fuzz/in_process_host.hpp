#pragma once

#include "planned_streams.hpp"

// The streams whose failures the in-process host tells for the run under way, and whether their
// close fails; none set, nothing fails.
void tell_failures_of(const PlannedInput* input, const PlannedOutput* output, bool close_fails);
