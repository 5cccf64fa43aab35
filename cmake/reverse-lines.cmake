# Writes the lines of a file in the opposite order (a linker response file of object
# files, so that a second link puts them the other way round).
#
#   cmake -DINPUT=objects.txt -DOUTPUT=reversed.rsp -P reverse-lines.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT INPUT OR NOT OUTPUT)
    message(FATAL_ERROR "reverse-lines: set INPUT and OUTPUT")
endif()
file(STRINGS ${INPUT} lines)
list(REVERSE lines)
list(JOIN lines "\n" text)
file(WRITE ${OUTPUT} "${text}\n")
