# One static library per engine area, one test program per test folder.
# Areas glob their own folder so that adding a file needs no edit here.

set(QO_SRC_ROOT ${CMAKE_SOURCE_DIR}/qolib/src)
set(QO_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/test-output)
file(MAKE_DIRECTORY ${QO_TEST_OUTPUT_DIR})

# qo_area(<target> <folder relative to qolib/src> [DEPS <targets/libs>...])
function(qo_area target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${QO_SRC_ROOT}/${folder}/*.cpp ${QO_SRC_ROOT}/${folder}/*.c)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${QO_SRC_ROOT})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${QO_SRC_ROOT})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The main every test program shares (qolib/tests/testmain.cpp: GoogleTest's own, which also
# tells the group runner what its tests did) and the runner of the groups (rungroup.cpp).
function(qo_test_support)
  if(NOT TARGET qo_test_main)
    add_library(qo_test_main STATIC ${CMAKE_SOURCE_DIR}/qolib/tests/testmain.cpp)
    target_link_libraries(qo_test_main PUBLIC GTest::gtest)
    add_executable(qo_run_group ${CMAKE_SOURCE_DIR}/qolib/tests/rungroup.cpp)
  endif()
endfunction()

# qo_test_program(<target>): the compile settings every GoogleTest program shares.
# Test code compiles without optimisation: it is mostly calls into the engine, which keeps
# the build's own level, and optimising it under the sanitizers took about half of a clean
# build's processor time. The sanitizers instrument it all the same. Its files compile in
# batches of eight, which parse GoogleTest and the engine's headers once per batch, so
# file-local names must differ between the files of one program. (A batch includes its
# files, so GCC would call every fixture in an anonymous namespace a header's.)
function(qo_test_program target)
  qo_test_support()
  target_compile_options(${target} PRIVATE -O0 $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # testfolder.h: every test's folder of its own.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/qolib/tests)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${target} PRIVATE GTest::gtest qo_test_main Threads::Threads)
endfunction()

# qo_tests(<target> <folder> LABEL <unit|gui|net> [DEPS ...])
# Every *.cpp in the folder goes into one GoogleTest program.
function(qo_tests target folder)
  if(NOT QO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  qo_test_program(${target})
  target_compile_definitions(${target} PRIVATE
    QO_TEST_OUTPUT_DIR="${QO_TEST_OUTPUT_DIR}"
    QO_TEST_DATA_DIR="${folder}/data")
  qo_test_groups(${target} ${ARG_LABEL})
endfunction()

# qo_test_groups(<target> <label>): ctest tests that each run a group of the program's
# GoogleTest suites in one process (cmake/QoTestGroups.cmake), listed when ctest starts,
# as gtest_discover_tests does in its PRE_TEST mode: the list follows the program without
# a new configure.
# The most tests one group runs: its time stays far below the timeout of one test on a
# loaded machine, while the start of a process is paid once for many.
set(QO_TEST_GROUP_SIZE 20)
# One test's limit in seconds (that of scripts/test; QO_TEST_TIMEOUT in the environment
# overrides it), and a group's, three times as long.
set(QO_TEST_TIMEOUT 300)
set(QO_TEST_GROUP_TIMEOUT 900)
set(QO_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QoTestGroups.cmake)
function(qo_test_groups target label)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
  set(exe "$<TARGET_FILE:${target}>")
  set(runner "$<TARGET_FILE:qo_run_group>")
  add_dependencies(${target} qo_run_group)
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[${exe}]==] AND EXISTS [==[${runner}]==])
  if(NOT EXISTS [==[${tests_file}]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${exe}]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${QO_TEST_GROUPS_SCRIPT}]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    set(QO_EXECUTABLE [==[${exe}]==])
    set(QO_TARGET ${target})
    set(QO_CTEST_FILE [==[${tests_file}]==])
    set(QO_RUNNER [==[${runner}]==])
    set(QO_GROUP_SIZE ${QO_TEST_GROUP_SIZE})
    set(QO_TEST_TIMEOUT ${QO_TEST_TIMEOUT})
    set(QO_GROUP_TIMEOUT ${QO_TEST_GROUP_TIMEOUT})
    set(QO_LABEL ${label})
    set(QO_ENVIRONMENT [==[LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0]==])
    set(QO_DISCOVERY_TIMEOUT 60)
    include([==[${QO_TEST_GROUPS_SCRIPT}]==])
  endif()
  include([==[${tests_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
