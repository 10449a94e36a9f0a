// Program entry point: runs the application object. "--version" prints the version and ends.
#include "app/program/Kantorel4App.h"
#include "platform/ui/AppMain.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
CKantorel4App theApp;
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Kantorel Player for Linux %s\n", KANTOREL_VERSION);
        return 0;
    }
    return AfxWinMain(argc, argv);
}
