// The checksum-list parser: the first line of the input is the name looked up, the rest the list.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/install.h"

using namespace tindrale::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view name = input.substr(0, newline);
    const std::string_view list = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    for (const std::string_view wanted : {name, std::string_view("tindrale.exe")}) {
        const auto hash = find_sha256_entry(list, wanted);
        if (!hash) continue;
        if (hash->size() != 64) std::abort();
        for (const char c : *hash) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
        }
    }
    return 0;
}
