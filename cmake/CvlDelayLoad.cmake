# cvl_delay_load(<target> <name>...): <target> imports the DLLs <name>.dll through delay-import
# libraries, so that Windows does not resolve them when it starts the program, from the program's
# folder first, but on their first call, through the CRT's delay-load helper and the program's
# hook (platform/dynamic-library-win32.cc), from System32 only. For the elevated programs, which
# may run from a folder their user can write, and for the DLLs that are not KnownDLLs (Windows
# loads those from System32 whatever the search order).
# Each delay-import library takes the name of MinGW's import library in a folder that comes first
# on the target's library path, so every -l<name> of the target and of what it links picks it.
set(CVL_DELAY_IMPORT_DIR ${CMAKE_BINARY_DIR}/delay-imports CACHE INTERNAL "Delay-import libraries")
find_program(CVL_MINGW_NM ${CVL_MINGW_TRIPLET}-nm REQUIRED)
find_program(CVL_MINGW_DLLTOOL ${CVL_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(CVL_MINGW_AR ${CVL_MINGW_TRIPLET}-ar REQUIRED)

function(cvl_delay_load target)
  foreach(name IN LISTS ARGN)
    set(output ${CVL_DELAY_IMPORT_DIR}/lib${name}.a)
    set(stubs ${CVL_DELAY_IMPORT_DIR}/${name}-stubs.ld)
    if(NOT TARGET cvl_delay_import_${name})
      find_library(CVL_IMPORT_LIBRARY_${name} NAMES lib${name}.a REQUIRED NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH)
      add_custom_command(OUTPUT ${output} ${stubs}
        COMMAND ${CMAKE_COMMAND} -DNM=${CVL_MINGW_NM} -DDLLTOOL=${CVL_MINGW_DLLTOOL} -DAR=${CVL_MINGW_AR}
          -DIMPORT_LIBRARY=${CVL_IMPORT_LIBRARY_${name}} -DDLL=${name}.dll -DOUTPUT=${output} -DSTUBS=${stubs}
          -DWORK=${CVL_DELAY_IMPORT_DIR}/${name}.work -P ${PROJECT_SOURCE_DIR}/cmake/delay-import-library.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/cmake/delay-import-library.cmake ${CVL_IMPORT_LIBRARY_${name}}
        COMMENT "Delay-import library of ${name}.dll"
        VERBATIM)
      add_custom_target(cvl_delay_import_${name} DEPENDS ${output})
    endif()
    add_dependencies(${target} cvl_delay_import_${name})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${output} ${stubs})
    target_link_options(${target} PRIVATE ${stubs})
  endforeach()
  target_link_directories(${target} BEFORE PRIVATE ${CVL_DELAY_IMPORT_DIR})
endfunction()
