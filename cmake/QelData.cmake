# The data the application ships (base map, APRS tables) lives outside the repository. The build
# stages it into the resource directory <build>/share/tolvane and installs it to
# <prefix>/share/tolvane; the application finds it relative to its executable.

set(QEL_DATA_DIR "" CACHE PATH "Folder holding the shipped data (basemap/, aprs/)")
if(NOT QEL_DATA_DIR)
  foreach(candidate "$ENV{TOLVANE_DATA_DIR}" "${PROJECT_SOURCE_DIR}/../shared/data" "/work/shared/data")
    if(candidate AND EXISTS "${candidate}/basemap/SOURCES.md")
      get_filename_component(candidate "${candidate}" ABSOLUTE)
      set(QEL_DATA_DIR "${candidate}" CACHE PATH "Folder holding the shipped data (basemap/, aprs/)" FORCE)
      break()
    endif()
  endforeach()
endif()
if(NOT EXISTS "${QEL_DATA_DIR}/basemap/SOURCES.md")
  message(FATAL_ERROR "Shipped data not found: set QEL_DATA_DIR (or TOLVANE_DATA_DIR) to the folder holding basemap/ and aprs/")
endif()
message(STATUS "Shipped data: ${QEL_DATA_DIR}")

set(qel_basemap_files Airports.json.lzfse Runways.json.lzfse Taxiways.json.lzfse Roadways.json.lzfse)
set(qel_aprs_files symbols.dense.json tocalls.dense.json)
set(qel_stamp ${CMAKE_BINARY_DIR}/share/.tolvane-resources.stamp)

set(qel_copy_commands)
foreach(f ${qel_basemap_files})
  list(APPEND qel_copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${QEL_DATA_DIR}/basemap/${f} ${QEL_RESOURCE_DIR}/${f})
endforeach()
foreach(f ${qel_aprs_files})
  list(APPEND qel_copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${QEL_DATA_DIR}/aprs/${f} ${QEL_RESOURCE_DIR}/${f})
endforeach()

add_custom_command(OUTPUT ${qel_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_RESOURCE_DIR}/credits/basemap ${QEL_RESOURCE_DIR}/credits/aprs
  ${qel_copy_commands}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${QEL_DATA_DIR}/basemap/Countries ${QEL_RESOURCE_DIR}/Countries
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${QEL_DATA_DIR}/basemap/Boundaries ${QEL_RESOURCE_DIR}/Boundaries
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QEL_DATA_DIR}/basemap/SOURCES.md ${QEL_RESOURCE_DIR}/credits/basemap/SOURCES.md
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QEL_DATA_DIR}/aprs/SOURCES.md ${QEL_RESOURCE_DIR}/credits/aprs/SOURCES.md
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/credits.md ${QEL_RESOURCE_DIR}/credits.md
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/info.json ${QEL_RESOURCE_DIR}/info.json
  COMMAND ${CMAKE_COMMAND} -E touch ${qel_stamp}
  DEPENDS ${QEL_DATA_DIR}/basemap/SOURCES.md ${QEL_DATA_DIR}/aprs/SOURCES.md
          ${PROJECT_SOURCE_DIR}/resources/credits.md ${PROJECT_SOURCE_DIR}/resources/info.json
  COMMENT "Staging the shipped data into ${QEL_RESOURCE_DIR}"
  VERBATIM)
add_custom_target(qel_resources ALL DEPENDS ${qel_stamp})

list(TRANSFORM qel_basemap_files PREPEND ${QEL_DATA_DIR}/basemap/)
list(TRANSFORM qel_aprs_files PREPEND ${QEL_DATA_DIR}/aprs/)
install(FILES ${qel_basemap_files} ${qel_aprs_files} DESTINATION share/tolvane)
install(DIRECTORY ${QEL_DATA_DIR}/basemap/Countries ${QEL_DATA_DIR}/basemap/Boundaries DESTINATION share/tolvane)
install(FILES ${QEL_DATA_DIR}/basemap/SOURCES.md DESTINATION share/tolvane/credits/basemap)
install(FILES ${QEL_DATA_DIR}/aprs/SOURCES.md DESTINATION share/tolvane/credits/aprs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/credits.md ${PROJECT_SOURCE_DIR}/resources/info.json DESTINATION share/tolvane)
