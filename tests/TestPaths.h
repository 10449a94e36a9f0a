#pragma once
// Folders and programs the tests use, given by the build (tests/CMakeLists.txt includes this header
// in every test source). The paths live in one small generated source per test program instead of
// on the compiler's command line, so the test objects are the same in every clone of the project
// and a compiler cache filled in one folder serves another.
namespace kantorel_test_paths {
const char* SourceDir();
const char* DataDir();
const char* OutputDir();
const char* Program();
const char* SampleProgram();
const char* EngineDir();     // the stand-in engine modules of the binding's tests
const char* EngineModule();  // the engine module itself, where the build makes one
const char* VstPluginDir();  // the test plug-in modules of the VST host's tests
}  // namespace kantorel_test_paths

#define KANTOREL_SOURCE_DIR (::kantorel_test_paths::SourceDir())
#define KANTOREL_TEST_DATA_DIR (::kantorel_test_paths::DataDir())
#define KANTOREL_TEST_OUTPUT_DIR (::kantorel_test_paths::OutputDir())
