# Shared build settings: every target of the tree goes through ovant_target_defaults
# so that warnings and sanitizers are the same everywhere.

if(OVANT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds instrument every target for coverage; the fuzz programs add the driver.
# Undefined behaviour halts the run as a crash would: a report the fuzzer carries on
# past is neither noticed nor kept as a reproducer.
if(OVANT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OVANT_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(ovant_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(OVANT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Sources of one folder (not recursive). New units are picked up on the next build.
function(ovant_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per tests/ folder, registered with CTest test by test.
# NO_GTEST_MAIN: the folder brings its own main (for a Qt application object).
function(ovant_add_gtest name)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "LIBS" ${ARGN})
  ovant_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|h)$")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  ovant_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    OVANT_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    OVANT_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# One libFuzzer program of a tests/ folder, named after its source, linked with the
# libraries it reads through (the fuzz build only: OVANT_FUZZ=ON). SOURCES are compiled
# into it, for a helper whose whole library the fuzz build need not build.
function(ovant_add_fuzzer source)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${ARG_SOURCES})
  ovant_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# One library target of a folder's units. A folder with no units yet gives an
# interface target, so that dependants can name it before its code lands.
function(ovant_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  ovant_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    ovant_target_defaults(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()
