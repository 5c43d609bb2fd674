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

# Linking the large test binaries is a good part of a build: mold (or lld) does it in a
# fraction of the time of the default linker.
option(OVANT_FAST_LINKER "Link with mold or lld when the compiler can" ON)
if(OVANT_FAST_LINKER)
  include(CheckLinkerFlag)
  foreach(linker mold lld)
    check_linker_flag(CXX "-fuse-ld=${linker}" OVANT_HAS_LINKER_${linker})
    if(OVANT_HAS_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      # Unlike the default linker, these merge the compiler's start-up and cold code into
      # the rest: the program's static initialisers then lie all over its 4 MB of code,
      # and reaching each maps the pages around it, some 3 MB before main even begins.
      # Kept apart, start-up code sits together and cold code stays out of the way.
      set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${linker})
      check_linker_flag(CXX "LINKER:-z,keep-text-section-prefix"
                        OVANT_HAS_KEEP_TEXT_PREFIX_${linker})
      unset(CMAKE_REQUIRED_LINK_OPTIONS)
      if(OVANT_HAS_KEEP_TEXT_PREFIX_${linker})
        add_link_options(LINKER:-z,keep-text-section-prefix)
      endif()
      break()
    endif()
  endforeach()
endif()

# Precompiled headers: the Qt and standard headers nearly every unit includes are parsed
# once per kind of target instead of once per unit, which is most of a unit's compile
# time. With GCC each kind's header is built once, by a small host target of its own, and
# every target of the kind reuses it. GCC takes a header only where the flags agree: the
# same -fpic/-fpie (library kinds hold libraries, test kinds test programs) and every macro
# of the host defined alike, which is why the host has no macros but its Qt modules' and
# no header that reads a per-target macro goes in (QtTest reads the test's folders).
# Clang refuses any differing definition, so there every target builds its own.
# OVANT_PCH=OFF builds without them, to see that every unit includes what it uses.
option(OVANT_PCH "Precompile the headers nearly every unit includes" ON)
set(OVANT_PCH_core
  <algorithm> <array> <atomic> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <stdexcept> <string> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QList> <QMetaObject>
  <QObject> <QPointer> <QString> <QStringList> <QThread> <QTimer> <QVariant>)
set(OVANT_PCH_widgets ${OVANT_PCH_core}
  <QAction> <QApplication> <QCursor> <QFontMetrics> <QImage> <QKeyEvent> <QLabel>
  <QLineEdit> <QMenu> <QMouseEvent> <QPainter> <QScreen> <QScrollBar> <QStyle>
  <QStyleOption> <QTextDocument> <QTextEdit> <QWidget>)
set(OVANT_PCH_test_core <gtest/gtest.h> ${OVANT_PCH_core} <QElapsedTimer> <QTemporaryDir>)
set(OVANT_PCH_test_widgets <gtest/gtest.h> ${OVANT_PCH_widgets} <QElapsedTimer> <QTemporaryDir>)

# ccache caches units that use a precompiled header only with these sloppiness settings
# and GCC's -fpch-preprocess; without them it runs the compiler on every such unit.
if(OVANT_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER
    env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  endif()
endif()

# The host of a kind's header: a library for the library kinds, a program for the test
# kinds, linking only the kind's Qt module (and GoogleTest).
function(ovant_pch_host kind)
  set(host ovant_pch_${kind})
  if(TARGET ${host})
    return()
  endif()
  set(source "${PROJECT_BINARY_DIR}/pch/${kind}.cpp")
  if(kind MATCHES "^test_")
    file(CONFIGURE OUTPUT "${source}" CONTENT "int main() { return 0; }\n")
    add_executable(${host} EXCLUDE_FROM_ALL "${source}")
    target_link_libraries(${host} PRIVATE GTest::gtest)
  else()
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the precompiled header only.\n")
    add_library(${host} OBJECT EXCLUDE_FROM_ALL "${source}")
  endif()
  if(kind MATCHES "widgets$")
    target_link_libraries(${host} PRIVATE Qt6::Widgets)
  else()
    target_link_libraries(${host} PRIVATE Qt6::Core)
  endif()
  target_precompile_headers(${host} PRIVATE ${OVANT_PCH_${kind}})
endfunction()

# kind: core (Qt Core), widgets (Qt Widgets), test_core or test_widgets.
function(ovant_precompile target kind)
  if(NOT OVANT_PCH)
    return()
  endif()
  if(NOT DEFINED OVANT_PCH_${kind})
    message(FATAL_ERROR "ovant_precompile: no header kind '${kind}'")
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    ovant_pch_host(${kind})
    target_precompile_headers(${target} REUSE_FROM ovant_pch_${kind})
  else()
    target_precompile_headers(${target} PRIVATE ${OVANT_PCH_${kind}})
  endif()
endfunction()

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
# APPLICATION Core or Widgets: the shared main of tests/main makes one application object
# of that kind for the whole run, and the binary's units get the precompiled headers of
# that kind. NO_GTEST_MAIN: the folder brings its own main.
# Tests are listed when CTest runs (not after every link): listing a binary means
# starting it, which under the sanitizers is slow.
function(ovant_add_gtest name)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "APPLICATION" "LIBS" ${ARGN})
  ovant_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|h)$")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  ovant_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(ARG_APPLICATION)
    string(TOLOWER "${ARG_APPLICATION}" kind)
    target_link_libraries(${name} PRIVATE test_main_${kind})
    ovant_precompile(${name} test_${kind})
  elseif(NOT ARG_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    OVANT_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    OVANT_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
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
# MODEL: a model target, on Qt Core only, with the core kind of precompiled headers;
# tests/layers links it alone and checks that no Qt widget or painting library comes
# with it. WIDGETS: a target of windows, with the widgets kind. PCH core or widgets: the
# kind for any other target. SOURCES: these units instead of the folder's; EXCLUDE: units
# of the folder that another target builds. AUTOMOC: Qt's meta-object compiler runs on
# the units.
function(ovant_add_library name)
  cmake_parse_arguments(ARG "MODEL;WIDGETS;AUTOMOC" "PCH" "LIBS;SOURCES;EXCLUDE" ${ARGN})
  if(ARG_MODEL)
    if(ARG_WIDGETS OR (ARG_PCH AND NOT ARG_PCH STREQUAL "core"))
      message(FATAL_ERROR "ovant_add_library(${name}): a model target takes the core kind")
    endif()
    set(ARG_PCH core)
    ovant_model_target(${name})
  elseif(ARG_WIDGETS)
    set(ARG_PCH widgets)
  endif()
  if(ARG_SOURCES OR "SOURCES" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set(srcs ${ARG_SOURCES})
  else()
    ovant_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${ARG_EXCLUDE})
  endif()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    ovant_target_defaults(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    if(ARG_PCH)
      ovant_precompile(${name} ${ARG_PCH})
    endif()
    if(ARG_AUTOMOC)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# Counts a target among the model targets, whose links tests/layers checks.
function(ovant_model_target name)
  set_property(GLOBAL APPEND PROPERTY OVANT_MODEL_TARGETS ${name})
endfunction()

# The units a list file names (one unit name a line, # comments), as the .h and .cpp
# files of its folder. The layer check reads the same list.
function(ovant_unit_list out listfile)
  get_filename_component(dir "${listfile}" DIRECTORY)
  file(STRINGS "${listfile}" lines)
  set(found)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" unit)
    if(unit STREQUAL "")
      continue()
    endif()
    set(files)
    foreach(ext h cpp)
      if(EXISTS "${dir}/${unit}.${ext}")
        list(APPEND files "${dir}/${unit}.${ext}")
      endif()
    endforeach()
    if(NOT files)
      message(FATAL_ERROR "${listfile}: no unit ${unit} in ${dir}")
    endif()
    list(APPEND found ${files})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${listfile}")
  set(${out} ${found} PARENT_SCOPE)
endfunction()
