# Shared build rules: warnings, sanitizers, precompiled headers and the helpers
# every subsystem folder uses to declare its library, tests, benchmarks and fuzzers.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# QV_CHECK_ONLY: every source is compiled for its diagnostics alone, warnings
# as errors, and nothing is written or linked but the shared precompiled
# header, which halves the time (build the object files only). CI checks the
# clang fuzz configuration so; with no objects there is nothing to cache.

# ccache keyed on paths relative to the checkout, so that a fresh clone of the
# same tree compiles from the cache whoever starts the build. That holds for
# gcc; clang's precompiled headers hold the build folder's path, so a clang
# build finds in the cache what a build in the same folder put there.
find_program(QV_CCACHE ccache)
if(QV_CCACHE AND NOT QV_CHECK_ONLY)
  set(QV_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${QV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
endif()

# LLVM's linker links a sanitized test binary in about a third of the time
# the default one takes, and the build links some seventy programs.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QV_HAVE_LLD)
if(QV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(QV_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers)

add_library(qv_build_flags INTERFACE)
target_compile_options(qv_build_flags INTERFACE ${QV_WARNINGS})
target_include_directories(qv_build_flags INTERFACE ${CMAKE_SOURCE_DIR})
# SDL's flags define _REENTRANT; defining it everywhere lets every target
# share one precompiled header.
target_compile_definitions(qv_build_flags INTERFACE _REENTRANT)
if(QV_CHECK_ONLY)
  # The shared precompiled header is still written, for the sources to read.
  target_compile_options(qv_build_flags INTERFACE -Werror
                         $<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,qv_pch>>:-fsyntax-only>)
endif()
if(QV_SANITIZE)
  # The float to integer conversions (a value out of range, or no number)
  # are named apart: clang's undefined set has them, gcc's leaves them out.
  set(QV_SAN_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
      -fno-omit-frame-pointer)
  target_compile_options(qv_build_flags INTERFACE ${QV_SAN_FLAGS})
  target_link_options(qv_build_flags INTERFACE ${QV_SAN_FLAGS})
endif()
if(QV_FUZZ)
  target_compile_options(qv_build_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(qv_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# The engine's libraries and programs are optimised a little in the
# sanitized build (as the sanitizers' makers advise): the suite, which runs
# the game and its levels, spends its time in them. The tests' own sources,
# which run little and compile in large batches, stay unoptimised. The frame
# pointer stays, so every report still names each frame.
set(QV_ENGINE_OPTIMISE)
if(QV_SANITIZE)
  set(QV_ENGINE_OPTIMISE $<$<CONFIG:Debug>:-O1>)
endif()

set(QV_PCH_HEADERS <algorithm> <cstdint> <cstring> <cstdio> <cmath> <memory> <string> <vector>)

# One precompiled header for every library and one for every test binary:
# a header per target cost about 5 GB of disk in a sanitizer build.
add_library(qv_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/PchAnchor.cpp)
target_link_libraries(qv_pch PUBLIC qv_build_flags)
target_precompile_headers(qv_pch PRIVATE ${QV_PCH_HEADERS})
target_compile_options(qv_pch PRIVATE ${QV_ENGINE_OPTIMISE})

# Every program carries the sanitizer runtime defaults (used only by
# instrumented builds) and the heap's counter (platform/memory/HeapCount.h),
# compiled once for all of them and linked whole into each.
add_library(qv_program_support OBJECT ${CMAKE_SOURCE_DIR}/platform/sanitizer/SanitizerDefaults.cpp
            ${CMAKE_SOURCE_DIR}/platform/memory/HeapCount.cpp)
target_link_libraries(qv_program_support PRIVATE qv_build_flags)
# The program's operator new and delete are the ones the libraries it loads
# later (the GL driver's compiler) call too, so that what they take is
# counted and what they free is taken off the same count.
target_link_options(qv_build_flags INTERFACE "LINKER:--export-dynamic-symbol=_Zn[wa]*"
                    "LINKER:--export-dynamic-symbol=_Zd[la]*")
set(QV_PROGRAM_SUPPORT $<TARGET_OBJECTS:qv_program_support>)

# qv_program(name SOURCES files... DEPS targets...): an executable (game, tools, front ends).
function(qv_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${QV_PROGRAM_SUPPORT})
  target_link_libraries(${name} PRIVATE qv_build_flags ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${QV_ENGINE_OPTIMISE})
endfunction()

# qv_add_subfolders(): adds every folder below the current one that has a
# CMakeLists.txt (at any depth when RECURSE is given), in name order.
function(qv_add_subfolders)
  cmake_parse_arguments(ARG "RECURSE" "" "" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} */CMakeLists.txt)
  else()
    file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} */CMakeLists.txt)
  endif()
  list(SORT lists)
  foreach(list IN LISTS lists)
    get_filename_component(dir ${list} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# qv_library(name [SOURCES files...] [EXCLUDE files...] [DEPS targets...]):
# one static library from the files named, or from every .cpp file of the
# folder (not below it) but those excluded.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
    foreach(excluded IN LISTS ARG_EXCLUDE)
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC qv_build_flags ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM qv_pch)
  target_compile_options(${name} PRIVATE ${QV_ENGINE_OPTIMISE})
endfunction()

if(QV_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Every test binary starts through tests/support/TestMain.cpp, which makes
# the run headless; the sanitizer defaults come with the platform library.
if(QV_TESTS)
add_library(qv_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
target_link_libraries(qv_test_main PUBLIC qv_build_flags GTest::gtest qv_platform)
target_compile_definitions(qv_test_main PRIVATE
  QV_TEST_RUNTIME_DIR="${CMAKE_BINARY_DIR}/runtime" QV_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_library(qv_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/PchAnchor.cpp)
target_link_libraries(qv_test_pch PUBLIC qv_build_flags GTest::gtest Threads::Threads)
target_precompile_headers(qv_test_pch PRIVATE ${QV_PCH_HEADERS} <gtest/gtest.h>)
# The test binaries' own sources carry line tables only in the sanitized
# build: a report still names every file and line, and their compile takes
# a tenth to a fifth less time (their objects a sixth less room). The
# engine's libraries keep all of it, for the debugger.
set(QV_TEST_DEBUG_INFO)
if(QV_SANITIZE)
  set(QV_TEST_DEBUG_INFO -g1)
endif()
target_compile_options(qv_test_pch PRIVATE ${QV_TEST_DEBUG_INFO})
endif()

# A sanitized test process that runs away ends, with ASan's report, once its
# resident memory passes a bound well above the suite's own peak (a test that
# grows by 20 MB a second fails within two minutes), rather than growing
# until the machine starves. The bound leads its ASAN_OPTIONS, so that
# options a run already has come later and keep their word. Every test the
# helpers add has it; a folder that adds tests of its own gives them it with
# qv_bound_tests(tests...).
set(QV_TEST_RSS_LIMIT_MB 2048 CACHE STRING "Resident megabytes past which a sanitized test process fails")
set(QV_TEST_BOUND)
if(QV_SANITIZE)
  set(QV_TEST_BOUND ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=path_list_prepend:hard_rss_limit_mb=${QV_TEST_RSS_LIMIT_MB}")
endif()
function(qv_bound_tests)
  if(QV_TEST_BOUND)
    set_tests_properties(${ARGN} PROPERTIES ${QV_TEST_BOUND})
  endif()
endfunction()

# qv_add_test_runs(binary [NAME name] [SHARDS n] [COST seconds] [ENVIRONMENT vars...] [ARGS args...]
#                  [PROPERTIES name value...]):
# registers a GoogleTest binary with CTest as n processes, each running every
# n-th of its tests (GoogleTest's own sharding). A process per test cost more
# than most tests themselves on a small machine: the sanitizer runtime, the
# test framework and often a software GL device start again each time. COST,
# the rough seconds a run takes, lets CTest start the long runs first on a
# fresh tree, before it has timings of its own.
function(qv_add_test_runs binary)
  cmake_parse_arguments(ARG "" "NAME;SHARDS;COST" "ENVIRONMENT;ARGS;PROPERTIES" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${binary})
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${ARG_NAME})
    if(ARG_SHARDS GREATER 1)
      set(test ${ARG_NAME}.${shard})
    endif()
    add_test(NAME ${test} COMMAND ${binary} ${ARG_ARGS})
    set(environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard} ${ARG_ENVIRONMENT})
    set_tests_properties(${test} PROPERTIES TIMEOUT 900 COST ${ARG_COST} ENVIRONMENT "${environment}")
    if(ARG_PROPERTIES)
      set_tests_properties(${test} PROPERTIES ${ARG_PROPERTIES})
    endif()
    qv_bound_tests(${test})
  endforeach()
endfunction()

set(QV_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together in one unit (0: all of a binary)")

# qv_test(name SOURCES files... DEPS targets... [SHARDS n] [COST seconds] [PER_TEST]
#         [PROPERTIES name value...]):
# a GoogleTest binary run by CTest, as one process (or n shards) for all its
# tests; PER_TEST gives each test a process of its own, for binaries whose
# tests each run the whole game, where a process more costs nothing.
# PROPERTIES are further CTest properties of every test the binary gives.
function(qv_test name)
  cmake_parse_arguments(ARG "PER_TEST" "SHARDS;COST" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${QV_PROGRAM_SUPPORT})
  target_link_libraries(${name} PRIVATE qv_build_flags ${ARG_DEPS} qv_test_main GTest::gtest Threads::Threads)
  target_precompile_headers(${name} REUSE_FROM qv_test_pch)
  target_compile_options(${name} PRIVATE ${QV_TEST_DEBUG_INFO})
  # Test sources compile in batches: much of a test file's cost is the
  # sanitized code of the headers and test macros it shares with the others,
  # and one compile per batch takes about 40 % less time than one per file.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_TEST_UNITY_BATCH})
  if(ARG_PER_TEST)
    if(NOT ARG_COST)
      set(ARG_COST 1)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT 300 COST ${ARG_COST} ${QV_TEST_BOUND} ${ARG_PROPERTIES})
  else()
    qv_add_test_runs(${name} SHARDS ${ARG_SHARDS} COST ${ARG_COST} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# qv_test_folder(name DEPS targets... [SHARDS n] [COST seconds] [PER_TEST] [PROPERTIES ...]):
# one GoogleTest binary from every *Test.cpp of the folder.
function(qv_test_folder name)
  cmake_parse_arguments(ARG "PER_TEST" "SHARDS;COST" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  set(options)
  if(ARG_PER_TEST)
    list(APPEND options PER_TEST)
  endif()
  foreach(value SHARDS COST)
    if(ARG_${value})
      list(APPEND options ${value} ${ARG_${value}})
    endif()
  endforeach()
  if(ARG_PROPERTIES)
    list(APPEND options PROPERTIES ${ARG_PROPERTIES})
  endif()
  qv_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS} ${options})
endfunction()

# qv_bench(name SOURCES files... DEPS targets...): a Google Benchmark binary run by `make bench`.
function(qv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${QV_PROGRAM_SUPPORT})
  target_link_libraries(${name} PRIVATE qv_build_flags ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY QV_BENCH_TARGETS ${name})
endfunction()

# qv_fuzzer(name SOURCES files... DEPS targets...): a libFuzzer target run by
# `make fuzz`. In a test build the same target links the corpus driver in
# place of libFuzzer (gcc has none, and the seeds then run the same way
# whichever compiler built them) and CTest runs it for a few seconds on
# its seeds in fuzz/corpus/<name>, so no target can stop building unnoticed.
set(QV_FUZZ_TEST_SECONDS 2 CACHE STRING "Seconds each fuzz target runs mutated seeds under CTest")
function(qv_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(QV_FUZZ)
    add_executable(${name} ${ARG_SOURCES} ${QV_PROGRAM_SUPPORT})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    if(NOT TARGET qv_corpus_driver)
      add_library(qv_corpus_driver OBJECT ${CMAKE_SOURCE_DIR}/fuzz/support/CorpusDriver.cpp)
      target_link_libraries(qv_corpus_driver PRIVATE qv_build_flags)
    endif()
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:qv_corpus_driver> ${QV_PROGRAM_SUPPORT})
    set(seeds ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    if(NOT EXISTS ${seeds})
      message(FATAL_ERROR "fuzz target ${name} has no seed folder fuzz/corpus/${name}")
    endif()
    add_test(NAME ${name}.seeds COMMAND ${name} -seconds=${QV_FUZZ_TEST_SECONDS} ${seeds})
    set_tests_properties(${name}.seeds PROPERTIES TIMEOUT 120 ENVIRONMENT
      "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LIBGL_ALWAYS_SOFTWARE=1;ALSOFT_DRIVERS=null")
    qv_bound_tests(${name}.seeds)
  endif()
  target_link_libraries(${name} PRIVATE qv_build_flags ${ARG_DEPS})
endfunction()

if(QV_BENCH AND NOT QV_SANITIZE)
  find_package(benchmark REQUIRED)
endif()
