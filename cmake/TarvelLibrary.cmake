# tarvel_library(NAME source...)
# A static library of one subsystem folder. Its headers are found from src/ and the project root,
# and it joins the libraries that tarvel_engine links whole.
function(tarvel_library name)
	add_library(${name} STATIC ${ARGN})
	target_include_directories(${name} PUBLIC ${TARVEL_ROOT}/src ${TARVEL_ROOT})
	set_property(GLOBAL APPEND PROPERTY TARVEL_LIBRARIES ${name})
endfunction()

# tarvel_sources(NAME DIR file...)
# Like tarvel_library, but keeps only the listed files that exist, so a folder's list can name the
# modules it is meant to hold before all of them are written. No library is made from no files.
function(tarvel_sources name dir)
	set(found "")
	foreach(f ${ARGN})
		if(EXISTS ${dir}/${f})
			list(APPEND found ${dir}/${f})
		endif()
	endforeach()
	if(found)
		tarvel_library(${name} ${found})
	endif()
endfunction()
