# Static libraries link the first definition of a symbol they meet: a second definition in
# another object file goes unnoticed, and archive order decides which one runs. No strong
# symbol may be defined by two object files of the program's libraries.
execute_process(
  COMMAND nm --defined-only --extern-only --print-file-name ${LIBRARIES}
  COMMAND awk "$2 ~ /^[TDBR]$/ { print $3 }"
  COMMAND sort
  COMMAND uniq -d
  OUTPUT_VARIABLE twice
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARIES}")
endif()
if(NOT twice STREQUAL "")
  string(REPLACE "\n" ";" names "${twice}")
  set(report "")
  foreach(name IN LISTS names)
    execute_process(COMMAND c++filt "${name}" OUTPUT_VARIABLE readable OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(APPEND report "  ${readable}\n")
  endforeach()
  message(FATAL_ERROR "defined in more than one object file:\n${report}")
endif()
message(STATUS "every symbol defined once")
