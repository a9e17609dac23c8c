# tindrale_module(NAME SOURCES... [LIBS ...]): the library of one module, `tindrale_<name>`,
# whose headers are included from the `src/` root ("config/app_config.h").
function(tindrale_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(tindrale_${name} STATIC ${M_SOURCES})
  target_include_directories(tindrale_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tindrale_${name} PUBLIC ${M_LIBS})
endfunction()

# tindrale_test(NAME [TSAN] SOURCES... [LIBS ...]): one GoogleTest executable. On Linux each test
# case is a CTest test; the Windows build runs each executable as one CTest test under the
# emulator (Wine). TSAN marks tests that also run in the ThreadSanitizer build (label `tsan`).
include(GoogleTest)
function(tindrale_test name)
  cmake_parse_arguments(T "TSAN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} dep_gtest)
  target_compile_definitions(${name} PRIVATE TINDRALE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    # One label only: PROPERTIES cannot carry a list value.
    set(_label unit)
    if(T_TSAN)
      set(_label tsan)
      set_property(GLOBAL APPEND PROPERTY TINDRALE_TSAN_TESTS ${name})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
      PROPERTIES ENVIRONMENT "TINDRALE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS ${_label})
  endif()
endfunction()

# tindrale_fuzzer(NAME SOURCES... [LIBS ...]): a libFuzzer target, written to <build>/fuzzers.
function(tindrale_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  set_property(GLOBAL APPEND PROPERTY TINDRALE_FUZZERS ${name})
endfunction()

# tindrale_add_module_folders(): adds each sub-folder of the current folder that has a
# CMakeLists.txt. Folders named gui* and ui* hold the window layers, which build on Linux only
# for now, except the gallery and the Windows backend's tests.
function(tindrale_add_module_folders)
  file(GLOB _dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _dirs)
  foreach(_d IN LISTS _dirs)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_d} OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/CMakeLists.txt)
      continue()
    endif()
    if(WIN32 AND _d MATCHES "^(gui|ui)" AND NOT _d MATCHES "^(gui_gallery|gui_win32)$")
      continue()
    endif()
    add_subdirectory(${_d})
  endforeach()
endfunction()

# tindrale_collect_target(NAME PROPERTY): a custom target that builds every target listed in the
# global PROPERTY (filled by tindrale_test(... TSAN) and tindrale_fuzzer).
function(tindrale_collect_target name property)
  get_property(_targets GLOBAL PROPERTY ${property})
  add_custom_target(${name})
  if(_targets)
    add_dependencies(${name} ${_targets})
  endif()
endfunction()
