// Prints the elevated replacement's parameters: script_tool OLD EXE STAGED SHA256
#include <cstdio>

#include "updater/apply.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string parameters =
        tindrale::updater::elevated_parameters(tindrale::updater::elevated_script(argv[1], argv[2], argv[3], argv[4]));
    std::fwrite(parameters.data(), 1, parameters.size(), stdout);
    return 0;
}
