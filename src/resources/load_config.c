/* The executable's load configuration. Its only setting: libraries the executable imports are
   looked up in the system folder only (DependentLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32), so a
   library placed beside the executable is never loaded. The linker does not point the image's
   load-configuration entry at it; tools/set_load_config.py does that after linking. */
#include <windows.h>

const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used = {
    .Size = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64),
    .Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32, /* DependentLoadFlags */
};
