# Project-wide target conventions.
#
# A folder is a library: qel_add_library() takes every .cpp of the calling folder (not of its
# subfolders), so adding a file to a folder adds it to that folder's library. Headers are included
# by their path from the repository root ("common/json_value.h").

set(QEL_WARNINGS -Wall -Wextra)
if(QEL_WERROR)
  list(APPEND QEL_WARNINGS -Werror)
endif()

function(qel_target_defaults target)
  target_compile_options(${target} PRIVATE ${QEL_WARNINGS})
  if(QEL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  endif()
endfunction()

# qel_add_library(<target> [PLAIN] [DEPENDS <targets>...] [PCH <headers>...])
# PLAIN marks a library of plain C++ (no Qt, no moc).
function(qel_add_library target)
  cmake_parse_arguments(ARG "PLAIN" "" "DEPENDS;PCH" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A layer without code yet still states what it stands on.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  qel_target_defaults(${target})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
  if(ARG_PLAIN)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# qel_add_test_suite(<target> DEPENDS <targets>...): one GoogleTest executable per tested folder,
# its cases registered with CTest one by one.
function(qel_add_test_suite target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PCH" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    QEL_TEST_DATA_DIR="${qel_data_dir}"
    QEL_TEST_VECTORS_DIR="${QEL_TEST_VECTORS_DIR}"
    QEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  qel_target_defaults(${target})
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${ARG_PCH})
  add_dependencies(${target} qel_resources)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS unit)
endfunction()

# qel_add_benchmark(<name> SOURCES <files> DEPENDS <targets>...)
function(qel_add_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} benchmark::benchmark)
  target_compile_definitions(${target} PRIVATE QEL_TEST_DATA_DIR="${qel_data_dir}"
    QEL_TEST_VECTORS_DIR="${QEL_TEST_VECTORS_DIR}")
  target_compile_options(${target} PRIVATE ${QEL_WARNINGS})
  add_dependencies(${target} qel_resources)
  set_property(GLOBAL APPEND PROPERTY QEL_BENCHMARKS ${target})
endfunction()

# qel_add_fuzz_target(<name> SOURCES <files> DEPENDS <targets>...): a libFuzzer program; CTest
# replays its seed corpus tests/fuzz/corpus/<name>/ once (no time-based fuzzing).
function(qel_add_fuzz_target target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_compile_options(${target} PRIVATE ${QEL_WARNINGS})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${target})
  add_test(NAME ${target}.corpus COMMAND ${target} -runs=0 ${corpus})
  set_tests_properties(${target}.corpus PROPERTIES LABELS fuzz
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  set_property(GLOBAL APPEND PROPERTY QEL_FUZZ_TARGETS ${target})
endfunction()
