# cmake -DTOOL=<qv_make_sample> -DFOLDER=<folder> -P WriteSharedSample.cmake
# Writes the sample's main-menu folder and its mission-one folder afresh
# under FOLDER, for the scenarios of one test run to copy.
file(REMOVE_RECURSE ${FOLDER})
foreach(variant menu mission)
  set(arguments)
  if(variant STREQUAL "mission")
    set(arguments --level)
  endif()
  execute_process(COMMAND ${TOOL} ${FOLDER}/${variant} ${arguments} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE ${FOLDER})
    message(FATAL_ERROR "qv_make_sample ${FOLDER}/${variant} ${arguments}: ${result}")
  endif()
endforeach()
