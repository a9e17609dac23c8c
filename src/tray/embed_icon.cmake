# Writes the icon file's bytes as a C++ array: cmake -DINPUT=... -DOUTPUT=... -P embed_icon.cmake
file(READ ${INPUT} _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE ${OUTPUT} "#include \"tray/app_icon.h\"\n\nnamespace tindrale::tray {\nnamespace {\nconst std::uint8_t kIcon[] = {${_bytes}};\n}  // namespace\n\nstd::span<const std::uint8_t> app_icon_file() { return kIcon; }\n\n}  // namespace tindrale::tray\n")
