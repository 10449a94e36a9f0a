// Program entry point. Until the application layer exists the program only reports its version.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::printf("Kantorel Player for Linux %s\n", KANTOREL_VERSION);
    return 0;
}
