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
# PLAIN marks a library of plain C++ (no Qt, no moc); qel_write_plain_link_closures() lists what
# each of them links.
function(qel_add_library target)
  cmake_parse_arguments(ARG "PLAIN" "" "DEPENDS;PCH" ${ARGN})
  if(ARG_PLAIN)
    set_property(GLOBAL APPEND PROPERTY QEL_PLAIN_LIBRARIES ${target})
  endif()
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

# The libraries a target links directly, as target names where they are targets: generator
# expressions are opened up to the targets they name, and the markers CMake puts around
# dependencies added from another folder are left out.
function(qel_direct_link_dependencies target out)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  set(items)
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
    get_target_property(linked ${target} LINK_LIBRARIES)
    if(linked)
      list(APPEND items ${linked})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND items ${interface})
  endif()
  set(result)
  foreach(item ${items})
    if(item MATCHES "^::@")
      continue()
    elseif(item MATCHES "\\$<")
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)?" words "${item}")
      foreach(word ${words})
        if(TARGET ${word} OR word MATCHES "^Qt[0-9]*::")
          list(APPEND result ${word})
        endif()
      endforeach()
    else()
      list(APPEND result ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qel_write_plain_link_closures(<file>): every library that a PLAIN library reaches through its
# link dependencies (recursively, imported ones included), one per line, tab-separated:
#   <plain library>  <reached library>  <plain library> > <dependency> > ... > <reached library>
# Call it once all libraries are defined; the layering test reads the file.
function(qel_write_plain_link_closures file)
  get_property(plain GLOBAL PROPERTY QEL_PLAIN_LIBRARIES)
  set(text "")
  foreach(root ${plain})
    set(queue ${root})
    set(chains ${root})
    set(seen ${root})
    while(queue)
      list(POP_FRONT queue current)
      list(POP_FRONT chains chain)
      qel_direct_link_dependencies(${current} dependencies)
      foreach(dependency ${dependencies})
        if(dependency IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${dependency})
        string(APPEND text "${root}\t${dependency}\t${chain} > ${dependency}\n")
        if(TARGET ${dependency})
          list(APPEND queue ${dependency})
          list(APPEND chains "${chain} > ${dependency}")
        endif()
      endforeach()
    endwhile()
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

# qel_add_test_suite(<target> DEPENDS <targets>...): one GoogleTest executable per tested folder,
# its cases registered with CTest one by one. Its main (qel_test_main, tests/support/test_main.cpp)
# takes the locale from the environment, as the application does.
function(qel_add_test_suite target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PCH" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock qel_test_main)
  target_compile_definitions(${target} PRIVATE
    QEL_TEST_DATA_DIR="${qel_data_dir}"
    QEL_TEST_VECTORS_DIR="${QEL_TEST_VECTORS_DIR}"
    QEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  qel_target_defaults(${target})
  # The suites' own code (mostly test macros) builds a fifth faster at -O1; the libraries they
  # test keep their optimisation.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  # No precompiled header: a suite is one or two unity files, and compiling a header of GoogleTest
  # and GoogleMock costs more than it saves in them.
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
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
