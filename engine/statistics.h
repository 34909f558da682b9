#pragma once
// The statistics table of the counters since the start: shown by the console's statistics dialog and
// the web administration, and written to the log at every day change and at the stop.
#include <string>
#include <vector>

namespace engine {

// Two lists of equal length, label and value pair by pair; an empty pair separates the groups.
void BuildStatistics(std::vector<std::string>& labels, std::vector<std::string>& values);
// An empty line, "Statistika:", an empty line, then label and value joined on one line each.
void LogStatistics();

}  // namespace engine
