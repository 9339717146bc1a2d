# The data the application ships (base map, APRS tables) lives in resources/data with its sources
# notes. The build stages it into the resource directory <build>/share/tolvane and installs it to
# <prefix>/share/tolvane; the application finds it relative to its executable. QEL_DATA_DIR (or the
# TOLVANE_DATA_DIR environment variable) may name another folder of the same shape.

set(QEL_DATA_DIR "" CACHE PATH "Folder holding the shipped data (basemap/, aprs/); empty for resources/data")
set(qel_data_dir "${qel_data_dir}")
if(NOT qel_data_dir)
  set(qel_data_dir "$ENV{TOLVANE_DATA_DIR}")
endif()
if(NOT qel_data_dir)
  set(qel_data_dir "${PROJECT_SOURCE_DIR}/resources/data")
endif()
get_filename_component(qel_data_dir "${qel_data_dir}" ABSOLUTE)
if(NOT EXISTS "${qel_data_dir}/basemap/SOURCES.md")
  message(FATAL_ERROR "Shipped data not found in ${qel_data_dir}: it should hold basemap/ and aprs/")
endif()
message(STATUS "Shipped data: ${qel_data_dir}")
# The test vectors (LZFSE files) are the tests' own, kept beside them.
set(QEL_TEST_VECTORS_DIR "${PROJECT_SOURCE_DIR}/tests/data")

set(qel_basemap_files Airports.json.lzfse Runways.json.lzfse Taxiways.json.lzfse Roadways.json.lzfse)
set(qel_aprs_files symbols.dense.json tocalls.dense.json)
set(qel_stamp ${CMAKE_BINARY_DIR}/share/.tolvane-resources.stamp)

set(qel_copy_commands)
foreach(f ${qel_basemap_files})
  list(APPEND qel_copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${qel_data_dir}/basemap/${f} ${QEL_RESOURCE_DIR}/${f})
endforeach()
foreach(f ${qel_aprs_files})
  list(APPEND qel_copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${qel_data_dir}/aprs/${f} ${QEL_RESOURCE_DIR}/${f})
endforeach()

add_custom_command(OUTPUT ${qel_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_RESOURCE_DIR}/credits/basemap ${QEL_RESOURCE_DIR}/credits/aprs
  ${qel_copy_commands}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${qel_data_dir}/basemap/Countries ${QEL_RESOURCE_DIR}/Countries
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${qel_data_dir}/basemap/Boundaries ${QEL_RESOURCE_DIR}/Boundaries
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qel_data_dir}/basemap/SOURCES.md ${QEL_RESOURCE_DIR}/credits/basemap/SOURCES.md
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qel_data_dir}/aprs/SOURCES.md ${QEL_RESOURCE_DIR}/credits/aprs/SOURCES.md
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/credits.md ${QEL_RESOURCE_DIR}/credits.md
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/info.json ${QEL_RESOURCE_DIR}/info.json
  COMMAND ${CMAKE_COMMAND} -E touch ${qel_stamp}
  DEPENDS ${qel_data_dir}/basemap/SOURCES.md ${qel_data_dir}/aprs/SOURCES.md
          ${PROJECT_SOURCE_DIR}/resources/credits.md ${PROJECT_SOURCE_DIR}/resources/info.json
  COMMENT "Staging the shipped data into ${QEL_RESOURCE_DIR}"
  VERBATIM)
add_custom_target(qel_resources ALL DEPENDS ${qel_stamp})

list(TRANSFORM qel_basemap_files PREPEND ${qel_data_dir}/basemap/)
list(TRANSFORM qel_aprs_files PREPEND ${qel_data_dir}/aprs/)
install(FILES ${qel_basemap_files} ${qel_aprs_files} DESTINATION share/tolvane)
install(DIRECTORY ${qel_data_dir}/basemap/Countries ${qel_data_dir}/basemap/Boundaries DESTINATION share/tolvane)
install(FILES ${qel_data_dir}/basemap/SOURCES.md DESTINATION share/tolvane/credits/basemap)
install(FILES ${qel_data_dir}/aprs/SOURCES.md DESTINATION share/tolvane/credits/aprs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/credits.md ${PROJECT_SOURCE_DIR}/resources/info.json DESTINATION share/tolvane)
