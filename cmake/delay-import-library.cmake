cmake_minimum_required(VERSION 3.25)
# cmake -DNM=... -DDLLTOOL=... -DAR=... -DIMPORT_LIBRARY=<MinGW's lib<name>.a> -DDLL=<name>.dll
#   -DOUTPUT=<lib<name>.a> -DSTUBS=<linker script> -DWORK=<scratch folder> -P delay-import-library.cmake
# Makes a delay-import library that stands in for MinGW's import library of DLL: every function
# the import library imports, now loaded on its first call (through the CRT's delay-load helper),
# and the import library's static members (GUIDs and the like) as they are.
# STUBS, a linker script for the program's link, names every function's stub as needed: GNU ld
# drops the stub of an import whose callers all go through its __imp_ pointer (dllimport), and a
# delay-loaded import's pointer starts out at that stub, so a dropped one would leave a null
# pointer to call.
execute_process(COMMAND ${NM} -A -g --defined-only ${IMPORT_LIBRARY}
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" symbols "${symbols}")
set(imports "")
set(functions "")
set(static_members "")
foreach(line IN LISTS symbols)
  # <library>:<member>:<address> <kind> <symbol>
  if(NOT line MATCHES "^[^:]+:([^:]+):[0-9a-fA-F]* ([A-Za-z]) (.+)$")
    continue()
  endif()
  set(member ${CMAKE_MATCH_1})
  set(kind ${CMAKE_MATCH_2})
  set(symbol ${CMAKE_MATCH_3})
  if(kind STREQUAL "I" AND symbol MATCHES "^__imp_(.+)$")
    list(APPEND imports ${CMAKE_MATCH_1})
  elseif(kind STREQUAL "T")
    list(APPEND functions ${symbol})
  elseif(kind MATCHES "^[RBD]$")
    list(APPEND static_members ${member})
  endif()
endforeach()

# A function of the DLL has a stub (T) and an import slot (I); 32-bit names carry the C
# prefix "_", which the definition file leaves out.
set(exports "")
set(stubs "")
foreach(function IN LISTS functions)
  if(function IN_LIST imports AND function MATCHES "^_(.+)$")
    string(APPEND exports "  ${CMAKE_MATCH_1}\n")
    string(APPEND stubs "  \"${function}\"\n")
  endif()
endforeach()
if(exports STREQUAL "")
  message(FATAL_ERROR "${IMPORT_LIBRARY} imports no function")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/${DLL}.def "LIBRARY ${DLL}\nEXPORTS\n${exports}")
set(archive ${OUTPUT})
file(REMOVE ${OUTPUT})
# --kill-at: the DLL exports its stdcall functions without the "@<bytes>" of their symbols.
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${WORK}/${DLL}.def --dllname ${DLL}
  --output-delaylib ${archive} COMMAND_ERROR_IS_FATAL ANY)
list(REMOVE_DUPLICATES static_members)
if(static_members)
  execute_process(COMMAND ${AR} x ${IMPORT_LIBRARY} ${static_members} WORKING_DIRECTORY ${WORK}
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${AR} rs ${archive} ${static_members} WORKING_DIRECTORY ${WORK}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
file(WRITE ${STUBS} "EXTERN(\n${stubs})\n")
