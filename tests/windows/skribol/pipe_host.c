/* A host that loads the pipe library from the path named first, away from its own folder, and runs its
 * checks. Wide-character arguments, so that the path may hold any character. */
#include <stdio.h>
#include <windows.h>

typedef int (*RunPipeChecks)(const char* mode);

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    HMODULE library = LoadLibraryW(argv[1]);
    if (library == NULL) {
        printf("LoadLibrary failed: %lu\n", GetLastError());
        return 3;
    }
    RunPipeChecks run = (RunPipeChecks)(void*)GetProcAddress(library, "RunPipeChecks");
    if (run == NULL) return 4;
    char mode[32] = "";
    if (argc > 2) WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, mode, sizeof mode, NULL, NULL);
    int result = run(mode);
    fflush(stdout);
    return result;
}
