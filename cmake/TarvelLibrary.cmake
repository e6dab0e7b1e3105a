# tarvel_library(NAME source...)
# A static library of one subsystem folder. Every module's header is found by its bare name: the
# include path lists every subsystem folder of src/ (TARVEL_SOURCE_FOLDERS), then src/ and the
# project root. The library joins the ones that tarvel_engine links whole.
function(tarvel_library name)
	add_library(${name} STATIC ${ARGN})
	target_include_directories(${name} PUBLIC ${TARVEL_SOURCE_FOLDERS} ${TARVEL_ROOT}/src ${TARVEL_ROOT})
	set_property(GLOBAL APPEND PROPERTY TARVEL_LIBRARIES ${name})
endfunction()

# tarvel_folder_library(NAME [EXCLUDE file...] [EXTRA file...])
# The library of the folder it is called from: every .cpp file in that folder (not below it), less
# the EXCLUDE list, plus the EXTRA files (paths relative to the folder). A new module joins its
# folder's library by being there; re-running cmake is automatic.
function(tarvel_folder_library name)
	cmake_parse_arguments(ARG "" "" "EXCLUDE;EXTRA" ${ARGN})
	file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
	foreach(f ${ARG_EXCLUDE})
		list(REMOVE_ITEM found ${CMAKE_CURRENT_SOURCE_DIR}/${f})
	endforeach()
	foreach(f ${ARG_EXTRA})
		if(IS_ABSOLUTE ${f})
			list(APPEND found ${f})
		else()
			list(APPEND found ${CMAKE_CURRENT_SOURCE_DIR}/${f})
		endif()
	endforeach()
	if(found)
		tarvel_library(${name} ${found})
	endif()
endfunction()
