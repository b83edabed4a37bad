# Compiles each library's and program's moc code inside its own batches of files, and folds a short
# last batch into the others (velmar_fold_short_batches, below).
#
# AUTOMOC gathers the moc code of a target's headers in one generated file (mocs_compilation.cpp),
# which CMake compiles as a translation unit of its own, outside the target's batches: it parses
# the Qt headers and the target's own headers once more (seconds each where the target precompiles
# no header, as the interface kit). Here that file is compiled only as part of a small file
# of the target's that includes it, and which joins the target's last batch like any other source,
# so its headers are already parsed there. The moc code names only Qt's and its classes' qualified
# names, so it clashes with no file-local name of the batch.
#
# Every target of the tree with AUTOMOC and a unity build is handled, so a new folder's library
# needs nothing of its own. A target batched by UNITY_GROUP (the main window's bindings and views)
# is left as it is: its groups decide which programs link which objects, and its moc code serves
# them all.
function(velmar_moc_code_in_batches)
  # A multi-configuration generator writes one moc file per configuration instead.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    return()
  endif()
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      get_target_property(unity ${target} UNITY_BUILD)
      get_target_property(mode ${target} UNITY_BUILD_MODE)
      if(NOT automoc OR NOT unity OR mode STREQUAL "GROUP")
        continue()
      endif()
      get_target_property(binary_folder ${target} BINARY_DIR)
      get_target_property(autogen_folder ${target} AUTOGEN_BUILD_DIR)
      if(NOT autogen_folder)
        set(autogen_folder ${binary_folder}/${target}_autogen)
      endif()
      set(moc_code ${autogen_folder}/mocs_compilation.cpp)
      set_source_files_properties(${moc_code} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      set(batch_member ${binary_folder}/${target}_moc_code.cpp)
      file(CONFIGURE OUTPUT ${batch_member} CONTENT "// The target's moc code, compiled in its last batch.\n#include \"${moc_code}\"\n")
      target_sources(${target} PRIVATE ${batch_member})
    endforeach()
  endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmar_moc_code_in_batches)

# Folds a target's short last batch into the others. Batches of n files leave a last one of the
# few files over, which pays again for everything its files share (the headers the precompiled
# header leaves out, the shared inline code: several seconds for two files). Where the files over
# are at most five, they are spread over the full batches instead, one batch fewer, each of them
# at most five files larger; every other target keeps its batches as they are. Runs after
# velmar_moc_code_in_batches, so the moc code's batch member is counted.
function(velmar_fold_short_batches)
  set(spare 5)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(unity ${target} UNITY_BUILD)
      get_target_property(mode ${target} UNITY_BUILD_MODE)
      get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
      if(NOT unity OR mode STREQUAL "GROUP" OR NOT size)
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      set(count 0)
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|cxx|cc)$" OR source MATCHES "^\\$<")
          continue()
        endif()
        get_source_file_property(header_only ${source} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
        get_source_file_property(outside ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        if(NOT header_only AND NOT outside)
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
      math(EXPR batches "(${count} + ${size} - 1) / ${size}")
      math(EXPR fewer "(${count} - ${spare} + ${size} - 1) / ${size}")
      if(fewer GREATER_EQUAL 1 AND fewer LESS batches)
        math(EXPR folded "(${count} + ${fewer} - 1) / ${fewer}")
        set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${folded})
      endif()
    endforeach()
  endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmar_fold_short_batches)
