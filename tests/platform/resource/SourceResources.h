// The program's resources from the source tree as the process-wide set, for the fixtures of
// windows and dialogs.
#pragma once

#include "platform/resource/ResourceSet.h"

#include <string>

// Read once and then shared by the tests that follow: a set never changes once read, and a test
// that puts the set of another folder in its place makes the next one read these again. False
// when the folder cannot be read.
inline bool UseSourceResources()
{
    const std::string folder = std::string(KANTOREL_SOURCE_DIR) + "/res/ui";
    return CResourceSet::InstanceReadFrom(folder) || CResourceSet::LoadInstanceFrom(folder);
}
