// GPX files as other programs see them, through libxml2's xmllint: valid
// against the GPX 1.1 schema, and the track points and segments they hold
// (a point inside a processing instruction is no point).
#pragma once

#include <string>
#include <vector>

// Empty when the file is well-formed GPX 1.1; else what xmllint says.
std::string gpxProblems(const std::string& path);
// Each <trkpt> element as xmllint writes it out, in order.
std::vector<std::string> gpxPoints(const std::string& path);
int gpxSegments(const std::string& path);
// A command's standard output; `status` gets its exit status.
std::string commandOutput(const std::string& command, int* status = nullptr);
