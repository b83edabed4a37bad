# Registers GoogleTest programs with CTest in shards rather than one entry a test.
#
# velmar_add_gtest_shards(<target> PREFIX <text> SHARDS <n> [ONLY <test> ...]
#                         [EXCLUDE <pattern> ...] [SLOW <test> ...] [PROPERTIES <name> <value> ...])
#
# Each shard is one process that runs every n-th test of the program (GoogleTest's own sharding
# through GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), so two thousand short tests do not each pay a
# process start: about 0.1 s of processor time each in the optimised build and 0.7 s under
# AddressSanitizer, more than most of the tests themselves. A test named in SLOW (`Suite.Name`)
# runs as an entry of its own with a high COST, so that CTest starts it first and the short
# shards fill the cores around it. ONLY (test names) and EXCLUDE (GoogleTest patterns, `*` for
# any text) choose the tests registered at all; by default every test of the program runs.
# PROPERTIES are set on every entry.
#
# An entry whose filter selects no test fails (a misspelt SLOW or ONLY name would otherwise pass
# while running nothing). Run one test by hand with the program's --gtest_filter.
function(velmar_add_gtest_shards target)
  cmake_parse_arguments(ARG "" "PREFIX;SHARDS" "ONLY;EXCLUDE;SLOW;PROPERTIES" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(none_ran "\\] 0 tests from 0 test suites ran")
  set(exclude_regexes "")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    string(REPLACE "." "\\." regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    list(APPEND exclude_regexes "^${regex}$")
  endforeach()

  set(shard_exclude ${ARG_EXCLUDE})
  foreach(test IN LISTS ARG_SLOW)
    # A slow test that ONLY or EXCLUDE leaves out is not registered.
    if(ARG_ONLY AND NOT test IN_LIST ARG_ONLY)
      continue()
    endif()
    set(excluded FALSE)
    foreach(regex IN LISTS exclude_regexes)
      if(test MATCHES "${regex}")
        set(excluded TRUE)
      endif()
    endforeach()
    if(excluded)
      continue()
    endif()
    add_test(NAME ${ARG_PREFIX}${test} COMMAND ${target} --gtest_filter=${test})
    set_tests_properties(${ARG_PREFIX}${test} PROPERTIES COST 1000 FAIL_REGULAR_EXPRESSION "${none_ran}"
      ${ARG_PROPERTIES})
    list(APPEND shard_exclude ${test})
  endforeach()

  # The shards run what ONLY and EXCLUDE select less the slow tests.
  if(ARG_ONLY)
    list(JOIN ARG_ONLY ":" filter)
  else()
    set(filter "*")
  endif()
  if(shard_exclude)
    list(JOIN shard_exclude ":" negative)
    string(APPEND filter "-${negative}")
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(name ${ARG_PREFIX}shard${index})
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${none_ran}" ${ARG_PROPERTIES})
    # Appended, so that an ENVIRONMENT among PROPERTIES is kept.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "GTEST_TOTAL_SHARDS=set:${ARG_SHARDS}" "GTEST_SHARD_INDEX=set:${index}")
  endforeach()
endfunction()

# Test programs compile their files in batches of eighty rather than the libraries' thirty-two: at -O0
# a batch spends most of its time on what every test file shares (the headers the precompiled
# header leaves out, the test framework's and the containers' templates), which a larger batch
# pays once for more files. Each test file keeps its helpers in a namespace named after the file
# (not an anonymous one), so the helpers of files batched together cannot clash.
set(VELMAR_TEST_UNITY_BATCH_SIZE 80)

# The optimisation level of a test program's own files: -O0. The code under test comes optimised
# from its libraries and the tests spend their time there, while -O1 takes about twice as long to
# compile the test files (two to three times under the sanitizers), which dominate a clean build.
# Helpers that make or measure long signals sample by sample belong in a library compiled as the
# engine is (as the restoration tests' material, engine/tests/CMakeLists.txt), not in a test file.
function(velmar_test_optimisation target)
  target_compile_options(${target} PRIVATE -O0)
  set_property(GLOBAL APPEND PROPERTY VELMAR_UNOPTIMISED_TEST_PROGRAMS ${target})
endfunction()

# A template or inline function that a test file and a library both use is compiled into both, and
# the linker keeps the copy it meets first: the test program's own objects come first on its link
# line, so the libraries' optimised code would call the test files' -O0 copies (of std::sort and
# std::nth_element, a vector's growth, JSON's parser), some tests spending a fifth of their time
# there and far more under the sanitizers. So each such program reads the libraries of this tree
# it links, whole, before its own objects, and the libraries' copies are the ones kept: the code
# under test runs as it is compiled for the programs. A library batched by UNITY_GROUP is left
# to the usual lookup, as its groups decide which programs link which of its objects.
function(velmar_link_libraries_first)
  get_property(programs GLOBAL PROPERTY VELMAR_UNOPTIMISED_TEST_PROGRAMS)
  foreach(program IN LISTS programs)
    set(queue ${program})
    set(seen ${program})
    set(archives "")
    while(queue)
      list(POP_FRONT queue current)
      get_target_property(type ${current} TYPE)
      if(current STREQUAL program)
        get_target_property(links ${current} LINK_LIBRARIES)
      else()
        get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
      endif()
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT TARGET ${link})
          continue()
        endif()
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
        get_target_property(imported ${link} IMPORTED)
        if(imported OR link IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${link})
        list(APPEND queue ${link})
        get_target_property(link_type ${link} TYPE)
        get_target_property(mode ${link} UNITY_BUILD_MODE)
        if(link_type STREQUAL "STATIC_LIBRARY" AND NOT mode STREQUAL "GROUP")
          list(APPEND archives "$<TARGET_FILE:${link}>")
        endif()
      endforeach()
    endwhile()
    if(archives)
      list(JOIN archives "," files)
      # Link options precede the program's objects on the link line.
      target_link_options(${program} PRIVATE "LINKER:--whole-archive,${files},--no-whole-archive")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmar_link_libraries_first)

# velmar_scale_test_timeouts(): multiplies the TIMEOUT of every entry registered so far in the
# calling directory by VELMAR_TEST_TIMEOUT_SCALE. The instrumented build runs every program a few
# times slower, so scripts/sanitize.sh sets the factor once there and each entry keeps its limit
# in proportion: a hang still ends it, the build's own slowness does not.
set(VELMAR_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor on the TIMEOUT of every test entry")
function(velmar_scale_test_timeouts)
  if(VELMAR_TEST_TIMEOUT_SCALE EQUAL 1)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(timeout)
      math(EXPR timeout "${timeout} * ${VELMAR_TEST_TIMEOUT_SCALE}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
    endif()
  endforeach()
endfunction()
