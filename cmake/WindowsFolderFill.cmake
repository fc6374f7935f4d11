cmake_minimum_required(VERSION 3.25)
# Fills a Windows folder: the libraries and programs, every DLL they load that is not Windows' own (found in
# the search folders or the MinGW runtime) beside them, the plugins in their subfolders with what they load,
# the data folders; then, for a host's folder, the headers, the import libraries and the licences, an editor
# folder copied in, and a zip of it all.
#   cmake -DFOLDER= -DSEARCH= -DTRIPLET= -DOBJDUMP= -DLIBRARIES= [-DPLUGINS=<root>;<sub/name.dll>...]
#         [-DDATA=<from>=<to>;...] [-DIMPORTS= -DHEADERS= -DLICENSE= -DLICENSES=] [-DEDITOR=<folder>=<into>]
#         -P WindowsFolderFill.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
file(GLOB runtime_dirs /usr/lib/gcc/${TRIPLET}/*-posix)
list(APPEND SEARCH ${runtime_dirs} /usr/${TRIPLET}/lib)

# The DLLs a module imports that are found here, for the main folder.
function(imports_of module out)
  execute_process(COMMAND ${OBJDUMP} -p ${module} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${table}")
  set(found_all "")
  foreach(line ${lines})
    string(REGEX REPLACE "DLL Name: " "" import "${line}")
    # Windows' own DLLs are found nowhere here: the host's system has them.
    foreach(dir ${SEARCH} ${FOLDER})
      if(EXISTS ${dir}/${import})
        list(APPEND found_all ${dir}/${import})
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} ${found_all} PARENT_SCOPE)
endfunction()

set(pending ${LIBRARIES})
# A plugin stays in its subfolder, where Qt looks for it; what it loads goes beside the program.
if(PLUGINS)
  list(POP_FRONT PLUGINS plugin_root)
  foreach(plugin ${PLUGINS})
    get_filename_component(sub ${plugin} DIRECTORY)
    file(COPY ${plugin_root}/${plugin} DESTINATION ${FOLDER}/${sub})
    imports_of(${plugin_root}/${plugin} loaded)
    list(APPEND pending ${loaded})
  endforeach()
endif()
set(done "")
while(pending)
  list(POP_FRONT pending module)
  get_filename_component(name ${module} NAME)
  string(TOLOWER ${name} key)
  if(key IN_LIST done)
    continue()
  endif()
  list(APPEND done ${key})
  file(COPY ${module} DESTINATION ${FOLDER})
  imports_of(${module} loaded)
  list(APPEND pending ${loaded})
endwhile()
foreach(entry ${DATA})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(COPY ${from} DESTINATION ${FOLDER}/${to})
endforeach()
if(NOT HEADERS)
  return()
endif()

file(COPY ${IMPORTS} ${LICENSE} DESTINATION ${FOLDER})
# The headers side by side: each finds the other in the folder, as a host includes them from there.
foreach(header ${HEADERS})
  get_filename_component(name ${header} NAME)
  file(READ ${header} text)
  string(REPLACE "#include <varnok/varnok.h>" "#include \"varnok.h\"" text "${text}")
  file(WRITE ${FOLDER}/${name} "${text}")
endforeach()
# The licences of the libraries that go with it, and where their sources are.
file(COPY ${LICENSES}/ DESTINATION ${FOLDER}/licenses)
# The editor program with everything it loads: beside the library when both are of its architecture, in a
# folder of its own when not (a 32- and a 64-bit DLL of one name cannot share a folder).
if(EDITOR)
  string(REPLACE "=" ";" pair ${EDITOR})
  list(GET pair 0 from)
  list(GET pair 1 into)
  file(COPY ${from}/ DESTINATION ${FOLDER}/${into})
endif()

get_filename_component(parent ${FOLDER} DIRECTORY)
get_filename_component(base ${FOLDER} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${base}.zip --format=zip ${base}
  WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
