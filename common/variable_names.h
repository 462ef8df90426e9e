// The environment variables of a launch, each named once: read and written
// through environment.h by their ASCII names; a wide name is L"" NAME.
#pragma once

// The extracting parent's process id: a child finds its launch by it, and
// the PID value of a spec reads it.
#define PARENT_VARIABLE "VELDOR_ONEFILE_PARENT"

// The values that the parent computes once and pins, so that its child
// expands every spec to the same directory; the parent removes them first.
#define PINNED_TIME_VARIABLE "VELDOR_ONEFILE_START"
#define PINNED_TIME_US_VARIABLE "VELDOR_ONEFILE_TIME_US"
#define PINNED_RANDOM_VARIABLE "VELDOR_ONEFILE_RANDOM"
#define PINNED_HOME_VARIABLE "VELDOR_ONEFILE_HOME"
#define PINNED_CACHE_DIR_VARIABLE "VELDOR_ONEFILE_CACHE_DIR"
// Which of the pack's specs the parent's directory came from.
#define SPEC_INDEX_VARIABLE "VELDOR_ONEFILE_SPEC"

// For the application: the folder that holds the executable, and the name
// the executable was started by.
#define EXECUTABLE_DIRECTORY_VARIABLE "VELDOR_ONEFILE_DIRECTORY"
#define ORIGINAL_ARGV0_VARIABLE "VELDOR_ORIGINAL_ARGV0"
