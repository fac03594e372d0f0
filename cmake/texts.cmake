# The facts that the pages made from templates tell, read from the program's own sources, so that a
# change there changes the pages too: the number of decimals of the result, the range of a value,
# the pause's text and the longest quote.
function(read_program_fact variable file pattern)
  file(STRINGS ${PROJECT_SOURCE_DIR}/${file} lines REGEX "${pattern}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${file}: ${count} lines match ${pattern}, where the pages need one")
  endif()
  string(REGEX MATCH "${pattern}" match "${lines}")
  if(CMAKE_MATCH_1 STREQUAL "")
    message(FATAL_ERROR "${file}: ${pattern} finds nothing in ${lines}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  if(CMAKE_MATCH_COUNT GREATER 1)
    set(${variable}_2 "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${file})
endfunction()

read_program_fact(DISTANCE_DECIMALS src/console/dialogue.cpp "precision\\(([0-9]+)\\)")
read_program_fact(DISTANCE_LOWEST src/console/dialogue.cpp "out of range \\((-[0-9]+) to ([0-9]+)\\)")
set(DISTANCE_HIGHEST ${DISTANCE_LOWEST_2})
read_program_fact(DISTANCE_QUOTE_LENGTH src/console/include/console/coordinate_reader.hpp
                  "most_characters = ([0-9]+)")
read_program_fact(DISTANCE_PAUSE_TEXT src/host/private/host/pause_text.hpp
                  "pause_text = \"([^\"]*[^ \"]) *\"")

set(number_words zero one two three four five six seven eight nine)
list(LENGTH number_words words)
if(DISTANCE_DECIMALS LESS words)
  list(GET number_words ${DISTANCE_DECIMALS} DISTANCE_DECIMALS_WORD)
else()
  set(DISTANCE_DECIMALS_WORD ${DISTANCE_DECIMALS})
endif()
# The manual page's minus sign.
string(REPLACE "-" "\\-" DISTANCE_LOWEST_MAN "${DISTANCE_LOWEST}")
