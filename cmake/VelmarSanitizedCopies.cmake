# Instrumented copies of the tree's libraries, for the sanitized suites of the normal build (the
# application's model, settings, headphones and document suites, app/tests/CMakeLists.txt; the
# engine's suites, engine/tests/CMakeLists.txt): their test files are compiled once, and the copy
# of a suite links those same objects after the copies of the libraries it tests.
#
# velmar_asan_copy(<library> OPTIONS <option> ...)
# <library>_asan: an object library of the library's sources with its own options, definitions,
# moc code and precompiled headers, compiled with OPTIONS as well (the sanitizers' flags); the
# libraries it links give it their headers as before. A library whose precompiled headers come
# from another (REUSE_FROM) reuses those of that library's copy, made here too unless a merged copy
# stands for it (the global property VELMAR_ASAN_COPY_OF_<library> names it). The files a library
# lists in its VELMAR_SANITIZED_KERNELS property are compiled with VELMAR_SANITIZED_KERNEL_OPTIONS
# in the copy, as in a sanitized build of the whole tree.
function(velmar_asan_copy library)
  cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
  if(TARGET ${library}_asan)
    return()
  endif()
  get_target_property(folder ${library} SOURCE_DIR)
  get_target_property(sources ${library} SOURCES)
  list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/$]")
  add_library(${library}_asan OBJECT ${sources})
  foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS AUTOMOC UNITY_BUILD_BATCH_SIZE)
    get_target_property(value ${library} ${property})
    if(value)
      set_property(TARGET ${library}_asan PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${library}_asan PRIVATE ${ARG_OPTIONS})
  get_target_property(kernels ${library} VELMAR_SANITIZED_KERNELS)
  if(kernels)
    list(TRANSFORM kernels PREPEND ${folder}/)
    set_source_files_properties(${kernels} TARGET_DIRECTORY ${library}_asan PROPERTIES
      COMPILE_OPTIONS "${VELMAR_SANITIZED_KERNEL_OPTIONS}")
  endif()
  get_target_property(links ${library} LINK_LIBRARIES)
  if(links)
    target_link_libraries(${library}_asan PRIVATE ${links})
  endif()
  get_target_property(reuse ${library} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(headers ${library} PRECOMPILE_HEADERS)
  if(reuse)
    get_property(merged GLOBAL PROPERTY VELMAR_ASAN_COPY_OF_${reuse})
    if(NOT merged)
      velmar_asan_copy(${reuse} OPTIONS ${ARG_OPTIONS})
      set(merged ${reuse}_asan)
    endif()
    target_precompile_headers(${library}_asan REUSE_FROM ${merged})
  elseif(headers)
    set_property(TARGET ${library}_asan PROPERTY PRECOMPILE_HEADERS "${headers}")
  endif()
endfunction()

# The reconstruction-peak kernels were some four fifths of the sanitized engine tests' time. Under
# the sanitizers they are compiled at -O3 and without the undefined-behaviour checks, whose checks
# of every step kept each running sum in memory; AddressSanitizer still checks every memory access
# they make. The values are the same, as no sum is reordered. (engine/src/dsp lists the files.)
set(VELMAR_SANITIZED_KERNEL_OPTIONS -O3 -fno-sanitize=undefined)
