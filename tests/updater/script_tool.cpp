// Prints the elevated replacement's parameters: script_tool PID OLD EXE STAGED SHA256
#include <cstdio>
#include <cstdlib>

#include "updater/apply.h"

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string parameters = tindrale::updater::elevated_parameters(tindrale::updater::elevated_script(
        static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)), argv[2], argv[3], argv[4], argv[5]));
    std::fwrite(parameters.data(), 1, parameters.size(), stdout);
    return 0;
}
