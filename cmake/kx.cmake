# Build helpers shared by every folder: warnings, libraries, DOS programs and test binaries.

set(KX_PROGRAM_DIR ${CMAKE_BINARY_DIR}/pc/KOLLIX)
set(KX_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
file(MAKE_DIRECTORY ${KX_PROGRAM_DIR} ${KX_BIN_DIR})

# Warnings are shown everywhere; they stop the build only where CI asks (KX_WERROR), so a
# user's build never fails on a warning a newer or other compiler finds.
set(KX_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(KX_WERROR)
  list(APPEND KX_WARNINGS -Werror)
endif()
# g++ 12 at -O3 reports overlapping copies inside std::string's own operator+, and overflows
# and over-reads in inlined library code and vectorised loops that cannot happen (known false
# alarms of that release); the other configurations keep the checks.
list(APPEND KX_WARNINGS
     $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-Wno-restrict;-Wno-stringop-overflow;-Wno-stringop-overread>)
if(KX_SANITIZE)
  # g++ 12 reports uninitialised std::function members inside <regex> under ASan: noise.
  list(APPEND KX_WARNINGS -Wno-maybe-uninitialized)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# kx_library(<name> SOURCES ... [DEPS ...]) — one static library per source folder.
function(kx_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KX_WARNINGS})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# kx_dos_program(<target> DOSNAME <NAME.EXE> SOURCES ... DEPS ... [LINK <lower-case name>])
# Puts the program into the program folder under its DOS name and, with LINK, a lower-case
# link into bin/ for the Linux shell.
function(kx_dos_program target)
  cmake_parse_arguments(A "" "DOSNAME;LINK" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_compile_options(${target} PRIVATE ${KX_WARNINGS})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${A_DOSNAME} SUFFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${KX_PROGRAM_DIR})
  if(A_LINK)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ../pc/KOLLIX/${A_DOSNAME} ${KX_BIN_DIR}/${A_LINK}
      VERBATIM)
  endif()
endfunction()

# kx_host_tool(<target> SOURCES ... DEPS ...) — a plain Linux tool in bin/.
function(kx_host_tool target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_compile_options(${target} PRIVATE ${KX_WARNINGS})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KX_BIN_DIR})
endfunction()

# kx_test(<name> SOURCES ... DEPS ...) — one GoogleTest binary per subsystem.
function(kx_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${KX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KX_BUILD_DIR="${CMAKE_BINARY_DIR}" KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
