# Every file the Velmar program reads from its resource folder: the headphone catalogue, the
# head-related table and the baked rooms with their manifest. One list gives both the copy beside
# the program in the build tree (<program folder>/resources, built by `velmar_program_resources`,
# on which Velmar depends, so building Velmar alone brings them) and the installed copy under
# share/velmar, so the two folders hold the same files.
include(GNUInstallDirs)
get_target_property(VELMAR_PROGRAM_FOLDER Velmar BINARY_DIR)
set(VELMAR_PROGRAM_RESOURCE_ROOT ${VELMAR_PROGRAM_FOLDER}/resources)

# Pairs of <source file> <path under the resource root>.
set(VELMAR_PROGRAM_RESOURCES
  ${CMAKE_SOURCE_DIR}/app/resources/Resources/AutoEq/catalogue.tsv Resources/AutoEq/catalogue.tsv
  ${VELMAR_KEMAR_TABLE} Resources/HRTF/kemar.bin
  ${VELMAR_BAKED_ROOMS_DIR}/Resources/BRIR/manifest.json Resources/BRIR/manifest.json)
foreach(room IN LISTS VELMAR_BAKED_ROOMS)
  list(APPEND VELMAR_PROGRAM_RESOURCES ${VELMAR_BAKED_ROOMS_DIR}/Resources/BRIR/${room}.brir Resources/BRIR/${room}.brir)
endforeach()

set(copies)
list(LENGTH VELMAR_PROGRAM_RESOURCES count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR next "${index} + 1")
  list(GET VELMAR_PROGRAM_RESOURCES ${index} source)
  list(GET VELMAR_PROGRAM_RESOURCES ${next} path)
  set(copy ${VELMAR_PROGRAM_RESOURCE_ROOT}/${path})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND copies ${copy})
  get_filename_component(folder ${path} DIRECTORY)
  install(FILES ${source} DESTINATION ${CMAKE_INSTALL_DATADIR}/velmar/${folder})
endforeach()
add_custom_target(velmar_program_resources DEPENDS ${copies})
add_dependencies(velmar_program_resources velmar_kemar_table velmar_baked_rooms)
add_dependencies(Velmar velmar_program_resources)

# The credit of the head-related measurements, installed beside the table.
install(FILES ${CMAKE_SOURCE_DIR}/app/resources/HRTF/README DESTINATION ${CMAKE_INSTALL_DATADIR}/velmar/Resources/HRTF)
